#include "store/ListFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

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

void Put16(std::string& out, uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void Put32(std::string& out, uint32_t value) {
    Put16(out, static_cast<uint16_t>(value & 0xFFFF));
    Put16(out, static_cast<uint16_t>(value >> 16));
}

void PutClassRecord(std::string& out, std::string_view name) {
    Put16(out, kNewClassTag);
    Put16(out, 0);
    Put16(out, static_cast<uint16_t>(name.size()));
    out.append(name);
}

void PutText(std::string& out, std::string_view text) {
    size_t length = text.size();
    if (length < kShortTextLimit) {
        out.push_back(static_cast<char>(length));
    } else if (length < kMediumTextLimit) {
        out.push_back(static_cast<char>(0xFF));
        Put16(out, static_cast<uint16_t>(length));
    } else {
        out.push_back(static_cast<char>(0xFF));
        Put16(out, 0xFFFF);
        Put32(out, static_cast<uint32_t>(length));
    }
    out.append(text);
}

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

// CListFileReader - a bounds-checked cursor over the file's bytes. Each read
// either succeeds or records the first error and fails.
class CListFileReader {
public:
    explicit CListFileReader(std::string_view bytes) : bytes_(bytes) {}

    const std::string& Error() const { return error_; }
    size_t Remaining() const { return bytes_.size() - at_; }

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
        value = static_cast<uint16_t>(Byte(at_) | Byte(at_ + 1) << 8);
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
        if (!Need(count)) {
            return false;
        }
        into.assign(bytes_.data() + at_, count);
        at_ += count;
        return true;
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
        size_t length = Byte(at_++);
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
                return Fail("a text with a wide-character marker at byte " + std::to_string(at_ - 2));
            }
        }
        return ReadBytes(length, text);
    }

private:
    bool Need(size_t count) {
        if (Remaining() < count) {
            return Fail("the file ends early, after " + std::to_string(bytes_.size()) + " bytes");
        }
        return true;
    }
    unsigned Byte(size_t i) const { return static_cast<unsigned char>(bytes_[i]); }

    std::string_view bytes_;
    size_t at_ = 0;
    std::string error_;
};

}  // namespace

std::string EncodeListFile(const CMembers& list) {
    std::string_view listClass = list.ListClassName();
    std::string_view memberClass = list.MemberClassName();
    size_t size = 6 + listClass.size() + 6 + 6 + memberClass.size();
    for (const CMember& m : list.members) {
        size += 2 + TextSize(m.address.size()) + TextSize(m.name.size()) + TextSize(m.status.size()) +
                TextSize(m.joined.size());
    }
    std::string out;
    out.reserve(size);
    PutClassRecord(out, listClass);
    size_t count = list.members.size();
    if (count < kBigCount) {
        Put16(out, static_cast<uint16_t>(count));
    } else {
        Put16(out, kBigCount);
        Put32(out, static_cast<uint32_t>(count));
    }
    bool first = true;
    for (const CMember& m : list.members) {
        if (first) {
            PutClassRecord(out, memberClass);
            first = false;
        } else {
            Put16(out, static_cast<uint16_t>(kClassIndexFlag | kFirstMemberClass));
        }
        PutText(out, m.address);
        PutText(out, m.name);
        PutText(out, m.status);
        PutText(out, m.joined);
    }
    return out;
}

bool DecodeListFile(std::string_view bytes, CMembers& list, std::string& error) {
    CListFileReader reader(bytes);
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

    // Classes read so far, by their archive number (list class 1, list
    // object 2, then one number per class and per object in file order).
    std::map<uint32_t, bool> memberClasses{{1, false}};
    uint32_t nextNumber = 3;
    std::vector<CMember> members;
    members.reserve(std::min<size_t>(count, reader.Remaining() / kSmallestEntry));
    for (uint32_t i = 0; i < count; ++i) {
        std::string entry = "entry " + std::to_string(i + 1) + ": ";
        if (!reader.Read16(tag)) {
            return failed();
        }
        if (tag == kNewClassTag) {
            std::string memberClass;
            if (!reader.ReadClassRecord(memberClass)) {
                error = entry + reader.Error();
                return false;
            }
            if (!IsMemberClass(memberClass)) {
                error = entry + memberClass + " is not a member class";
                return false;
            }
            memberClasses[nextNumber++] = true;
        } else {
            auto known = (tag & kClassIndexFlag) != 0 ? memberClasses.find(tag & ~kClassIndexFlag)
                                                      : memberClasses.end();
            if (known == memberClasses.end() || !known->second) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "%04X", tag);
                error = entry + "the tag 0x" + hex + " names no member class read before";
                return false;
            }
        }
        ++nextNumber;  // the member object's own number
        CMember& member = members.emplace_back();
        if (!reader.ReadText(member.address) || !reader.ReadText(member.name) ||
            !reader.ReadText(member.status) || !reader.ReadText(member.joined)) {
            error = entry + reader.Error();
            return false;
        }
    }
    list.members = std::move(members);
    return true;
}

}  // namespace lorrow
