// The header fields of a message, as they stand in its text.
//
// A header section is split into fields by the RFC 5322 section 2.2 rule: a
// field starts at a line that does not begin with a blank or a tab, and every
// following line that does (a folded continuation) belongs to it. Each field
// keeps its exact bytes, line ends included, so selected fields can be
// written out again unchanged. Lines are read up to LF; a CR before it stays
// part of the field's text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lorrow {

struct CHeaderField {
    std::string_view name;   // the text before the colon, blanks trimmed
    std::string_view value;  // the text after the colon, unfolded line ends kept
    std::string_view text;   // the whole field, line ends included
};

// SplitHeaderFields - the fields of `header` (views into it), in order. A
// line without a colon that is no continuation is skipped.
std::vector<CHeaderField> SplitHeaderFields(std::string_view header);

// FindHeaderField - the first field named `name` (any letter case), or null.
const CHeaderField* FindHeaderField(const std::vector<CHeaderField>& fields, std::string_view name);

// UnfoldedValue - a field's value with its line ends removed and blanks at
// both ends trimmed.
std::string UnfoldedValue(std::string_view value);

// HeaderSection - the header section of a received POP3 reply (its "+OK"
// status line dropped; a text that does not start with "+" is the message
// itself), through the CR LF of its last header line. The header ends at the
// empty line, or before the first line that is neither a header field
// (IsHeaderFieldLine) nor a continuation of one. `*bodyStart` is the index of
// the body (just past the empty line, or at that first other line); npos
// when every line of the reply is a header line.
std::string_view HeaderSection(std::string_view received, size_t* bodyStart);

// IsHeaderFieldLine - `line` starts with a field name (RFC 5322 ftext) and
// its colon, blanks allowed before the colon.
bool IsHeaderFieldLine(std::string_view line);

// EqualsNoCase - ASCII letter case ignored.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace lorrow
