#include "engine/LorrowDlg.h"

namespace lorrow {

// The components that do the work; filled in as the subsystems arrive.
struct CLorrowDlg::Components {};

CLorrowDlg::CLorrowDlg(std::string configPath, COperatorUi& ui, CDialup& dialup)
    : context_(std::move(configPath), ui), lists_(ui), messages_(context_), dialup_(dialup),
      components_(std::make_unique<Components>()) {}

CLorrowDlg::~CLorrowDlg() = default;

void CLorrowDlg::StartUp() {}
void CLorrowDlg::CheckMail() {}
bool CLorrowDlg::CheckMailRunning() const { return false; }
void CLorrowDlg::CompileAndSendDigest() {}
void CLorrowDlg::OnCheckTimer() {}
bool CLorrowDlg::SetCheckInterval(int) { return true; }
void CLorrowDlg::ShowNextCheckTime(int) {}
void CLorrowDlg::ReconcileCounts() {}
void CLorrowDlg::RecountMembers() {}
void CLorrowDlg::StoreCounter(MessageKind) {}
void CLorrowDlg::Close() {}

}  // namespace lorrow
