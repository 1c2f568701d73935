// CLRWPropertyPage3 - List Maintenance: the mailing list's members and the
// welcome file mailed to a new list member.
#pragma once

#include "ui/settings/MaintenancePage.h"

class QLineEdit;

namespace lorrow::ui {

class CLRWPropertyPage3 : public CMaintenancePage {
    Q_OBJECT
public:
    explicit CLRWPropertyPage3(CLorrowDlg& engine);

    std::string welcomeFile;

protected:
    void ReadKeys() override;
    void WriteKeys() override;
    void Exchange(CDataExchange& dx) override;

private:
    QLineEdit* welcome_;
};

}  // namespace lorrow::ui
