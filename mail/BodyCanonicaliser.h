// CBodyCanonicaliser - turns stored text into the SMTP DATA form, streaming.
//
// Stored messages are already in transfer form (lines that began with "."
// arrive doubled from POP3), but text files may hold bare line feeds or bare
// carriage returns, which servers refuse (RFC 5321 section 2.3.8) and which
// could end the DATA early. The rules:
//   - every bare LF and every bare CR becomes CR LF;
//   - a line that such a conversion started and that begins with "." gets a
//     second "." (RFC 5321 section 4.5.2);
//   - a line that is exactly "." goes out as "..", so no text can end the
//     message;
//   - every other line, dot lines of stored messages included, is unchanged.
// Input arrives in pieces of any size; a CR at the end of one piece and an
// LF at the start of the next are one line end.
#pragma once

#include <string>
#include <string_view>

namespace lorrow {

class CBodyCanonicaliser {
public:
    // `atLineStart`: the text begins a line (false when it continues one).
    explicit CBodyCanonicaliser(bool atLineStart = true) : atLineStart_(atLineStart) {}

    // Feed - appends the canonical form of `piece` to `out`; may hold back a
    // CR or a "." until the next byte shows what it is.
    void Feed(std::string_view piece, std::string& out);
    // Finish - appends what is held back; the text has ended.
    void Finish(std::string& out);

    // Canonical - the whole conversion of one text.
    static std::string Canonical(std::string_view text, bool atLineStart = true);

private:
    void StartLine(bool converted) {
        atLineStart_ = true;
        converted_ = converted;
    }

    bool atLineStart_;
    bool converted_ = false;   // the current line start came from a conversion
    bool pendingCr_ = false;   // a CR whose next byte is not known yet
    bool pendingDot_ = false;  // a "." opening an original line
};

}  // namespace lorrow
