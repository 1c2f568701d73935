// CBouncesBox - the members of one list whose mail comes back, on its
// maintenance page: address, score, last bounce and, for a member the list
// holds back, since when and the status it had, with "Re-enable" (the kept
// status back, the score forgotten) for the selected lines.
#pragma once

#include <QGroupBox>
#include <functional>
#include <string>
#include <vector>

class QTreeWidget;

namespace lorrow {
class CLorrowDlg;
}

namespace lorrow::ui {

class CBouncesBox : public QGroupBox {
    Q_OBJECT
public:
    // `changed` runs after a Re-enable, which changes the member list.
    CBouncesBox(CLorrowDlg& engine, bool digest, std::function<void()> changed, QWidget* parent);

    void Fill();
    QTreeWidget* View() const { return view_; }
    void ReenableSelected();

private:
    CLorrowDlg& engine_;
    bool digest_;
    std::function<void()> changed_;
    QTreeWidget* view_;
};

}  // namespace lorrow::ui
