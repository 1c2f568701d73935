// CLRWPropertyPage4 - Digest Maintenance: the digest list's members, the
// welcome file mailed to a new digest member, the next digest number and the
// files placed before and after the messages of a digest.
#pragma once

#include "ui/settings/MaintenancePage.h"

class QLineEdit;

namespace lorrow::ui {

class CLRWPropertyPage4 : public CMaintenancePage {
    Q_OBJECT
public:
    explicit CLRWPropertyPage4(CLorrowDlg& engine);

    std::string welcomeFile;
    int digestNumber = 1;
    std::string headerFile;
    std::string footerFile;

protected:
    void ReadKeys() override;
    void WriteKeys() override;
    void Exchange(CDataExchange& dx) override;

private:
    QLineEdit* welcome_;
    QLineEdit* number_;
    QLineEdit* header_;
    QLineEdit* footer_;
};

}  // namespace lorrow::ui
