#include "processing/HeaderFields.h"

#include <cctype>

#include "platform/Trim.h"

namespace lorrow {

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

std::string_view Trimmed(std::string_view text) {
    return TrimChars(text, kBlanks);
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::vector<CHeaderField> SplitHeaderFields(std::string_view header) {
    std::vector<CHeaderField> fields;
    size_t at = 0;
    bool open = false;  // the last field may take continuation lines
    size_t fieldStart = 0;
    size_t colon = 0;
    auto close = [&](size_t end) {
        if (open) {
            std::string_view text = header.substr(fieldStart, end - fieldStart);
            fields.push_back(CHeaderField{Trimmed(header.substr(fieldStart, colon - fieldStart)),
                                          header.substr(colon + 1, end - colon - 1), text});
        }
        open = false;
    };
    while (at < header.size()) {
        size_t lineEnd = header.find('\n', at);
        size_t next = lineEnd == std::string_view::npos ? header.size() : lineEnd + 1;
        std::string_view line = header.substr(at, next - at);
        bool continuation = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        if (!continuation || !open) {
            close(at);
            size_t c = line.find(':');
            if (!continuation && c != std::string_view::npos && c > 0) {
                open = true;
                fieldStart = at;
                colon = at + c;
            }
        }
        at = next;
    }
    close(header.size());
    return fields;
}

const CHeaderField* FindHeaderField(const std::vector<CHeaderField>& fields, std::string_view name) {
    for (const CHeaderField& field : fields) {
        if (EqualsNoCase(field.name, name)) {
            return &field;
        }
    }
    return nullptr;
}

std::string UnfoldedValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c != '\r' && c != '\n') {
            out += c;
        }
    }
    return std::string(Trimmed(out));
}

bool IsHeaderFieldLine(std::string_view line) {
    // RFC 5322 section 3.6.8: field-name = 1*ftext, ftext = %d33-57 /
    // %d59-126 (printable US-ASCII but the colon); the obsolete syntax of section 4.5 allows
    // blanks between the name and its colon (obs-optional).
    size_t at = 0;
    while (at < line.size() && line[at] >= 33 && line[at] <= 126 && line[at] != ':') {
        ++at;
    }
    if (at == 0) {
        return false;
    }
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
        ++at;
    }
    return at < line.size() && line[at] == ':';
}

std::string_view HeaderSection(std::string_view received, size_t* bodyStart) {
    // A POP3 reply starts with its "+OK" status line; a text that does not
    // start with "+" is the message itself.
    size_t start = 0;
    if (!received.empty() && received[0] == '+') {
        size_t statusEnd = received.find("\r\n");
        start = statusEnd == std::string_view::npos ? received.size() : statusEnd + 2;
    }
    std::string_view rest = received.substr(start);
    // The header ends at the empty line, or at the first line that is neither
    // a field nor the continuation of one (RFC 5322 section 2.2.3): a message
    // whose text follows its fields with no empty line keeps that text as
    // its body.
    size_t at = 0;
    bool inField = false;
    while (at < rest.size()) {
        size_t lineEnd = rest.find("\r\n", at);
        std::string_view line =
            rest.substr(at, lineEnd == std::string_view::npos ? rest.size() - at : lineEnd - at);
        if (lineEnd != std::string_view::npos && line.empty()) {
            *bodyStart = start + at + 2;
            return rest.substr(0, at);
        }
        bool continuation = inField && (line[0] == ' ' || line[0] == '\t');
        if (!continuation && !IsHeaderFieldLine(line)) {
            *bodyStart = start + at;
            return rest.substr(0, at);
        }
        inField = true;
        if (lineEnd == std::string_view::npos) {
            break;
        }
        at = lineEnd + 2;
    }
    *bodyStart = std::string_view::npos;
    return rest;
}

}  // namespace lorrow
