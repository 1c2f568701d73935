/*
 * Runs a dialog either in its own event loop or through one replaceable hook shared by the whole
 * process.
 */
#include "ui/settings/ModalRunner.h"

#include <QDialog>

namespace lorrow::ui {

namespace {
ModalHook& Hook() {
    static ModalHook hook;
    return hook;
}
}  // namespace

ModalHook SetModalHook(ModalHook hook) {
    ModalHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

int RunModal(QDialog& dialog) {
    if (Hook()) {
        ModalHook hook = Hook();  // copied: it may replace itself
        // Set first, so a hook that leaves the dialog undecided yields Rejected.
        dialog.setResult(QDialog::Rejected);
        hook(dialog);
        return dialog.result();
    }
    return dialog.exec();
}

}  // namespace lorrow::ui
