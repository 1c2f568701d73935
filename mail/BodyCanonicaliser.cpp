/*
 * Rewrites text byte by byte so that lines end in CR LF and the dots that need it are doubled,
 * carrying its state across pieces. Feed may end with a CR or an opening dot held back, which the
 * next Feed or Finish settles. Finish must therefore come last, as in Canonical.
 */
#include "mail/BodyCanonicaliser.h"

namespace lorrow {

void CBodyCanonicaliser::Feed(std::string_view piece, std::string& out) {
    out.reserve(out.size() + piece.size() + 8);
    const size_t size = piece.size();
    for (size_t i = 0; i < size;) {
        if (!pendingCr_ && !pendingDot_ && !atLineStart_) {
            // Inside a line, everything up to its end goes over as it is.
            size_t end = i;
            while (end < size && piece[end] != '\r' && piece[end] != '\n') {
                ++end;
            }
            out.append(piece.data() + i, end - i);
            i = end;
            if (i == size) {
                break;
            }
        }
        const char c = piece[i++];
        if (pendingCr_) {
            pendingCr_ = false;
            out += "\r\n";
            if (c == '\n') {
                StartLine(false);
                continue;
            }
            // The byte after the bare CR is not used up: it goes on below as the first byte of the
            // converted line, so "a\r.b" becomes "a\r\n..b".
            StartLine(true);  // a bare CR
        }
        if (pendingDot_) {
            // Only the held dot is settled here; c itself still passes through the line-end
            // handling below.
            pendingDot_ = false;
            // A line of just "." would end the DATA.
            out += (c == '\r' || c == '\n') ? ".." : ".";
        } else if (atLineStart_) {
            atLineStart_ = false;
            if (c == '.') {
                if (converted_) {
                    out += "..";
                } else {
                    pendingDot_ = true;
                }
                continue;
            }
        }
        if (c == '\r') {
            pendingCr_ = true;
        } else if (c == '\n') {
            out += "\r\n";  // a bare LF
            StartLine(true);
        } else {
            out += c;
        }
    }
}

void CBodyCanonicaliser::Finish(std::string& out) {
    // At most one of the two is pending, since the byte after a held dot settles it before a CR
    // can be held.
    if (pendingDot_) {
        out += "..";
        pendingDot_ = false;
    }
    if (pendingCr_) {
        out += "\r\n";
        pendingCr_ = false;
        StartLine(true);
    }
}

std::string CBodyCanonicaliser::Canonical(std::string_view text, bool atLineStart) {
    CBodyCanonicaliser canonicaliser(atLineStart);
    std::string out;
    canonicaliser.Feed(text, out);
    canonicaliser.Finish(out);
    return out;
}

}  // namespace lorrow
