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

std::string_view Code(std::string_view reply) {
    return LastLine(reply).substr(0, 3);
}

// Digits - 1 to 3 digits at `at` (RFC 3463: subject and detail are
// "1*3digit"); their count, 0 when there are none or more than three.
size_t Digits(std::string_view text, size_t at) {
    size_t end = at;
    while (end < text.size() && IsDigit(text[end])) {
        ++end;
    }
    return end - at <= 3 ? end - at : 0;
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
    std::string_view code = Code(reply);
    return code == "220" || code == "221" || code == "250" || code == "251" || code == "354";
}

bool IsSmtpNegative(std::string_view reply) {
    std::string_view line = LastLine(reply);
    return line.size() >= 3 && (line[0] == '4' || line[0] == '5') && IsDigit(line[1]) && IsDigit(line[2]);
}

bool IsClosingReply(std::string_view reply) {
    return Code(reply) == "421";
}

std::string_view EnhancedStatus(std::string_view reply) {
    // RFC 2034 section 4: status-code SP enhanced-status-code SP text, on
    // every line of the reply; RFC 3463 section 2: class "." subject "."
    // detail, class 2, 4 or 5 as the reply code's first digit.
    std::string_view line = LastLine(reply);
    if (line.size() < 9 || !IsDigit(line[0]) || (line[3] != ' ' && line[3] != '-') || line[4] != line[0] ||
        line[5] != '.') {
        return {};
    }
    size_t subject = Digits(line, 6);
    if (subject == 0 || 6 + subject >= line.size() || line[6 + subject] != '.') {
        return {};
    }
    size_t detailAt = 7 + subject;
    size_t detail = Digits(line, detailAt);
    size_t end = detailAt + detail;
    if (detail == 0 || (end < line.size() && line[end] != ' ')) {
        return {};
    }
    return line.substr(4, end - 4);
}

RecipientResult JudgeRecipientReply(std::string_view reply) {
    std::string_view code = Code(reply);
    if (code == "250" || code == "251") {
        return RecipientResult::Accepted;
    }
    if (!IsSmtpNegative(reply)) {
        return RecipientResult::Failed;
    }
    std::string_view status = EnhancedStatus(reply);
    // X.4.5: the mail system (the sender's share of it) is congested; the
    // providers' daily sending quotas say so ("550 5.4.5").
    bool congested = status.size() >= 5 && status.substr(1) == ".4.5";
    if (IsClosingReply(reply) || congested) {
        return RecipientResult::SenderLimited;
    }
    if (code == "452" && status == "4.5.3") {
        return RecipientResult::TransactionFull;
    }
    return code[0] == '4' ? RecipientResult::Deferred : RecipientResult::Refused;
}

RecipientResult JudgeSenderReply(std::string_view reply) {
    if (Code(reply) == "250") {
        return RecipientResult::Accepted;
    }
    return IsSmtpNegative(reply) ? RecipientResult::SenderLimited : RecipientResult::Failed;
}

}  // namespace lorrow
