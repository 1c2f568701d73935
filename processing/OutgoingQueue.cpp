/*
 * Converts the outgoing queue to text and back, one line per item with tab-separated fields: kind,
 * recipient, body file, subject and an optional preamble. EncodeQueue passes the text fields
 * through AppendField, which escapes the separators, so DecodeQueue can split at LF and tab first
 * and undo the escapes with FieldText afterwards. Reversing that order would split fields at their
 * own tabs. Lines that do not fit the form are skipped without a report.
 */
#include "processing/OutgoingQueue.h"

#include <cstdlib>

namespace lorrow {

void AppendField(std::string& out, std::string_view field) {
    for (char c : field) {
        switch (c) {
            // "%" must be escaped itself, or a field holding the literal text "%09" would come
            // back as a tab. It is written as "%2509" and read back as "%09".
            case '%':
                out += "%25";
                break;
            case '\t':
                out += "%09";
                break;
            case '\r':
                out += "%0D";
                break;
            case '\n':
                out += "%0A";
                break;
            default:
                out += c;
        }
    }
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // Upper case only, as AppendField writes it; "%0d" is left as it stands.
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::string FieldText(std::string_view field) {
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        // An incomplete or non-hex sequence is copied unchanged, so "50%" stays "50%".
        if (field[i] == '%' && i + 2 < field.size() && HexValue(field[i + 1]) >= 0 &&
            HexValue(field[i + 2]) >= 0) {
            text += static_cast<char>(HexValue(field[i + 1]) * 16 + HexValue(field[i + 2]));
            i += 2;
        } else {
            text += field[i];
        }
    }
    return text;
}

std::string EncodeQueue(const OutgoingQueue& queue) {
    std::string text;
    for (const OutgoingItem& item : queue) {
        text += std::to_string(item.kind);
        text += '\t';
        AppendField(text, item.recipient);
        text += '\t';
        AppendField(text, item.bodyFile);
        text += '\t';
        AppendField(text, item.subject);
        // An item without a preamble is written with four fields, and DecodeQueue gives it an
        // empty one again.
        if (!item.preamble.empty()) {
            text += '\t';
            AppendField(text, item.preamble);
        }
        text += '\n';
    }
    return text;
}

OutgoingQueue DecodeQueue(std::string_view text) {
    OutgoingQueue queue;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::string_view fields[5];
        size_t count = 0;
        // `count` ends as the number of fields found, at most five; anything after a fifth tab is
        // ignored.
        for (; count < 5; ++count) {
            size_t tab = line.find('\t');
            fields[count] = line.substr(0, tab);
            if (tab == std::string_view::npos) {
                ++count;
                break;
            }
            line.remove_prefix(tab + 1);
        }
        // Nine digits at most keep the number within a 32-bit int for atoi. A sign is refused too,
        // so a negative kind would not survive the round trip.
        if ((count != 4 && count != 5) || fields[0].empty() ||
            fields[0].find_first_not_of("0123456789") != std::string_view::npos || fields[0].size() > 9) {
            continue;
        }
        queue.push_back(OutgoingItem{std::atoi(std::string(fields[0]).c_str()), FieldText(fields[1]),
                                     FieldText(fields[2]), FieldText(fields[3]),
                                     count == 5 ? FieldText(fields[4]) : std::string()});
    }
    return queue;
}

}  // namespace lorrow
