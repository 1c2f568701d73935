/*
 * Prepares the demo list in two independent steps: a folder with the settings and reply texts
 * Lorrow reads, and mailboxes on the mail stack holding the messages it will find. Both take their
 * addresses from the same constants, so the settings and the mailboxes match. Each step gives up
 * at the first failure it detects and leaves what was done before it in place.
 */
#include "tests/ui/DemoList.h"

#include "core/Settings.h"
#include "platform/Profile.h"
#include "tests/support/TempFolder.h"

namespace lorrow::test {

namespace {

std::string Message(const std::string& subject, const std::string& body) {
    // The Message-ID uses the first three letters of the subject: SUB, Hel and WHO. A further
    // message needs a different beginning to keep its ID distinct.
    return "Return-Path: <" + kMember + ">\n" + "From: Ann Example <" + kMember + ">\n" +
           "To: " + kListAddress + "\n" + "Subject: " + subject + "\n" +
           "Date: Thu, 31 Dec 2026 09:00:00 +0000\n" + "Message-ID: <" + subject.substr(0, 3) +
           "@lorrow.test>\n\n" + body;
}

}  // namespace

bool WriteListFolder(const std::string& folder, bool checkMailOnStart) {
    std::string ini = folder + "/Lorrow.ini";
    struct Key {
        const char* section;
        const char* key;
        std::string value;
    };
    const Key keys[] = {
        {"Setup", "POP Server", CMailStack::Host()},
        {"Setup", "SMTP Server", CMailStack::Host()},
        {"Setup", "User ID", kListAddress},
        {"Setup", "Password", EncodePassword("demo")},
        {"Setup", "Email Address", kListAddress},
        {"Setup", "Time Out", "30"},
        {"Options", "List Name", "Demo List"},
        {"Options", "Digest Name", "Demo Digest"},
        {"Options", "Logging", "1"},
        {"Options", "CheckmailOnStart", checkMailOnStart ? "1" : "0"},
        {"Options", "Check Interval", "0"},
        // The demo's member subscribes in one cycle, without the reply that
        // confirmation would wait for.
        {"Options", "Confirm Requests", "0"},
    };
    for (const Key& k : keys) {
        if (!ProfileWriteString(ini, k.section, k.key, k.value)) {
            return false;
        }
    }
    WriteFile(folder + "/LRWHelp.txt", "Send SUBSCRIBE, UNSUBSCRIBE, WHO or HELP as the subject.\r\n");
    WriteFile(folder + "/LRWRefuse.txt", "WHO is for active members only.\r\n");
    WriteFile(folder + "/LRWListWelcome.txt", "Welcome to the demo list.\r\n");
    WriteFile(folder + "/LRWDigestWelcome.txt", "Welcome to the demo digest.\r\n");
    return true;
}

std::string PlaceWaitingMessages(CMailStack& stack) {
    for (const std::string& address : {kListAddress, kMember}) {
        if (!stack.CreateMailbox(address)) {
            return "cannot make the mailbox of " + address;
        }
        // Mail left from an earlier run would otherwise be fetched along with the three messages.
        stack.EmptyMailbox(address);
    }
    // The order matters: SUBSCRIBE makes the sender a member before the post, and before WHO,
    // which is answered for active members only.
    const std::string messages[] = {
        Message("SUBSCRIBE", "Please add me.\n"),
        Message(kPostSubject, "This is the first post to the demo list.\n"),
        Message("WHO", "Who is on the list?\n"),
    };
    for (const std::string& message : messages) {
        if (!stack.PlaceMessage(kListAddress, message)) {
            return "cannot place a message in " + kListAddress;
        }
    }
    return {};
}

}  // namespace lorrow::test
