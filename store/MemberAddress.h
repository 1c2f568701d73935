// Member addresses - which texts are one member address, and when two
// addresses are the same member.
//
// A member address is one well-formed mail address: a local part, one "@",
// a domain of at least two dot-separated labels. It holds no blank, control
// character, comma, angle bracket or other character that only appears
// around or between addresses (quotes, parentheses, square brackets,
// semicolon, colon, backslash), so a display name, a list of addresses or a
// bare "@domain" is refused. Lengths follow RFC 5321 (4.5.3.1): a local part
// of at most 64 characters, an address of at most 254.
//
// Two addresses are the same member when they are equal without regard to
// letter case (ASCII); an empty address is the same as nothing, so a record
// without an address never matches a sender.
#pragma once

#include <string>
#include <string_view>

namespace lorrow {

// IsMemberAddress - true when `address` is one well-formed address.
bool IsMemberAddress(std::string_view address);

// SameAddress - true when both are non-empty and equal without regard to
// letter case.
bool SameAddress(std::string_view a, std::string_view b);

// CMailbox - a member address with the name written beside it (empty when
// none was).
struct CMailbox {
    std::string address;
    std::string name;
};

// ParseMailbox - true when `text`, blanks around it ignored, is one member
// address alone or with a name, in the forms people write and paste:
// "grace@example.test", "<grace@example.test>", "Grace Hopper
// <grace@example.test>", "\"Hopper, Grace\" <grace@example.test>",
// "grace@example.test (Grace Hopper)" or "grace@example.test [Grace Hopper]".
// A name holds no control character and no angle bracket; a quoted name loses
// its quotes (and the backslash of an escaped quote).
bool ParseMailbox(std::string_view text, CMailbox& mailbox);

}  // namespace lorrow
