#include "ui/settings/ListPage.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Settings.h"
#include "engine/LorrowDlg.h"

namespace lorrow::ui {

CLRWPropertyPage3::CLRWPropertyPage3(CLorrowDlg& engine)
    : CMaintenancePage(engine, QStringLiteral("List Maintenance"), engine.Lists().list, false) {
    welcome_ = new QLineEdit(this);
    welcome_->setObjectName(QStringLiteral("welcomeFile"));
    QPushButton* browse = MakeButton("Browse...", "browseWelcome");
    connect(browse, &QPushButton::clicked, this, [this] { Browse(welcomeFile, "Select List Welcome file"); });

    auto* column = new QVBoxLayout(this);
    column->addWidget(MemberBlock(), 1);
    auto* row = new QGridLayout;
    row->addWidget(new QLabel(QStringLiteral("Welcome File"), this), 0, 0);
    row->addWidget(welcome_, 0, 1);
    row->addWidget(browse, 0, 2);
    column->addLayout(row);
}

void CLRWPropertyPage3::ReadKeys() {
    welcomeFile = ReadText(kOptionsSection, "List Welcome", "LRWListWelcome.txt");
}

void CLRWPropertyPage3::WriteKeys() {
    WriteText(kOptionsSection, "List Welcome", welcomeFile);
}

void CLRWPropertyPage3::Exchange(CDataExchange& dx) {
    ExchangeSetting(dx, welcome_, welcomeFile, SettingKey("List Welcome"));
}

}  // namespace lorrow::ui
