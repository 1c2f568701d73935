#include "ui/settings/SettingsSheet.h"

namespace lorrow {

void ShowSettingsSheet(QWidget*, CLorrowDlg&) {}

}  // namespace lorrow
