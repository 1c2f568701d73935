#include "mail/ReplyJudge.h"

namespace lorrow {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// LastLine - the last line of a reply, without its line end.
std::string_view LastLine(std::string_view reply) {
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) {
        reply.remove_suffix(1);
    }
    size_t start = reply.find_last_of('\n');
    return start == std::string_view::npos ? reply : reply.substr(start + 1);
}

}  // namespace

bool IsReplyStart(char c) {
    return c == '+' || c == '-' || (c >= '2' && c <= '5');
}

bool IsSmtpContinuation(std::string_view line) {
    return line.size() >= 4 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]) && line[3] == '-';
}

bool IsAcceptedReply(Protocol protocol, std::string_view reply) {
    if (protocol == Protocol::Pop3) {
        return reply.substr(0, 3) == "+OK";
    }
    std::string_view code = LastLine(reply).substr(0, 3);
    return code == "220" || code == "221" || code == "250" || code == "251" || code == "354";
}

bool IsSmtpNegative(std::string_view reply) {
    std::string_view line = LastLine(reply);
    return line.size() >= 3 && (line[0] == '4' || line[0] == '5') && IsDigit(line[1]) && IsDigit(line[2]);
}

}  // namespace lorrow
