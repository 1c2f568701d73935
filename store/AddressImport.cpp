/*
 * Turns lines of text into list members, and members back into lines. ImportLine looks for a comma
 * that sets off a status, parses the address before it, and adds the member unless the index
 * already knows the address. Each line's outcome goes back to the caller, and SkippedLinesText
 * words the report on line numbers it is given.
 */
#include "store/AddressImport.h"

#include "store/MemberAddress.h"

namespace lorrow {

namespace {

// The first comma outside a quoted name and outside brackets (angle, round
// or square).
size_t StatusComma(std::string_view line) {
    bool quoted = false;
    int depth = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            // A backslash hides the next character, so an escaped quote does not end the name.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == '<' || c == '(' || c == '[') {
            // One counter serves all three kinds of bracket, without checking that they pair up; a
            // stray closing one is ignored.
            ++depth;
        } else if ((c == '>' || c == ')' || c == ']') && depth > 0) {
            --depth;
        } else if (c == ',' && depth == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace

ImportLineResult CAddressImporter::ImportLine(std::string_view line) {
    if (line.find_first_not_of(" \t") == std::string_view::npos) {
        return ImportLineResult::Blank;
    }
    CMailbox mailbox;
    std::string_view status = plainStatus_;
    // The export format first; a line that is not in it may still be one
    // address whose name holds a comma ("Hopper, Grace <grace@example.test>").
    size_t comma = StatusComma(line);
    // In `Hopper, Grace <...>` the comma follows "Hopper", which is no address, so the whole line
    // is parsed instead and gets plainStatus_. In `<...>,X` the status is "X"; with only blanks
    // after the comma it is kStatusInactive.
    if (comma != std::string_view::npos && ParseMailbox(line.substr(0, comma), mailbox)) {
        status = line.substr(comma + 1);
        size_t first = status.find_first_not_of(" \t");
        status = first == std::string_view::npos ? std::string_view(kStatusInactive) : status.substr(first);
    } else if (!ParseMailbox(line, mailbox)) {
        return ImportLineResult::NotAnAddress;
    }
    // A known member keeps the status and name it has; the line's own are dropped.
    if (index_.Find(mailbox.address) >= 0) {
        return ImportLineResult::Known;
    }
    AddMember(list_, mailbox.address, status, mailbox.name);
    // Keeps the index in step with the list, so that a repeat later in the import is found as
    // Known.
    index_.Add();
    return ImportLineResult::Added;
}

std::string SkippedLinesText(const std::vector<int>& lines, int count) {
    constexpr size_t kNamed = 20;
    std::string text = std::to_string(count) + (count == 1 ? " line was" : " lines were") +
                       " skipped, not one valid email address: line" + (count == 1 ? " " : "s ");
    for (size_t i = 0; i < lines.size() && i < kNamed; ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(lines[i]);
    }
    // Works from `count`, not the vector's size: 25 skipped lines name the first 20 "and 5 more",
    // so `lines` need not hold more than 20.
    if (count > static_cast<int>(kNamed)) {
        text += " and " + std::to_string(count - static_cast<int>(kNamed)) + " more";
    }
    return text + ".";
}

// The name is left out, so importing this line again restores address and status only.
std::string ExportLine(const CMember& member) {
    return member.address + "," + member.status + "\r\n";
}

}  // namespace lorrow
