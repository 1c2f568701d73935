/*
 * Builds the header block for one delivery from the settings, the shared message fields and the
 * start of the body file. Compose reads the file first, because its head supplies a post's date
 * and the MIME lines that move into the header block. It then fills From, Subject, To and Date,
 * collects the further lines in `extra`, and notes where in the file the body starts. It may also
 * set msgDate in the shared context, which later calls then reuse.
 */
#include "processing/OutgoingHeaders.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/Clock.h"
#include "platform/Files.h"
#include "processing/LoopGuard.h"
#include "processing/MimeReader.h"
#include "processing/OutgoingQueue.h"
#include "processing/PostEntity.h"
#include "processing/TemporaryFiles.h"

namespace lorrow {

namespace {

// How much of a temporary post file holds its header lines and author block.
constexpr size_t kHeadLimit = 65536;

bool HasEightBit(std::string_view text) {
    // Eight bytes at a time: a body of a few hundred kilobytes is checked
    // before each delivery.
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    size_t at = 0;
    for (; at + sizeof(std::uint64_t) <= text.size(); at += sizeof(std::uint64_t)) {
        std::uint64_t word;
        // memcpy allows a read at any alignment, and byte order does not matter because the mask
        // tests the top bit of all eight bytes. The loop below takes what is left: 19 bytes are
        // two words and three single bytes.
        std::memcpy(&word, text.data() + at, sizeof word);
        if ((word & kHighBits) != 0) {
            return true;
        }
    }
    for (; at < text.size(); ++at) {
        if (static_cast<unsigned char>(text[at]) >= 0x80) {
            return true;
        }
    }
    return false;
}

// ReadBody - the first kHeadLimit bytes of `file` into `head`, and whether
// the whole file holds 8-bit bytes; read in pieces, never whole.
bool ReadBody(const std::string& file, std::string& head, bool& eightBit) {
    int fd = ::open(ResolveName(file).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char buffer[16384];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        std::string_view piece(buffer, static_cast<size_t>(n));
        // Only the copy into `head` stops at the limit. Reading goes on to the end of the file,
        // since an 8-bit byte may come anywhere in it.
        if (head.size() < kHeadLimit) {
            head.append(piece.substr(0, kHeadLimit - head.size()));
        }
        eightBit = eightBit || HasEightBit(piece);
    }
    ::close(fd);
    // read gives 0 at the end of the file and -1 on an error, so a read that breaks off returns
    // false, with `head` and `eightBit` keeping what was found until then.
    return n == 0;
}

// AuthorDate - the Date value of a temporary post file's author block (the
// line after the banner), empty when it is empty; false without a block.
bool AuthorDate(std::string_view head, std::string& date) {
    // The banner is part of the search text, so a "Date: " line elsewhere in the post is not taken
    // for the author's.
    std::string marker = std::string(kTempPostBanner) + "Date: ";
    size_t at = head.find(marker);
    if (at == std::string_view::npos) {
        return false;
    }
    at += marker.size();
    size_t end = head.find("\r\n", at);
    // A date line whose CR LF lies beyond the part read counts as empty, so that a cut-off date is
    // not sent.
    date = end == std::string_view::npos ? std::string() : std::string(head.substr(at, end - at));
    return true;
}

std::string Domain(const std::string& address) {
    size_t at = address.rfind('@');
    std::string domain = at == std::string::npos ? "" : address.substr(at + 1);
    return domain.empty() ? "localhost" : domain;
}

// Percent-encodes a mailto: header value (RFC 6068 section 2).
std::string MailtoText(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a negative char would be invalid for isalnum and would give a
    // wrong index into kHex. A blank (0x20) becomes "%20", so "UNSUBSCRIBE DIGEST" turns into
    // "UNSUBSCRIBE%20DIGEST".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

}  // namespace

std::string COutgoingHeaders::MessageDate(std::time_t when) {
    return FormatLocalTime("%a, %d %b %Y %H:%M:%S %z", when);
}

std::string COutgoingHeaders::MailboxText(const std::string& name, const std::string& address) {
    if (address.empty()) {
        return name;
    }
    if (name.empty()) {
        return "<" + address + ">";
    }
    return CMimeReader::Phrase(name) + " <" + address + ">";
}

std::string COutgoingHeaders::NewMessageId(const std::string& listAddress) {
    static std::atomic<unsigned> sequence{0};
    static std::mt19937_64 random{std::random_device{}()};
    // Time, process id, counter and random number together tell apart IDs made within the same
    // second. At their widest they take 20 + 11 + 10 + 16 digits and signs plus three dots, 60
    // characters, which fits.
    char unique[96];
    std::snprintf(unique, sizeof unique, "%lld.%d.%u.%016llx", static_cast<long long>(CurrentTime()),
                  static_cast<int>(::getpid()), sequence++, static_cast<unsigned long long>(random()));
    return std::string("<lorrow.") + unique + "@" + Domain(listAddress) + ">";
}

void COutgoingHeaders::AddListHeaders(int kind, std::vector<std::string>& extra) const {
    const CSettings& settings = context_.settings;
    const std::string& address = settings.emailAddress;
    std::string label = address.substr(0, address.rfind('@'));
    std::string name = kind == kDigest ? settings.digestName : settings.listName;
    // The prefix is encoded along with the command: with "!" as the prefix the unsubscribe subject
    // becomes "%21UNSUBSCRIBE".
    std::string prefix = settings.useCommandPrefix != 0 ? settings.commandPrefix : std::string();
    std::string unsubscribe = prefix + (kind == kDigest ? "UNSUBSCRIBE DIGEST" : "UNSUBSCRIBE");
    extra.push_back("List-Id: " + MailboxText(name, label + "." + Domain(address)));
    extra.push_back("List-Post: <mailto:" + address + ">");
    extra.push_back("List-Help: <mailto:" + address + "?subject=" + MailtoText(prefix + "HELP") + ">");
    extra.push_back("List-Unsubscribe: <mailto:" + address + "?subject=" + MailtoText(unsubscribe) + ">");
    extra.push_back("Precedence: list");
}

bool COutgoingHeaders::Compose(int kind, const std::string& recipient, const std::string& bodyFile,
                               const std::string& subject, const std::string& preamble,
                               const std::string& sender, COutgoingMail& mail) {
    const CSettings& settings = context_.settings;
    // ReadBody appends to `head` and only ever raises `eightBit`, so both must start out empty and
    // false.
    std::string head;
    bool eightBit = false;
    const bool readable = ReadBody(bodyFile, head, eightBit);
    // Clears what an earlier delivery left in `mail`; otherwise its `extra` lines and body offset
    // would carry over.
    mail = COutgoingMail{};
    SmtpHeaders& headers = mail.headers;
    headers.from = sender;
    headers.subject = subject;
    const bool toList = kind == kListPost || kind == kDigest;
    if (toList) {
        headers.to =
            MailboxText(kind == kListPost ? settings.listName : settings.digestName, settings.emailAddress);
    } else {
        headers.to = "<" + recipient + ">";
    }
    CMessageFields& message = context_.message;
    if (kind == kListPost) {
        // A post keeps its author's date; one without gets the sending time.
        std::string authorDate;
        if (AuthorDate(head, authorDate)) {
            headers.date = authorDate.empty() ? MessageDate(CurrentTime()) : authorDate;
        } else {
            // A body file of another making: the date of the last message
            // examined, as always, or the sending time.
            if (message.msgDate.empty()) {
                // The date is stored in the context, not just used, so later posts without an
                // author block get the same one for as long as msgDate stays set.
                message.msgDate = MessageDate(CurrentTime());
            }
            headers.date = message.msgDate;
        }
    } else {
        headers.date = MessageDate(CurrentTime());
    }
    // Made anew on each call, so two deliveries of the same post carry different IDs.
    headers.extra.push_back("Message-ID: " + NewMessageId(settings.emailAddress));
    headers.extra.push_back(std::string(kLoopMarkerField) + ": " + settings.emailAddress);
    if (!toList) {
        headers.extra.push_back("Auto-Submitted: auto-replied");
    }
    // Only these two kinds may bring MIME lines in their file; for the others the start of the
    // file is always body text.
    size_t mimeLength = kind == kListPost || kind == kMimeReply ? TempPostHeaderLength(head) : 0;
    if (mimeLength > 0) {
        // The lines before the empty line; the body keeps the empty line.
        std::string_view lines = std::string_view(head).substr(0, mimeLength - 2);
        size_t at = 0;
        while (at < lines.size()) {
            // `lines` still holds the CR LF of its last header line, so each search finds an end
            // and the loop stops exactly at lines.size(). Cutting that CR LF off as well would
            // break this.
            size_t end = lines.find("\r\n", at);
            headers.extra.emplace_back(lines.substr(at, end - at));
            at = end + 2;
        }
        // With a mimeLength of 60, `lines` is the first 58 bytes and sending starts at byte 58,
        // the CR LF of the empty line that separates headers from body.
        headers.bodyFileOffset = static_cast<long long>(mimeLength - 2);
    } else if (kind != kListPost && (eightBit || HasEightBit(preamble))) {
        headers.extra.push_back("MIME-Version: 1.0");
        headers.extra.push_back("Content-Type: text/plain; charset=utf-8");
        headers.extra.push_back("Content-Transfer-Encoding: 8bit");
    }
    if (toList && settings.listHeaders != 0) {
        AddListHeaders(kind, headers.extra);
    }
    mail.eightBit = eightBit || HasEightBit(preamble);
    return readable;
}

}  // namespace lorrow
