// lorrow-cli members - the maintenance pages' tasks on the command line: show
// a list, add, remove, give a status, import and export. Changes are saved at
// once, under the folder lock.
#include <unistd.h>

#include "cli/Commands.h"
#include "cli/Session.h"
#include "cli/Terminal.h"
#include "cli/TerminalUi.h"
#include "core/Settings.h"
#include "engine/FolderLock.h"
#include "engine/FolderWrite.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "store/AddressTransfer.h"
#include "store/BounceRecord.h"
#include "store/MemberAddress.h"
#include "store/MemberLists.h"
#include "store/MemberMaintenance.h"
#include "store/PendingRequests.h"

namespace lorrow::cli {

namespace {

constexpr std::string_view kCommand = "members";

// CMembersTask - one members command on the folder's lists.
class CMembersTask {
public:
    CMembersTask(bool digest, CTerminalUi& ui) : ui_(ui), lists_(ui), digest_(digest) {}

    CMembers& List() { return digest_ ? static_cast<CMembers&>(lists_.digest) : lists_.list; }
    const char* ListName() const { return digest_ ? "the digest list" : "the mailing list"; }

    // Load - both lists; false when a list file cannot be read (shown): a
    // change then must not replace it.
    bool Load() {
        // Each file read once (a missing one is made empty first).
        lists_.OpenLists();
        return !lists_.IsDamaged(lists_.list) && !lists_.IsDamaged(lists_.digest);
    }
    // Change - runs `change` on the list under the folder lock, after an
    // interrupted cycle was finished or undone, then saves.
    template <typename Edit>
    int Change(Edit&& change) {
        CFolderLock lock(".");
        CFolderWrite write(lock);
        if (!write.Held()) {
            ui_.Tell(write.Refusal() + " " + CLorrowDlg::kListsNotChanged);
            return kExitFailed;
        }
        LogRecovered(ui_, write.Recovered());
        // Read under the lock, so that a cycle's save just before is seen.
        if (!Load()) {
            return kExitFailed;
        }
        int result = change(List());
        if (result == kExitOk && !lists_.SaveLists()) {
            result = kExitFailed;
        }
        return result;
    }

    int Show() {
        if (!Load()) {
            return kExitFailed;
        }
        std::string text;
        for (const CMember& member : List().members) {
            text += member.address + "\t" + member.status + "\t" + member.joined;
            text += member.name.empty() ? "\n" : "\t" + member.name + "\n";
        }
        WriteText(STDOUT_FILENO, text);
        return kExitOk;
    }

    int Add(const std::string& address) {
        CSettings settings;
        LoadSettings(FullPath("Lorrow.ini"), settings);
        return Change([&](CMembers& list) {
            AddResult added = AddNewMember(list, address, ManualMemberStatus(settings.newsLetterMode));
            if (added != AddResult::Added) {
                ui_.Tell(AddResultText(added, address));
                return kExitFailed;
            }
            return kExitOk;
        });
    }

    int Remove(const std::string& address) {
        return Change([&](CMembers& list) {
            if (!Found(list, address)) {
                return kExitFailed;
            }
            RemoveMember(list, address);
            return kExitOk;
        });
    }

    int GiveStatus(const std::string& address, const char* status) {
        return Change([&](CMembers& list) {
            if (!Found(list, address)) {
                return kExitFailed;
            }
            SetStatus(list, address, status);
            return kExitOk;
        });
    }

    int Import(const std::string& file) {
        CSettings settings;
        LoadSettings(FullPath("Lorrow.ini"), settings);
        return Change([&](CMembers& list) {
            CImportResult result =
                ImportAddressFile(list, file, ui_, ManualMemberStatus(settings.newsLetterMode));
            if (result.outcome != CImportResult::Outcome::Done) {
                // A stopped import leaves the list as it was.
                ui_.Tell(result.message);
                return kExitFailed;
            }
            WriteText(STDOUT_FILENO, result.message + "\n");
            return kExitOk;
        });
    }

    int Export(const std::string& file, bool force) {
        if (!Load()) {
            return kExitFailed;
        }
        if (List().members.empty()) {
            ui_.Tell(kNothingToExport);
            return kExitFailed;
        }
        ui_.SetStandingAnswer(force);
        if (FileExists(file) && !force && !ui_.AskYesNo("OK to overwrite " + FullPath(ResolveName(file)))) {
            ui_.Tell(file + " exists: not replaced (give --force to replace it).");
            return kExitFailed;
        }
        std::string message;
        if (ExportAddressFile(List(), file, message) == 0) {
            ui_.Tell(message);
            return kExitFailed;
        }
        WriteText(STDOUT_FILENO, message + "\n");
        return kExitOk;
    }

private:
    bool Found(CMembers& list, const std::string& address) {
        if (FindMember(list, address) != nullptr) {
            return true;
        }
        ui_.Tell(address + " is not on " + ListName() + ".");
        return false;
    }

    CTerminalUi& ui_;
    CMemberLists lists_;
    bool digest_;
};

// Pending - the subscription requests of the list that wait for their
// owner's reply, as its maintenance page shows them: list, approve (applied
// as its confirmation would; the reply goes with the next cycle) or drop
// every request of one address.
int Pending(bool digest, const std::string& action, const std::string& address) {
    CSession session;
    CLorrowDlg& engine = session.Engine();
    // Each approval or drop takes the folder lock itself (WriteFolder).
    session.Open();
    std::vector<CPendingRequest> requests;
    for (const CPendingRequest& request : engine.PendingRequests().requests) {
        if (IsDigestAction(request.action) == digest &&
            (action == "pending" || SameAddress(request.address, address))) {
            requests.push_back(request);
        }
    }
    if (action == "pending") {
        std::string text;
        for (const CPendingRequest& request : requests) {
            text += request.address + "\t" + ActionName(request.action) + "\t" +
                    FormatLocalTime(kJoinedFormat, request.requested) + "\n";
        }
        WriteText(STDOUT_FILENO, text);
        return kExitOk;
    }
    if (requests.empty()) {
        session.Ui().Tell("No request of " + address + " waits for " +
                          (digest ? "the digest list." : "the mailing list."));
        return kExitFailed;
    }
    for (const CPendingRequest& request : requests) {
        bool done =
            action == "approve" ? engine.ApproveRequest(request.token) : engine.DropRequest(request.token);
        if (!done) {
            return kExitFailed;  // told already
        }
    }
    return kExitOk;
}

// Bounces - the members of the list whose mail comes back, as the
// maintenance page shows them (address, score, last bounce day, status kept
// while held back), or the operator's Re-enable of one address.
int Bounces(bool digest, const std::string& action, const std::string& address) {
    CSession session;
    CLorrowDlg& engine = session.Engine();
    session.Open();
    if (action == "reenable") {
        return engine.ReenableMember(address) ? kExitOk : kExitFailed;
    }
    std::string text;
    const char* list = digest ? kBounceDigestName : kBounceListName;
    for (const CBounceEntry& entry : engine.BounceRecord().Entries()) {
        if (entry.list != list) {
            continue;
        }
        text += entry.address + "\t" + std::to_string(entry.score) + "\t" + BounceDayText(entry.lastDay) +
                "\t" +
                (entry.disabledDay != 0 ? "held back since " + BounceDayText(entry.disabledDay) + ", was \"" +
                                              entry.keptStatus + "\""
                                        : std::string("receiving")) +
                "\n";
    }
    WriteText(STDOUT_FILENO, text);
    return kExitOk;
}

}  // namespace

int MembersCommand(const Arguments& given) {
    Arguments arguments = given;
    bool digest = false;
    if (!arguments.empty() && (arguments[0] == "list" || arguments[0] == "digest")) {
        digest = arguments[0] == "digest";
        arguments.erase(arguments.begin());
    }
    bool force = false;
    std::erase_if(arguments, [&](const std::string& argument) {
        bool flag = argument == "--force" || argument == "-f";
        force = force || flag;
        return flag;
    });
    std::string action = arguments.empty() ? "show" : arguments[0];
    size_t operands = arguments.empty() ? 0 : arguments.size() - 1;
    struct CAction {
        const char* name;
        size_t operands;
    };
    constexpr CAction kActions[] = {{"show", 0},   {"add", 1},     {"remove", 1},  {"status", 2},
                                    {"import", 1}, {"export", 1},  {"pending", 0}, {"approve", 1},
                                    {"drop", 1},   {"bounces", 0}, {"reenable", 1}};
    const CAction* known = nullptr;
    for (const CAction& entry : kActions) {
        if (action == entry.name) {
            known = &entry;
        }
    }
    if (known == nullptr) {
        return UsageError(kCommand, "unknown members action '" + action + "'");
    }
    if (operands != known->operands) {
        return UsageError(kCommand, action + " takes " + std::to_string(known->operands) + " argument(s)");
    }
    if (force && action != "export") {
        return UsageError(kCommand, "--force belongs to export");
    }
    const char* status = nullptr;
    if (action == "status") {
        status = OperatorStatus(arguments[2]);
        if (status == nullptr) {
            return UsageError(kCommand, "unknown status '" + arguments[2] + "'");
        }
    }
    if (known->operands > 0 && action != "import" && action != "export" && arguments[1].empty()) {
        return UsageError(kCommand, "the address is empty");
    }
    if (action == "bounces" || action == "reenable") {
        return Bounces(digest, action, known->operands > 0 ? arguments[1] : std::string());
    }
    if (action == "pending" || action == "approve" || action == "drop") {
        return Pending(digest, action, known->operands > 0 ? arguments[1] : std::string());
    }

    CTerminalUi ui(STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
    CMembersTask task(digest, ui);
    if (action == "show") {
        return task.Show();
    }
    if (action == "add") {
        return task.Add(arguments[1]);
    }
    if (action == "remove") {
        return task.Remove(arguments[1]);
    }
    if (action == "status") {
        return task.GiveStatus(arguments[1], status);
    }
    if (action == "import") {
        return task.Import(arguments[1]);
    }
    return task.Export(arguments[1], force);
}

}  // namespace lorrow::cli
