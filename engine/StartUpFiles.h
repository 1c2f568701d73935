// The reply files that start-up makes sure of.
#pragma once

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

// EnsureConfirmFile - creates "LRWConfirm.txt", the text of every
// confirmation request, with a short default when it does not exist; an
// existing file is never touched. False after a message box with the reason
// code when it cannot be created.
bool EnsureConfirmFile(COperatorUi& ui);
// EnsureModerateFile - the same for "LRWModerate.txt", the instructions of
// every MODERATE mail.
bool EnsureModerateFile(COperatorUi& ui);
// EnsureReplyFile - creates `file` holding `text` unless it exists; false
// after "Unable to create <what> file: <reason>".
bool EnsureReplyFile(COperatorUi& ui, const char* file, const char* text, const char* what);

}  // namespace lorrow
