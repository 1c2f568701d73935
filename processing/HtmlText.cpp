/*
 * Walks the document once from left to right and appends readable text to one output string. A tag
 * yields nothing or a line end, a known reference yields its character, and other text is copied
 * with runs of white space reduced to one blank. The `blank` flag carries that reduction across
 * tags. For example, "<p>Hi  <b>you</b></p><p>A &amp; B</p>" gives the two lines "Hi you" and "A &
 * B".
 */
#include "processing/HtmlText.h"

#include <cctype>
#include <cstdint>

namespace lorrow {

namespace {

// Leading slashes are skipped, so "/P" and "p class=x" both give "p" and an end tag breaks the
// line like its start tag. A tag such as "!--" gives an empty name, which matches nothing.
std::string LowerName(std::string_view tag) {
    size_t start = tag.find_first_not_of("/ \t\r\n");
    std::string name;
    for (size_t i = start; i != std::string_view::npos && i < tag.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(tag[i]);
        if (!std::isalnum(c)) {
            break;
        }
        name += static_cast<char>(std::tolower(c));
    }
    return name;
}

bool BreaksLine(const std::string& name) {
    static constexpr std::string_view kBlocks[] = {"br",         "p",   "div", "tr", "li", "h1",
                                                   "h2",         "h3",  "h4",  "h5", "h6", "table",
                                                   "blockquote", "pre", "hr",  "ul", "ol"};
    for (std::string_view block : kBlocks) {
        if (name == block) {
            return true;
        }
    }
    return false;
}

// The lead byte tells the length and each later byte carries six bits: 0xE9 becomes C3 A9, 0x20AC
// becomes E2 82 AC. A code from 0x110000 up writes nothing.
void AppendUtf8(uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x110000) {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Reference - decodes the character reference at `html[at]` ("&...;") into
// `out`; returns its length, or 0 when it is none we know.
size_t Reference(std::string_view html, size_t at, std::string& out) {
    size_t end = html.find(';', at);
    // At most nine characters may stand between "&" and ";". This keeps a lone "&" from pairing
    // with a distant semicolon, and limits a number to eight decimal or seven hex digits, which
    // std::stoul can hold.
    if (end == std::string_view::npos || end - at > 10) {
        return 0;
    }
    std::string_view name = html.substr(at + 1, end - at - 1);
    static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    for (const auto& [entity, text] : kNamed) {
        if (name == entity) {
            out += text;
            return end - at + 1;
        }
    }
    if (name.size() >= 2 && name[0] == '#') {
        bool hex = name[1] == 'x' || name[1] == 'X';
        std::string digits(name.substr(hex ? 2 : 1));
        // The digits are checked first because std::stoul throws when there are none. On 0 the
        // caller copies the "&" as ordinary text.
        if (digits.empty() ||
            digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos) {
            return 0;
        }
        AppendUtf8(static_cast<uint32_t>(std::stoul(digits, nullptr, hex ? 16 : 10) & 0x1FFFFF), out);
        return end - at + 1;
    }
    return 0;
}

}  // namespace

std::string HtmlText(std::string_view html) {
    std::string out;
    bool blank = false;  // the last character written was white space
    size_t at = 0;
    while (at < html.size()) {
        char c = html[at];
        if (c == '<') {
            size_t close = html.find('>', at);
            if (close == std::string_view::npos) {
                break;
            }
            std::string name = LowerName(html.substr(at + 1, close - at - 1));
            // LowerName drops the slash, so the raw character is tested here; otherwise a stray
            // end tag would start a skip of its own.
            if ((name == "style" || name == "script" || name == "head") && html[at + 1] != '/') {
                // Skipped with everything up to its end tag.
                size_t end = html.find("</" + name, close);
                size_t skip = end == std::string_view::npos ? std::string_view::npos : html.find('>', end);
                at = skip == std::string_view::npos ? html.size() : skip + 1;
                continue;
            }
            if (BreaksLine(name)) {
                // Blanks before the break go first, so that no line ends in one and the check
                // below sees a line end already written. "</p><p>" thus gives one line end, not
                // two.
                while (!out.empty() && out.back() == ' ') {
                    out.pop_back();
                }
                if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) {
                    out += "\r\n";
                }
                // White space after the break is swallowed, so source indentation does not reach
                // the new line.
                blank = true;
            }
            at = close + 1;
            continue;
        }
        if (c == '&') {
            size_t used = Reference(html, at, out);
            if (used > 0) {
                // Decoded characters bypass the reduction: "&nbsp;&nbsp;" gives two blanks, and a
                // plain blank after them is written too.
                blank = false;
                at += used;
                continue;
            }
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!blank) {
                out += ' ';
                blank = true;
            }
        } else {
            out += c;
            blank = false;
        }
        ++at;
    }
    size_t first = out.find_first_not_of(" \r\n");
    // A document of tags and blanks alone gives an empty string, not a lone line end.
    if (first == std::string::npos) {
        return {};
    }
    out.erase(0, first);
    // Trailing line ends are cut so that the one added below is the only one.
    out.erase(out.find_last_not_of(" \r\n") + 1);
    return out + "\r\n";
}

}  // namespace lorrow
