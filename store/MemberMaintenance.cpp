/*
 * Queues an operator's changes as self-contained records and replays them later, oldest first, on
 * the list handed in. The queueing calls only append to edits_; addresses are not looked up until
 * ApplyTo runs. ApplyTo leaves the queue as it was, so a second call makes the same changes again
 * unless Clear comes between.
 */
#include "store/MemberMaintenance.h"

#include <cctype>
#include <utility>

#include "store/MemberIndex.h"

namespace lorrow {

const char* OperatorStatus(std::string_view text) {
    for (const char* status : kOperatorStatuses) {
        std::string_view name = status;
        if (name.size() != text.size()) {
            continue;
        }
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i) {
            // The casts matter: std::tolower is undefined for a negative char, which a non-ASCII
            // byte can be.
            same = std::tolower(static_cast<unsigned char>(name[i])) ==
                   std::tolower(static_cast<unsigned char>(text[i]));
        }
        if (same) {
            return status;
        }
    }
    return nullptr;
}

void CMemberEdits::GiveStatus(std::vector<std::string> addresses, std::string_view status) {
    edits_.push_back(CEdit{CEdit::Kind::Status, std::move(addresses), std::string(status), {}});
}

void CMemberEdits::Remove(std::vector<std::string> addresses) {
    edits_.push_back(CEdit{CEdit::Kind::Remove, std::move(addresses), {}, {}});
}

void CMemberEdits::Add(CMember member) {
    edits_.push_back(CEdit{CEdit::Kind::Add, {}, {}, std::move(member)});
}

void CMemberEdits::ApplyTo(CMembers& list) const {
    for (const CEdit& edit : edits_) {
        switch (edit.kind) {
            case CEdit::Kind::Status: {
                // Built afresh for each edit, since an earlier edit may have added or erased
                // members and moved the positions.
                CMemberIndex finder(list);
                for (const std::string& address : edit.addresses) {
                    if (int index = finder.Find(address); index >= 0) {
                        list.members[static_cast<size_t>(index)].status = edit.status;
                    }
                }
                break;
            }
            case CEdit::Kind::Remove: {
                CMemberIndex finder(list);
                for (const std::string& address : edit.addresses) {
                    if (int index = finder.Find(address); index >= 0) {
                        // Only marked here, so positions stay steady while the remaining addresses
                        // are looked up.
                        finder.MarkRemoved(index);
                    }
                }
                finder.EraseRemoved();
                break;
            }
            case CEdit::Kind::Add:
                // Searched at replay time, so a Remove queued earlier for this address lets the
                // new record in.
                if (FindMember(list, edit.member.address) == nullptr) {
                    list.members.push_back(edit.member);
                }
                break;
        }
    }
}

}  // namespace lorrow
