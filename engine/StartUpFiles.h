// The reply file that start-up makes sure of.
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

}  // namespace lorrow
