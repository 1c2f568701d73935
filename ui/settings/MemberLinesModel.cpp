/*
 * Builds a sorted text copy of a member list and serves it as a three-column Qt table. Fill packs
 * the lines and the names into two buffers in member order, with offset vectors marking where each
 * entry begins, and order_ maps a row to a member index. A lookup by row goes through order_ to
 * the member's line, and Piece cuts a column out of it. The string views handed out point into
 * these buffers, so they hold only until the next Fill.
 */
#include "ui/settings/MemberLinesModel.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "ui/Text.h"

namespace lorrow::ui {

namespace {

// Folds ASCII capitals only, so the order does not depend on the locale and bytes above 127 keep
// their value.
unsigned char Fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// The first 16 bytes of a line, folded and packed so that comparing the
// numbers orders the lines as LineLess does whenever they differ; lines with
// equal keys are compared in full.
struct CSortKey {
    // Holds bytes 0 to 7 of the line, the first one in the top bits, so it must be compared before
    // low.
    std::uint64_t high;
    std::uint64_t low;
    int index;
};

// A short line is padded with zero bytes, which puts a prefix before its longer lines, as LineLess
// does. "Ab" gives high 0x6162000000000000 and low 0.
CSortKey MakeKey(std::string_view line, int index) {
    unsigned char bytes[16] = {};
    for (size_t i = 0; i < 16 && i < line.size(); ++i) {
        bytes[i] = Fold(static_cast<unsigned char>(line[i]));
    }
    CSortKey key{0, 0, index};
    for (int i = 0; i < 8; ++i) {
        key.high = (key.high << 8) | bytes[i];
        key.low = (key.low << 8) | bytes[8 + i];
    }
    return key;
}

// The piece of a line between the tabs: 0 address, 1 status, 2 joined.
std::string_view Piece(std::string_view line, int piece) {
    size_t start = 0;
    for (int i = 0; i < piece; ++i) {
        size_t tab = line.find('\t', start);
        // A line with too few tabs yields an empty piece instead of reading past its end.
        if (tab == std::string_view::npos) {
            return {};
        }
        start = tab + 1;
    }
    // The joined text takes the rest, tabs and all; an address or status
    // that holds a tab is split where the list control would split it.
    if (piece == 2) {
        return line.substr(start);
    }
    size_t end = line.find('\t', start);
    return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

}  // namespace

// Compares folded bytes, then length, then the raw bytes. "bob" and "Bob" tie on the first two,
// and the raw bytes put "Bob" first because 'B' (66) is below 'b' (98).
bool LineLess(std::string_view a, std::string_view b) {
    size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        unsigned char x = Fold(static_cast<unsigned char>(a[i]));
        unsigned char y = Fold(static_cast<unsigned char>(b[i]));
        if (x != y) {
            return x < y;
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return a < b;
}

void CMemberLinesModel::Fill(const CMembers& list, const std::vector<int>& order) {
    // Must precede any change to the buffers, so that attached views drop their old indexes.
    beginResetModel();
    const std::vector<CMember>& members = list.members;
    size_t bytes = 0;
    for (const CMember& member : members) {
        // The 2 counts the two tabs of each line.
        bytes += member.address.size() + member.status.size() + member.joined.size() + 2;
    }
    text_.clear();
    text_.reserve(bytes);
    starts_.clear();
    starts_.reserve(members.size() + 1);
    names_.clear();
    nameStarts_.clear();
    nameStarts_.reserve(members.size() + 1);
    for (const CMember& member : members) {
        nameStarts_.push_back(names_.size());
        names_.append(member.name);
        starts_.push_back(text_.size());
        text_.append(member.address)
            .append(1, '\t')
            .append(member.status)
            .append(1, '\t')
            .append(member.joined);
    }
    // The extra end offset lets the last member's length be computed like the others; an empty
    // list leaves just a 0.
    starts_.push_back(text_.size());
    nameStarts_.push_back(names_.size());

    // A given order is used only if it names each member exactly once. For three members, {0, 0,
    // 2} fails at the second 0.
    bool reuse = order.size() == members.size();
    if (reuse) {
        std::vector<char> seen(members.size(), 0);
        for (int index : order) {
            if (index < 0 || static_cast<size_t>(index) >= members.size() ||
                seen[static_cast<size_t>(index)]) {
                reuse = false;
                break;
            }
            seen[static_cast<size_t>(index)] = 1;
        }
        // Runs after the range check because MemberLine does not check its index. Equal neighbours
        // pass, since only a line strictly below its predecessor breaks the order.
        for (size_t i = 1; reuse && i < order.size(); ++i) {
            reuse = !LineLess(MemberLine(order[i]), MemberLine(order[i - 1]));
        }
    }
    if (reuse) {
        // The argument may be the reference that Order() returns: order_ is unchanged up to here,
        // and assigning a vector to itself is harmless.
        order_ = order;
    } else {
        std::vector<CSortKey> keys;
        keys.reserve(members.size());
        for (size_t i = 0; i < members.size(); ++i) {
            keys.push_back(MakeKey(MemberLine(static_cast<int>(i)), static_cast<int>(i)));
        }
        std::sort(keys.begin(), keys.end(), [this](const CSortKey& a, const CSortKey& b) {
            if (a.high != b.high) {
                return a.high < b.high;
            }
            if (a.low != b.low) {
                return a.low < b.low;
            }
            // Reached only when the first 16 folded bytes agree, so most comparisons of differing
            // lines need no text access.
            std::string_view x = MemberLine(a.index);
            std::string_view y = MemberLine(b.index);
            if (LineLess(x, y)) {
                return true;
            }
            return !LineLess(y, x) && a.index < b.index;  // equal lines keep the list's order
        });
        order_.resize(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            order_[i] = keys[i].index;
        }
    }
    endResetModel();
}

// Takes a member index, not a row, and needs it to be in range after a Fill.
std::string_view CMemberLinesModel::MemberLine(int index) const {
    size_t start = starts_[static_cast<size_t>(index)];
    return std::string_view(text_).substr(start, starts_[static_cast<size_t>(index) + 1] - start);
}

std::string_view CMemberLinesModel::Line(int row) const {
    return MemberLine(order_[static_cast<size_t>(row)]);
}

std::string_view CMemberLinesModel::Name(int row) const {
    size_t member = static_cast<size_t>(order_[static_cast<size_t>(row)]);
    return std::string_view(names_).substr(nameStarts_[member],
                                           nameStarts_[member + 1] - nameStarts_[member]);
}

std::string_view CMemberLinesModel::Address(int row) const {
    return Piece(Line(row), 0);
}

int CMemberLinesModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int CMemberLinesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant CMemberLinesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(order_.size())) {
        return {};
    }
    // A member without a name falls through to the next test, so its tooltip is the plain address.
    if (role == Qt::ToolTipRole && index.column() == 0) {
        std::string_view name = Name(index.row());
        if (!name.empty()) {
            return ToQt(std::string(name) + " <" + std::string(Address(index.row())) + ">");
        }
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        return ToQt(Piece(Line(index.row()), index.column()));
    }
    return {};
}

QVariant CMemberLinesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    static const char* const kTitles[] = {"Address", "Status", "Joined"};
    return (section >= 0 && section < 3) ? QVariant(QString::fromLatin1(kTitles[section])) : QVariant();
}

}  // namespace lorrow::ui
