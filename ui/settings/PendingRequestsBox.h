// CPendingRequestsBox - the subscription requests of one list that wait for
// their owner's reply, on its maintenance page: address, action and when it
// was asked, with "Approve" (applies the request as its confirmation would)
// and "Drop" (forgets it) for the selected lines.
#pragma once

#include <QGroupBox>
#include <functional>

class QTreeWidget;

namespace lorrow {
class CLorrowDlg;
}

namespace lorrow::ui {

class CPendingRequestsBox : public QGroupBox {
    Q_OBJECT
public:
    // `changed` runs after an approval, which changes the member list.
    CPendingRequestsBox(CLorrowDlg& engine, bool digest, std::function<void()> changed, QWidget* parent);

    // Fill - the list's pending requests, oldest first.
    void Fill();
    QTreeWidget* View() const { return view_; }

    void ApproveSelected();
    void DropSelected();

private:
    std::vector<std::string> SelectedTokens() const;

    CLorrowDlg& engine_;
    bool digest_;
    std::function<void()> changed_;
    QTreeWidget* view_;
};

}  // namespace lorrow::ui
