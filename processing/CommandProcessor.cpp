#include "processing/CommandProcessor.h"

#include "platform/Clock.h"
#include "processing/UpperCopy.h"

namespace lorrow {

namespace {

bool Contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

}  // namespace

CommandMatch CCommandProcessor::MatchCommand(std::string_view upperSubject, std::string_view prefix) {
    if (Contains(upperSubject, "RETURNED MAIL")) {
        return CommandMatch::ReturnedMail;
    }
    if (Contains(upperSubject, "UNDELIVERABLE")) {
        return CommandMatch::Undeliverable;
    }
    if (Contains(upperSubject, "WARNING: COULD NOT SEND MESSAGE")) {
        return CommandMatch::CouldNotSend;
    }
    // UNSUBSCRIBE before SUBSCRIBE, which it contains.
    static constexpr std::pair<const char*, CommandMatch> kCommands[] = {
        {"HELP", CommandMatch::Help},           {"WHO", CommandMatch::Who},
        {"PRIVATE", CommandMatch::Private},     {"UNSUBSCRIBE", CommandMatch::Unsubscribe},
        {"SUBSCRIBE", CommandMatch::Subscribe},
    };
    for (const auto& [word, match] : kCommands) {
        if (Contains(upperSubject, std::string(prefix) + word)) {
            return match;
        }
    }
    return CommandMatch::None;
}

CommandResult CCommandProcessor::ProcessCommand(const std::string& number) {
    const CSettings& settings = context_.settings;
    if (!context_.message.msgLoopReason.empty()) {
        // Neither posted nor answered, so no automatic mail answers another.
        context_.Log("Not posted or answered, filed in Private: " + context_.message.msgLoopReason);
        filer_.FileMessage(number, MessageKind::Private);
        return CommandResult::Handled;
    }
    std::string subject = UpperCopy(context_.message.msgSubject);
    std::string prefix = settings.useCommandPrefix != 0 ? settings.commandPrefix : std::string();
    leaveOnServer_ = false;
    switch (MatchCommand(subject, prefix)) {
        case CommandMatch::ReturnedMail:
            FilePrivately(number, "Returned Mail saved in Private and Command Message files.");
            break;
        case CommandMatch::Undeliverable:
            FilePrivately(number, "Undeliverable mail saved in Private and Command Message files.");
            break;
        case CommandMatch::CouldNotSend:
            FilePrivately(
                number, "'Warning: could not send message' mail saved in Private and Command Message files.");
            break;
        case CommandMatch::Help:
            Queue(kHelpFile, "RE: HELP");
            break;
        case CommandMatch::Who:
            Who();
            break;
        case CommandMatch::Private:
            // Filed privately and, as a command, in the Command file; the cycle
            // then deletes it, so the notice says so.
            FilePrivately(number, "Private message saved in Private and Command Message files.");
            break;
        case CommandMatch::Unsubscribe:
            Unsubscribe(subject);
            break;
        case CommandMatch::Subscribe:
            Subscribe(subject);
            break;
        case CommandMatch::None:
            return CommandResult::Post;
    }
    return leaveOnServer_ ? CommandResult::Leave : CommandResult::Handled;
}

void CCommandProcessor::FilePrivately(const std::string& number, const char* notice) {
    // A failed filing has been reported; the message is handled all the same.
    if (filer_.FileMessage(number, MessageKind::Private)) {
        context_.ShowMessage(notice);
    }
}

bool CCommandProcessor::RefuseDamaged(const CMembers& members) {
    if (!lists_.IsDamaged(members)) {
        return false;
    }
    // Left on the server: it is applied once the file loads again.
    context_.Log(std::string("Command left on the server: the list file of ") +
                 (&members == &lists_.list ? kListFileName : kDigestFileName) + " did not load.");
    leaveOnServer_ = true;
    return true;
}

void CCommandProcessor::Queue(const std::string& bodyFile, const std::string& subject) {
    queue_.push_back(OutgoingItem{kReply, context_.message.msgFrom, bodyFile, subject});
}

void CCommandProcessor::Who() {
    CMessageFields& message = context_.message;
    if (context_.settings.ignoreWho != 0) {
        message.msgSubject = "WHO command disabled.";
        Queue(kRefuseFile, message.msgSubject);
        return;
    }
    if (HasRight(lists_.digest, message.msgFrom, Right::Any) ||
        HasRight(lists_.list, message.msgFrom, Right::Any)) {
        whoRequested = true;
        Queue(kWhoFile, "RE: WHO");
        return;
    }
    message.msgSubject = "WHO restricted to active list members.";
    Queue(kRefuseFile, message.msgSubject);
}

void CCommandProcessor::Unsubscribe(std::string subject) {
    int runMode = context_.settings.runMode;
    if (runMode == 1) {
        subject = "UNSUBSCRIBE";
    } else if (runMode == 2) {
        subject = "UNSUBSCRIBE DIGEST";
    }
    bool digest = Contains(subject, "DIGEST");
    CMembers& members = digest ? static_cast<CMembers&>(lists_.digest) : lists_.list;
    bool fileNew = digest ? lists_.digestFileNew : lists_.listFileNew;
    int& counter = digest ? context_.window.digestMemberCount : context_.window.listMemberCount;
    if (RefuseDamaged(members)) {
        return;
    }

    if (!fileNew) {
        if (CMember* member = FindMember(members, context_.message.msgFrom)) {
            bool wasActive = StatusGrants(member->status, Right::Any);
            if (member->status != kStatusBanned) {
                member->status = kStatusInactive;
            }
            member->joined = FormatNow(kJoinedLongFormat);
            Queue(kUnsubscribeFile, digest ? "RE: Unsubscribe Digest" : "RE: Unsubscribe");
            if (wasActive) {
                --counter;
            }
        }
    }
    context_.ui.RefreshFields();
}

void CCommandProcessor::Subscribe(std::string subject) {
    const CSettings& settings = context_.settings;
    if (settings.runMode == 1) {
        subject = "SUBSCRIBE";
    } else if (settings.runMode == 2) {
        subject = "SUBSCRIBE DIGEST";
    }
    bool digest = Contains(subject, "DIGEST");
    CMembers& members = digest ? static_cast<CMembers&>(lists_.digest) : lists_.list;
    bool fileNew = digest ? lists_.digestFileNew : lists_.listFileNew;
    int& counter = digest ? context_.window.digestMemberCount : context_.window.listMemberCount;
    const char* newStatus = settings.newsLetterMode != 0 ? kStatusReceiveOnly : kStatusActive;
    const std::string& from = context_.message.msgFrom;
    if (RefuseDamaged(members)) {
        return;
    }

    if (!fileNew) {
        if (CMember* member = FindMember(members, from)) {
            // A known member is re-activated at most; it gets no welcome.
            if (member->status == kStatusInactive) {
                member->status = newStatus;
                ++counter;
                context_.ui.RefreshFields();
            }
            member->joined = FormatNow(kJoinedLongFormat);
            return;
        }
    }
    if (from == "Unknown") {
        context_.Log("Unable to subscribe, message originator is unknown.");
        context_.ShowMessage("Unable to subscribe, message originator is unknown.");
        return;
    }
    AddMember(members, from, newStatus);
    ++counter;
    context_.ui.RefreshFields();
    if (digest) {
        Queue(settings.digestWelcome, "RE: Subscribe Digest");
    } else {
        Queue(settings.listWelcome, "RE: Subscribe");
    }
}

}  // namespace lorrow
