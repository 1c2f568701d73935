// The files that start-up makes sure of: the reply files, and a settings
// file the program can read.
#pragma once

#include <string>

#include "core/EngineContext.h"
#include "platform/OperatorUi.h"

namespace lorrow {

inline constexpr const char* kUnsubscribeReplyFile = "Unsubscribe.txt";

// EnsureUnsubscribeFile - creates "Unsubscribe.txt" holding the one line
// "Unsubscribe successful!" when no file of that name (in any letter case)
// exists; an existing file, which the operator may have edited, is never
// touched. False after a message box with the reason code when it cannot be
// created.
bool EnsureUnsubscribeFile(COperatorUi& ui);

inline constexpr const char* kConfirmReplyText =
    "Someone, probably you, asked to change your subscription to this mailing list.\r\n"
    "The line above names the request. To confirm it, reply to this message and keep its\r\n"
    "subject line, which holds the confirmation code. The request expires in 7 days.\r\n"
    "If you did not ask for this, ignore this message: nothing will change.\r\n";

inline constexpr const char* kNoRequestReplyText =
    "Your reply names no request that waits for confirmation: it was confirmed already,\r\n"
    "or it expired after 7 days, or it was never made. To ask again, send the request anew.\r\n";

// EnsureConfirmFile - creates "LRWConfirm.txt", the text of every
// confirmation request, and "LRWNoRequest.txt", the answer to a reply that
// names no pending request, each with a short default when it does not
// exist; an existing file is never touched. False after a message box with
// the reason code when one cannot be created.
bool EnsureConfirmFile(COperatorUi& ui);
// EnsureModerateFile - the same for "LRWModerate.txt", the instructions of
// every MODERATE mail.
bool EnsureModerateFile(COperatorUi& ui);
// EnsureReplyFile - creates `file` holding `text` unless it exists; false
// after "Unable to create <what> file: <reason>".
bool EnsureReplyFile(COperatorUi& ui, const char* file, const char* text, const char* what);

// SettingsFileUsable - false after a log line and a message box when
// Lorrow.ini cannot be taken for the settings (SettingsFileProblem); the
// box says the problem and then `consequence`. Start-up tells it once, and
// every cycle asks again before it starts, so that a repaired file is taken
// at the next check.
inline constexpr const char* kSettingsLeftAlone =
    "\nIt was left as it is, and no mail check runs until it is repaired (or removed, to start afresh).";
inline constexpr const char* kSettingsCheckRefused = "\nThe mail check did not start.";
bool SettingsFileUsable(CEngineContext& context, const char* consequence);

// EnsureBounceFiles - creates "LRWBounce.txt" (the notice to a member whose
// mail bounces) and "LRWOwner.txt" (the end of the owner's daily summary)
// when missing. False after a failure was shown.
bool EnsureBounceFiles(COperatorUi& ui);

// The short texts a new list starts with; the operator edits the files.
inline constexpr const char* kHelpReplyText =
    "This mailing list takes these commands in the subject line of a mail to its address:\r\n"
    "  SUBSCRIBE            join the list\r\n"
    "  SUBSCRIBE DIGEST     join the digest\r\n"
    "  UNSUBSCRIBE          leave the list\r\n"
    "  UNSUBSCRIBE DIGEST   leave the digest\r\n"
    "  WHO                  the list of members\r\n"
    "  HELP                 this text\r\n";
inline constexpr const char* kRefuseReplyText =
    "Your message was not posted: only members of this list may post to it.\r\n"
    "To join, send a mail with the subject SUBSCRIBE to the list's address.\r\n";
inline constexpr const char* kListWelcomeText =
    "Welcome to the list. To leave it, send a mail with the subject UNSUBSCRIBE to the list's address.\r\n";
inline constexpr const char* kDigestWelcomeText =
    "Welcome to the digest. To leave it, send a mail with the subject UNSUBSCRIBE DIGEST to the list's "
    "address.\r\n";

// EnsureReplyFiles - creates every other reply file a check may send that
// does not exist yet: "LRWHelp.txt", "LRWRefuse.txt" and the two welcome
// files the settings name, each with its short default. An existing file is
// never touched; one that cannot be made is logged (a reply whose file is
// missing is skipped by the check, never sent).
void EnsureReplyFiles(CEngineContext& context);

}  // namespace lorrow
