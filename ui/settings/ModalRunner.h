// RunModal - runs a dialog of the settings pages modally and gives its result
// (QDialog::Accepted or Rejected).
//
// Tests install a hook that drives the dialog in place of the operator (fills
// its fields, presses its buttons) instead of running an event loop; the
// dialog's result is then whatever the hook left it with.
#pragma once

#include <functional>

class QDialog;

namespace lorrow::ui {

using ModalHook = std::function<void(QDialog&)>;

// SetModalHook - installs `hook` process-wide (empty: real modal loops
// again); returns the hook it replaced.
ModalHook SetModalHook(ModalHook hook);

int RunModal(QDialog& dialog);

}  // namespace lorrow::ui
