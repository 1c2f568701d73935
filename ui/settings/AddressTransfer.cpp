#include "ui/settings/AddressTransfer.h"

#include <string>

#include "core/Settings.h"
#include "engine/LorrowDlg.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "store/AddressTransfer.h"
#include "store/MemberMaintenance.h"
#include "ui/MessageBoxes.h"
#include "ui/settings/FileChooser.h"

namespace lorrow {

namespace {

CMembers& ListOf(CLorrowDlg& engine, bool digest) {
    return digest ? static_cast<CMembers&>(engine.Lists().digest)
                  : static_cast<CMembers&>(engine.Lists().list);
}

}  // namespace

int ExportAddresses(QWidget* parent, CLorrowDlg& engine, bool digest) {
    CMembers& list = ListOf(engine, digest);
    if (list.members.empty()) {
        ui::ShowMessageBox(parent, kNothingToExport, MessageIcon::Information);
        return 0;
    }
    std::optional<std::string> chosen =
        ui::ChooseFile(parent, ui::CFileChoice{"Export to file", "All files (*)", true});
    if (!chosen) {
        return 0;
    }
    std::string path = *chosen;
    if (FileExists(path) && !ui::AskYesNo(parent, "OK to overwrite " + FullPath(ResolveName(path)))) {
        return 0;
    }
    std::string message;
    int count = ExportAddressFile(list, path, message);
    ui::ShowMessageBox(parent, message, count > 0 ? MessageIcon::Information : MessageIcon::Stop);
    return count;
}

bool ImportAddresses(QWidget* parent, CLorrowDlg& engine, bool digest) {
    CMembers& list = ListOf(engine, digest);
    if (engine.Lists().IsDamaged(list)) {
        // Never merged into a list whose file did not load: nothing of it
        // could be saved.
        ui::ShowMessageBox(parent, std::string("The list file ") +
                                       (digest ? kDigestFileName : kListFileName) + " did not load (" +
                                       engine.Lists().DamageText(list) +
                                       "), so nothing is imported into it until it is repaired or replaced.");
        return false;
    }
    std::optional<std::string> chosen =
        ui::ChooseFile(parent, ui::CFileChoice{"Import from file", "All files (*)"});
    if (!chosen) {
        return false;
    }
    // Into the lists as they are saved now, and saved at once, under the
    // folder lock. A stopped import leaves the list as it was.
    CImportResult result;
    bool ran = false;
    bool saved = engine.ChangeLists([&] {
        ran = true;
        // A line without a status joins as a member added by hand would.
        int newsLetter = ProfileReadInt(engine.Context().configPath, kOptionsSection, "News Letter Mode", 0);
        result = ImportAddressFile(ListOf(engine, digest), *chosen, engine.Context().ui,
                                   ManualMemberStatus(newsLetter));
        return result.outcome == CImportResult::Outcome::Done;
    });
    if (!ran) {
        return false;  // refused, and told so
    }
    ui::ShowMessageBox(parent, result.message, result.icon);
    return saved;
}

}  // namespace lorrow
