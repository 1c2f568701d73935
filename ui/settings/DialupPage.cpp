#include "ui/settings/DialupPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <cstring>

#include "core/Settings.h"
#include "ui/Text.h"

namespace lorrow::ui {

namespace {

constexpr int kListSize = 255;

unsigned char Fold(char c) {
    auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Fold(x) == Fold(y); });
}

bool LessNoCase(const std::string& a, const std::string& b) {
    bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                             [](char x, char y) { return Fold(x) < Fold(y); });
    bool greater = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                                [](char x, char y) { return Fold(x) < Fold(y); });
    return less || (!greater && a < b);
}

}  // namespace

std::vector<std::string> SplitDialupList(const std::string& text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        size_t end = comma == std::string::npos ? text.size() : comma;
        if (end > start) {
            pieces.push_back(text.substr(start, end - start));
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    std::stable_sort(pieces.begin(), pieces.end(), LessNoCase);
    return pieces;
}

CLRWPropertyPage5::CLRWPropertyPage5(CLorrowDlg& engine, DialupListFunction dialupList)
    : CLRWPropertyPage(engine, QStringLiteral("Dialup Networking")), dialupList_(dialupList) {
    auto_ = new QCheckBox(QStringLiteral("Enable Automatic Dialup Network Connection"), this);
    auto_->setObjectName(QStringLiteral("autoDialup"));
    auto_->setToolTip(
        QStringLiteral("Before each mail check, dials the entry chosen below when no network "
                       "connection is up."));
    choiceEdit_ = new QLineEdit(this);
    choiceEdit_->setObjectName(QStringLiteral("networkEdit"));
    choices_ = new QListWidget(this);
    choices_->setObjectName(QStringLiteral("networks"));
    choices_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_ = new QPushButton(QStringLiteral("List Entries"), this);
    list_->setObjectName(QStringLiteral("listEntries"));
    list_->setToolTip(QStringLiteral("Asks the network service for the connections it can bring up."));
    listState_ = new QLabel(this);
    listState_->setObjectName(QStringLiteral("listState"));
    listState_->setWordWrap(true);
    listState_->hide();
    auto makeEdit = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        return edit;
    };
    user_ = makeEdit("userName");
    password_ = makeEdit("password");
    password_->setEchoMode(QLineEdit::Password);
    domain_ = makeEdit("domain");

    auto* grid = new QGridLayout(this);
    grid->addWidget(auto_, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Dialup Networking Setup"), this), 1, 0);
    grid->addWidget(choiceEdit_, 1, 1);
    grid->addWidget(choices_, 2, 1);
    grid->addWidget(listState_, 3, 1);
    grid->addWidget(list_, 4, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Dialup login Username"), this), 5, 0);
    grid->addWidget(user_, 5, 1);
    grid->addWidget(new QLabel(QStringLiteral("Dialup login Password"), this), 6, 0);
    grid->addWidget(password_, 6, 1);
    grid->addWidget(new QLabel(QStringLiteral("Dialup login Domain"), this), 7, 0);
    grid->addWidget(domain_, 7, 1);
    grid->setRowStretch(8, 1);

    connect(auto_, &QCheckBox::toggled, this, [this](bool on) {
        UpdateEnables();
        if (on && !listed_) {
            ListEntries();
        }
    });
    connect(list_, &QPushButton::clicked, this, [this] { ListEntries(); });
    // Picking an entry shows it in the edit line; typing there picks none.
    connect(choices_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && static_cast<size_t>(row) < entries_.size()) {
            QSignalBlocker quiet(choiceEdit_);
            choiceEdit_->setText(ToQt(entries_[static_cast<size_t>(row)]));
        }
    });
    connect(choiceEdit_, &QLineEdit::textEdited, this, [this] {
        QSignalBlocker quiet(choices_);
        choices_->setCurrentRow(-1);
        choices_->clearSelection();
    });
    UpdateEnables();
}

void CLRWPropertyPage5::UpdateEnables() {
    bool on = auto_->isChecked();
    choiceEdit_->setEnabled(on);
    choices_->setEnabled(on);
    user_->setEnabled(on);
    password_->setEnabled(on);
    domain_->setEnabled(on);
}

void CLRWPropertyPage5::SelectEntry(const std::string& name) {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (EqualNoCase(entries_[i], name)) {
            choices_->setCurrentRow(static_cast<int>(i));
            return;
        }
    }
    choices_->setCurrentRow(-1);
    choices_->clearSelection();
}

void CLRWPropertyPage5::ListEntries() {
    // The operator's answers so far stay as typed.
    if (listed_) {
        ReadBack();
    }
    char buffer[kListSize + 1] = {};
    if (dialupList_ != nullptr) {
        dialupList_(buffer, kListSize);
    }
    buffer[kListSize] = '\0';  // whatever the library left, the text ends here
    entries_ = SplitDialupList(std::string(buffer, ::strnlen(buffer, kListSize)));
    choices_->clear();
    for (const std::string& entry : entries_) {
        choices_->addItem(ToQt(entry));
    }
    const std::string wanted = listed_ ? network : stored_;
    network.clear();
    for (const std::string& entry : entries_) {
        if (EqualNoCase(entry, wanted)) {
            network = entry;
            break;
        }
    }
    listed_ = true;
    listState_->setText(QString::fromLatin1(kNothingListedText));
    listState_->setVisible(entries_.empty());
    SelectEntry(network);
    if (network.empty()) {
        QSignalBlocker quiet(choiceEdit_);
        choiceEdit_->clear();
    }
}

void CLRWPropertyPage5::Open() {
    stored_ = ReadText(kOptionsSection, "RAS Network");
    network = stored_;
    listed_ = false;
    entries_.clear();
    choices_->clear();
    listState_->hide();
    autoDialup = ReadNumber(kOptionsSection, "Auto Dialup", 0);
    userName = ReadText(kOptionsSection, "RAS Username");
    password = DecodePassword(ReadText(kOptionsSection, "RAS Password"));
    domain = ReadText(kOptionsSection, "RAS Domain");
    {
        // The box set from the file is no operator's tick: listed once below.
        QSignalBlocker quiet(auto_);
        Refresh();
    }
    UpdateEnables();
    if (autoDialup != 0) {
        ListEntries();
    }
}

void CLRWPropertyPage5::Exchange(CDataExchange& dx) {
    dx.Flag(auto_, autoDialup);
    if (!listed_) {
        // Not listed: the stored entry stands, shown as it was stored.
        if (!dx.IsReadBack()) {
            QSignalBlocker quiet(choiceEdit_);
            choiceEdit_->setText(ToQt(network));
        }
    } else if (dx.IsReadBack()) {
        int row = choices_->currentRow();
        bool selected = row >= 0 && static_cast<size_t>(row) < entries_.size() &&
                        choices_->item(row) != nullptr && choices_->item(row)->isSelected();
        network = selected ? entries_[static_cast<size_t>(row)] : std::string();
    } else {
        SelectEntry(network);
    }
    ExchangeSetting(dx, user_, userName, SettingKey("RAS Username"));
    ExchangeSetting(dx, password_, password, SettingKey("RAS Password"));
    ExchangeSetting(dx, domain_, domain, SettingKey("RAS Domain"));
}

void CLRWPropertyPage5::Store() {
    ReadBack();
    WriteNumber(kOptionsSection, "Auto Dialup", autoDialup);
    WriteText(kOptionsSection, "RAS Username", userName);
    WriteText(kOptionsSection, "RAS Password", EncodePassword(password));
    WriteText(kOptionsSection, "RAS Domain", domain);
    // Written under this spelling; keys match without regard to case.
    WriteText(kOptionsSection, "Ras Network", network);
}

}  // namespace lorrow::ui
