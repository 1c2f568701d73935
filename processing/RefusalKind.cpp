/*
 * Sorts a refusal by its first digit, then its code, then words in its lower-cased first line. The
 * order of the tests matters, since their words overlap.
 */
#include "processing/RefusalKind.h"

#include <cctype>

namespace lorrow {

namespace {

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

bool Contains(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

}  // namespace

RefusalKind ClassifyRefusal(const std::string& reply) {
    // An empty reply also counts as permanent.
    if (reply.empty() || reply[0] != '4') {
        return RefusalKind::Permanent;
    }
    std::string code = reply.substr(0, 3);
    std::string text = Lower(reply.substr(0, reply.find('\n')));
    if (code == "421") {
        return RefusalKind::OverLimit;
    }
    // Must precede the sender-limit test: "452 4.5.3 Too many recipients" also contains "too many"
    // and would end as OverLimit.
    if (code == "452" && (Contains(text, " 4.5.3") || Contains(text, "too many recipients"))) {
        return RefusalKind::TooManyRecipients;
    }
    bool senderLimit = Contains(text, " 4.7.") || Contains(text, "rate") || Contains(text, "limit") ||
                       Contains(text, "quota") || Contains(text, "too many");
    if ((code == "450" || code == "451" || code == "452") && senderLimit) {
        return RefusalKind::OverLimit;
    }
    return RefusalKind::Temporary;
}

}  // namespace lorrow
