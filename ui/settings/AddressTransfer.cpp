#include "ui/settings/AddressTransfer.h"

namespace lorrow {

int ExportAddresses(QWidget*, CLorrowDlg&, bool) {
    return 0;
}
bool ImportAddresses(QWidget*, CLorrowDlg&, bool) {
    return false;
}

}  // namespace lorrow
