#include "ui/settings/MemberLinesModel.h"

#include <algorithm>
#include <numeric>

#include "ui/Text.h"

namespace lorrow::ui {

namespace {

unsigned char Fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

std::string MakeLine(const CMember& member) {
    std::string line;
    line.reserve(member.address.size() + member.status.size() + member.joined.size() + 2);
    line.append(member.address).append(1, '\t').append(member.status).append(1, '\t').append(member.joined);
    return line;
}

// The piece of a line between the tabs: 0 address, 1 status, 2 joined.
std::string_view Piece(std::string_view line, int piece) {
    size_t start = 0;
    for (int i = 0; i < piece; ++i) {
        size_t tab = line.find('\t', start);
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
    beginResetModel();
    const std::vector<CMember>& members = list.members;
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
    }
    lines_.clear();
    lines_.reserve(members.size());
    if (reuse) {
        order_ = order;
        for (int index : order_) {
            lines_.push_back(MakeLine(members[static_cast<size_t>(index)]));
        }
        for (size_t i = 1; reuse && i < lines_.size(); ++i) {
            reuse = !LineLess(lines_[i], lines_[i - 1]);
        }
    }
    if (!reuse) {
        std::vector<std::string> made;
        made.reserve(members.size());
        for (const CMember& member : members) {
            made.push_back(MakeLine(member));
        }
        order_.resize(members.size());
        std::iota(order_.begin(), order_.end(), 0);
        std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
            return LineLess(made[static_cast<size_t>(a)], made[static_cast<size_t>(b)]);
        });
        lines_.clear();
        for (int index : order_) {
            lines_.push_back(std::move(made[static_cast<size_t>(index)]));
        }
    }
    endResetModel();
}

std::string_view CMemberLinesModel::Address(int row) const {
    return Piece(lines_[static_cast<size_t>(row)], 0);
}

int CMemberLinesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int CMemberLinesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant CMemberLinesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(lines_.size())) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        return ToQt(Piece(lines_[static_cast<size_t>(index.row())], index.column()));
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
