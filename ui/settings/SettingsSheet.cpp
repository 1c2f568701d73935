#include "ui/settings/SettingsSheet.h"

#include "dialup/QKDial.h"
#include "ui/settings/ModalRunner.h"
#include "ui/settings/PropertySheet.h"

// The program links QKDial. The reference is weak so that a program built
// without the library (a test of other windows) still links; the Dialup
// Networking page then lists no entries.
#pragma weak GetDialupList

namespace lorrow {

void ShowSettingsSheet(QWidget* parent, CLorrowDlg& engine) {
    ui::DialupListFunction dialupList = &::GetDialupList;
    ui::CLRWPropertySheet sheet(engine, dialupList, parent);
    ui::RunModal(sheet);
}

}  // namespace lorrow
