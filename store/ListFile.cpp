#include "store/ListFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Files.h"

namespace lorrow {

namespace {

constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassIndexFlag = 0x8000;
constexpr uint16_t kBigCount = 0xFFFF;
constexpr size_t kClassNameLimit = 64;  // a longer name is no class of ours
constexpr size_t kShortTextLimit = 255;
constexpr size_t kMediumTextLimit = 0xFFFE;  // 0xFFFE and 0xFFFF are markers
// The smallest entry: a tag and four one-byte lengths. Bounds how many
// records a count may make us reserve.
constexpr size_t kSmallestEntry = 2 + 4;
// The archive numbers classes and objects from 1: the list class, the list
// object, then the member class.
constexpr uint32_t kFirstMemberClass = 3;

// CListFileWriter - writes the file into a buffer sized beforehand, byte by
// byte through a pointer: a list of a million members is written in one go.
class CListFileWriter {
public:
    explicit CListFileWriter(char* at) : at_(at) {}
    void Put16(uint16_t value) {
        *at_++ = static_cast<char>(value & 0xFF);
        *at_++ = static_cast<char>(value >> 8);
    }
    void Put32(uint32_t value) {
        Put16(static_cast<uint16_t>(value & 0xFFFF));
        Put16(static_cast<uint16_t>(value >> 16));
    }
    void PutBytes(std::string_view bytes) {
        std::memcpy(at_, bytes.data(), bytes.size());
        at_ += bytes.size();
    }
    void PutClassRecord(std::string_view name) {
        Put16(kNewClassTag);
        Put16(0);
        Put16(static_cast<uint16_t>(name.size()));
        PutBytes(name);
    }
    void PutText(std::string_view text) {
        size_t length = text.size();
        if (length < kShortTextLimit) {
            *at_++ = static_cast<char>(length);
        } else if (length < kMediumTextLimit) {
            *at_++ = static_cast<char>(0xFF);
            Put16(static_cast<uint16_t>(length));
        } else {
            *at_++ = static_cast<char>(0xFF);
            Put16(0xFFFF);
            Put32(static_cast<uint32_t>(length));
        }
        PutBytes(text);
    }

private:
    char* at_;
};

size_t TextSize(size_t length) {
    return length + (length < kShortTextLimit ? 1 : length < kMediumTextLimit ? 3 : 7);
}

// Printable - a name from the file made safe to show.
std::string Printable(std::string_view text) {
    std::string shown;
    for (char c : text) {
        shown.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    }
    return shown;
}

bool IsMemberClass(std::string_view name) {
    return name == "CListMember" || name == "CDigestMember";
}
bool IsKnownClass(std::string_view name) {
    return IsMemberClass(name) || name == "CMemberList" || name == "CDigestList";
}

// CListFileReader - a bounds-checked cursor over the file's bytes, taken
// either from memory or from a file in fixed-size reads (so that loading a
// large list never holds the whole file besides its records). Each read
// either succeeds or records the first error and fails.
class CListFileReader {
public:
    static constexpr size_t kReadBytes = 256 * 1024;

    explicit CListFileReader(std::string_view bytes)
        : base_(bytes.data()), at_(base_), end_(base_ + bytes.size()), total_(bytes.size()) {}
    // `size` is the file's size when opened: it bounds what a length in the
    // file may make us allocate. The reads decide where the file ends.
    CListFileReader(int fd, uint64_t size) : fd_(fd), buffer_(kReadBytes), total_(size) {
        base_ = at_ = end_ = buffer_.data();
    }

    const std::string& Error() const { return error_; }
    int Reason() const { return reason_; }
    // Remaining - bytes still to come, as far as the size tells.
    uint64_t Remaining() const {
        uint64_t done = Position();
        return done < total_ ? total_ - done : static_cast<uint64_t>(end_ - at_);
    }

    bool Fail(std::string text) {
        if (error_.empty()) {
            error_ = std::move(text);
        }
        return false;
    }

    bool Read16(uint16_t& value) {
        if (!Need(2)) {
            return false;
        }
        value = static_cast<uint16_t>(Byte(0) | Byte(1) << 8);
        at_ += 2;
        return true;
    }

    bool Read32(uint32_t& value) {
        uint16_t low = 0;
        uint16_t high = 0;
        if (!Read16(low) || !Read16(high)) {
            return false;
        }
        value = static_cast<uint32_t>(low) | static_cast<uint32_t>(high) << 16;
        return true;
    }

    bool ReadBytes(size_t count, std::string& into) {
        if (static_cast<size_t>(end_ - at_) >= count) {
            into.assign(at_, count);
            at_ += count;
            return true;
        }
        return ReadLongBytes(count, into);
    }

    // ReadClassRecord - schema and name after a 0xFFFF tag.
    bool ReadClassRecord(std::string& name) {
        uint16_t schema = 0;
        uint16_t length = 0;
        if (!Read16(schema) || !Read16(length)) {
            return false;
        }
        if (schema != 0) {
            return Fail("class schema " + std::to_string(schema) + " is not 0");
        }
        if (length >= kClassNameLimit) {
            return Fail("a class name of " + std::to_string(length) + " characters is too long");
        }
        if (!ReadBytes(length, name)) {
            return false;
        }
        if (!IsKnownClass(name)) {
            return Fail("unknown class \"" + Printable(name) + "\"");
        }
        return true;
    }

    bool ReadText(std::string& text) {
        if (!Need(1)) {
            return false;
        }
        size_t length = Byte(0);
        ++at_;
        if (length == 0xFF) {
            uint16_t medium = 0;
            if (!Read16(medium)) {
                return false;
            }
            length = medium;
            if (medium == 0xFFFF) {
                uint32_t big = 0;
                if (!Read32(big)) {
                    return false;
                }
                length = big;
            } else if (medium == 0xFFFE) {
                return Fail("a text with a wide-character marker at byte " + std::to_string(Position() - 2));
            }
        }
        return ReadBytes(length, text);
    }

private:
    uint64_t Position() const { return consumed_ + static_cast<uint64_t>(at_ - base_); }
    unsigned Byte(size_t i) const { return static_cast<unsigned char>(at_[i]); }

    bool Need(size_t count) { return static_cast<size_t>(end_ - at_) >= count || Refill(count); }

    bool EndsEarly() { return Fail("the file ends early, after " + std::to_string(total_) + " bytes"); }

    // ReadMore - one read(2) into [into, into + size); 0 at the end of the
    // file, -1 on an error (recorded).
    ssize_t ReadMore(char* into, size_t size) {
        for (;;) {
            ssize_t got = ::read(fd_, into, size);
            if (got >= 0) {
                return got;
            }
            if (errno != EINTR) {
                reason_ = FileErrorReason(errno);
                Fail("the file could not be read (reason " + std::to_string(reason_) + ")");
                return -1;
            }
        }
    }

    // Refill - makes `count` (at most the buffer's size) bytes available.
    __attribute__((noinline)) bool Refill(size_t count) {
        if (fd_ < 0 || count > buffer_.size()) {
            return EndsEarly();
        }
        size_t kept = static_cast<size_t>(end_ - at_);
        consumed_ += static_cast<uint64_t>(at_ - base_);
        std::memmove(buffer_.data(), at_, kept);
        at_ = base_;
        end_ = base_ + kept;
        while (kept < count) {
            ssize_t got = ReadMore(buffer_.data() + kept, buffer_.size() - kept);
            if (got < 0) {
                return false;
            }
            if (got == 0) {
                return EndsEarly();
            }
            kept += static_cast<size_t>(got);
            end_ = base_ + kept;
        }
        return true;
    }

    // ReadLongBytes - a text that the buffer does not hold: what is buffered,
    // then the rest read straight into the text. A length the file cannot
    // hold is refused before anything is allocated.
    __attribute__((noinline)) bool ReadLongBytes(size_t count, std::string& into) {
        if (count <= buffer_.size()) {
            if (!Refill(count)) {
                return false;
            }
            into.assign(at_, count);
            at_ += count;
            return true;
        }
        if (fd_ < 0 || count > Remaining()) {
            return EndsEarly();
        }
        size_t have = static_cast<size_t>(end_ - at_);
        into.resize(count);
        std::memcpy(into.data(), at_, have);
        consumed_ += static_cast<uint64_t>(end_ - base_);
        at_ = end_ = base_;
        while (have < count) {
            ssize_t got = ReadMore(into.data() + have, count - have);
            if (got < 0) {
                return false;
            }
            if (got == 0) {
                return EndsEarly();
            }
            have += static_cast<size_t>(got);
            consumed_ += static_cast<uint64_t>(got);
        }
        return true;
    }

    int fd_ = -1;
    std::vector<char> buffer_;
    const char* base_ = nullptr;  // the first byte of the window at_..end_
    const char* at_ = nullptr;
    const char* end_ = nullptr;
    uint64_t consumed_ = 0;  // bytes before buffer_[0]
    uint64_t total_ = 0;
    int reason_ = 0;
    std::string error_;
};

bool Decode(CListFileReader& reader, CMembers& list, std::string& error);

}  // namespace

std::string EncodeListFile(const CMembers& list) {
    std::string_view listClass = list.ListClassName();
    std::string_view memberClass = list.MemberClassName();
    size_t count = list.members.size();
    size_t size =
        6 + listClass.size() + (count < kBigCount ? 2 : 6) + (count > 0 ? 6 + memberClass.size() - 2 : 0);
    for (const CMember& m : list.members) {
        size += 2 + TextSize(m.address.size()) + TextSize(m.name.size()) + TextSize(m.status.size()) +
                TextSize(m.joined.size());
    }
    std::string out(size, '\0');
    CListFileWriter writer(out.data());
    writer.PutClassRecord(listClass);
    if (count < kBigCount) {
        writer.Put16(static_cast<uint16_t>(count));
    } else {
        writer.Put16(kBigCount);
        writer.Put32(static_cast<uint32_t>(count));
    }
    bool first = true;
    for (const CMember& m : list.members) {
        if (first) {
            writer.PutClassRecord(memberClass);
            first = false;
        } else {
            writer.Put16(static_cast<uint16_t>(kClassIndexFlag | kFirstMemberClass));
        }
        writer.PutText(m.address);
        writer.PutText(m.name);
        writer.PutText(m.status);
        writer.PutText(m.joined);
    }
    return out;
}

bool DecodeListFile(std::string_view bytes, CMembers& list, std::string& error) {
    CListFileReader reader(bytes);
    return Decode(reader, list, error);
}

bool ReadListFile(const std::string& name, CMembers& list, std::string& error, int* reason) {
    if (reason != nullptr) {
        *reason = 0;
    }
    int fd = ::open(ResolveName(name).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        int code = FileErrorReason(errno);
        if (fd >= 0) {
            ::close(fd);
        }
        if (reason != nullptr) {
            *reason = code;
        }
        error = "the file could not be opened (reason " + std::to_string(code) + ")";
        return false;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    CListFileReader reader(fd, static_cast<uint64_t>(st.st_size));
    bool ok = Decode(reader, list, error);
    ::close(fd);
    if (!ok && reason != nullptr) {
        *reason = reader.Reason();
    }
    return ok;
}

namespace {

bool Decode(CListFileReader& reader, CMembers& list, std::string& error) {
    auto failed = [&]() {
        error = reader.Error();
        return false;
    };

    uint16_t tag = 0;
    std::string listClass;
    if (!reader.Read16(tag)) {
        return failed();
    }
    if (tag != kNewClassTag) {
        reader.Fail("the file does not begin with a class record");
        return failed();
    }
    if (!reader.ReadClassRecord(listClass)) {
        return failed();
    }
    if (listClass != list.ListClassName()) {
        reader.Fail("the file holds a " + listClass + ", not a " + list.ListClassName());
        return failed();
    }

    uint16_t shortCount = 0;
    uint32_t count = 0;
    if (!reader.Read16(shortCount)) {
        return failed();
    }
    count = shortCount;
    if (shortCount == kBigCount && !reader.Read32(count)) {
        return failed();
    }

    // The archive numbers of the member classes read so far (ascending), and
    // the last tag found among them, which nearly every entry repeats.
    std::vector<uint32_t> memberClasses;
    int knownTag = -1;  // none yet: no tag value may pass unchecked
    uint32_t nextNumber = 3;
    std::vector<CMember> members;
    members.reserve(static_cast<size_t>(std::min<uint64_t>(count, reader.Remaining() / kSmallestEntry)));
    for (uint32_t i = 0; i < count; ++i) {
        auto entry = [i]() { return "entry " + std::to_string(i + 1) + ": "; };
        if (!reader.Read16(tag)) {
            error = entry() + reader.Error();
            return false;
        }
        if (tag == knownTag) {
            // A reference to the member class the previous entry used.
        } else if (tag == kNewClassTag) {
            std::string memberClass;
            if (!reader.ReadClassRecord(memberClass)) {
                error = entry() + reader.Error();
                return false;
            }
            if (!IsMemberClass(memberClass)) {
                error = entry() + memberClass + " is not a member class";
                return false;
            }
            memberClasses.push_back(nextNumber++);
        } else {
            bool known =
                (tag & kClassIndexFlag) != 0 &&
                std::binary_search(memberClasses.begin(), memberClasses.end(), tag & ~kClassIndexFlag);
            if (!known) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "%04X", tag);
                error = entry() + "the tag 0x" + hex + " names no member class read before";
                return false;
            }
            knownTag = tag;
        }
        ++nextNumber;  // the member object's own number
        CMember& member = members.emplace_back();
        if (!reader.ReadText(member.address) || !reader.ReadText(member.name) ||
            !reader.ReadText(member.status) || !reader.ReadText(member.joined)) {
            error = entry() + reader.Error();
            return false;
        }
    }
    if (reader.Remaining() > 0) {
        // A count lowered by hand, or members written past it: loading only
        // the counted ones would drop the rest at the next save.
        error = std::to_string(reader.Remaining()) + " bytes follow the last of the " +
                std::to_string(count) + " entries the file counts";
        return false;
    }
    list.members = std::move(members);
    return true;
}

}  // namespace

}  // namespace lorrow
