#include "ui/settings/DigestPage.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <iterator>

#include "core/Settings.h"
#include "engine/LorrowDlg.h"

namespace lorrow::ui {

CLRWPropertyPage4::CLRWPropertyPage4(CLorrowDlg& engine)
    : CMaintenancePage(engine, QStringLiteral("Digest Maintenance"), engine.Lists().digest, true) {
    auto makeEdit = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        return edit;
    };
    number_ = makeEdit("digestNumber");
    welcome_ = makeEdit("welcomeFile");
    header_ = makeEdit("headerFile");
    footer_ = makeEdit("footerFile");
    QPushButton* browseWelcome = MakeButton("Browse...", "browseWelcome");
    QPushButton* browseHeader = MakeButton("Browse...", "browseHeader");
    QPushButton* browseFooter = MakeButton("Browse...", "browseFooter");
    connect(browseWelcome, &QPushButton::clicked, this,
            [this] { Browse(welcomeFile, "Select Digest Welcome file"); });
    connect(browseHeader, &QPushButton::clicked, this,
            [this] { Browse(headerFile, "Select Digest Header file"); });
    connect(browseFooter, &QPushButton::clicked, this,
            [this] { Browse(footerFile, "Select Digest Footer file"); });

    auto* column = new QVBoxLayout(this);
    column->addWidget(MemberBlock(), 1);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Next Digest number:"), this), 0, 0);
    grid->addWidget(number_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Welcome File"), this), 1, 0);
    grid->addWidget(welcome_, 1, 1);
    grid->addWidget(browseWelcome, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Header File"), this), 2, 0);
    grid->addWidget(header_, 2, 1);
    grid->addWidget(browseHeader, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("Footer File"), this), 3, 0);
    grid->addWidget(footer_, 3, 1);
    grid->addWidget(browseFooter, 3, 2);
    column->addLayout(grid);
    // Row by row: each file's edit, then its Browse button.
    QWidget* const order[] = {number_, welcome_, browseWelcome, header_, browseHeader, footer_, browseFooter};
    for (size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

void CLRWPropertyPage4::ReadKeys() {
    welcomeFile = ReadText(kOptionsSection, "Digest Welcome", "LRWDigestWelcome.txt");
    digestNumber = ReadNumber(kOptionsSection, "Digest Number", 1);
    headerFile = ReadText(kOptionsSection, "Digest Header");
    footerFile = ReadText(kOptionsSection, "Digest Footer");
}

void CLRWPropertyPage4::WriteKeys() {
    WriteText(kOptionsSection, "Digest Welcome", welcomeFile);
    WriteText(kOptionsSection, "Digest Header", headerFile);
    WriteText(kOptionsSection, "Digest Footer", footerFile);
    WriteNumber(kOptionsSection, "Digest Number", digestNumber);
}

void CLRWPropertyPage4::Exchange(CDataExchange& dx) {
    dx.Setting(number_, digestNumber, SettingKey("Digest Number"));
    ExchangeSetting(dx, welcome_, welcomeFile, SettingKey("Digest Welcome"));
    ExchangeSetting(dx, header_, headerFile, SettingKey("Digest Header"));
    ExchangeSetting(dx, footer_, footerFile, SettingKey("Digest Footer"));
}

}  // namespace lorrow::ui
