// DemoList - a small list on the private mail stack, for the program's
// end-to-end test and for scripts/demo.
//
// The list's mailbox kListAddress receives three messages from kMember, in
// this order: "SUBSCRIBE", a post "Hello, list", and "WHO". A folder made
// for it holds a Lorrow.ini that points Lorrow at the stack and the reply
// files the commands mail back.
#pragma once

#include <string>

#include "tests/support/MailStack.h"

namespace lorrow::test {

inline const std::string kListAddress = CMailStack::Address("list");
inline const std::string kMember = CMailStack::Address("ann");
inline constexpr const char* kPostSubject = "Hello, list";

// WriteListFolder - Lorrow.ini (any password logs in) and the reply files
// in `folder`; false when a file cannot be written.
bool WriteListFolder(const std::string& folder, bool checkMailOnStart);

// PlaceWaitingMessages - empties the list's and the member's mailboxes and
// places the three messages; the empty string, or what failed.
std::string PlaceWaitingMessages(CMailStack& stack);

}  // namespace lorrow::test
