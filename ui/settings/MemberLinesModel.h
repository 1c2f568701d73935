// CMemberLinesModel - the member lines of a maintenance page: one line per
// member, "address<TAB>status<TAB>joined", kept sorted alphabetically (letter
// case ignored, then byte order), shown in three columns; a member's name,
// when it has one, is the address's tooltip ("Grace Hopper
// <grace@example.test>").
//
// The model holds its own copy of the lines, so a list that changes while the
// page is open (a check-mail cycle run by the timer) never leaves it pointing
// at records that are gone; the page fills it again after each change.
#pragma once

#include <QAbstractTableModel>
#include <string>
#include <string_view>
#include <vector>

#include "store/MemberList.h"

namespace lorrow::ui {

class CMemberLinesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Fill - one line for every member of `list`, sorted. `order` may name the
    // member indices in the order of the previous fill (after the caller's
    // own changes); when the new lines still stand sorted in it, the sort is
    // skipped, so refilling after a status change costs time in proportion
    // to the list.
    void Fill(const CMembers& list, const std::vector<int>& order = {});

    // The member index each line was made from, in line order.
    const std::vector<int>& Order() const { return order_; }
    std::string_view Line(int row) const;
    // Address - the line's text up to its first tab.
    std::string_view Address(int row) const;
    // Name - the name of the line's member (usually empty).
    std::string_view Name(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::string_view MemberLine(int index) const;

    // Every line in one buffer, in member order, so that a fill makes no
    // allocation per member.
    std::string text_;
    std::vector<size_t> starts_;  // per member, and one past the last
    std::string names_;           // the names, in member order
    std::vector<size_t> nameStarts_;
    std::vector<int> order_;
};

// LineLess - the order of member lines.
bool LineLess(std::string_view a, std::string_view b);

}  // namespace lorrow::ui
