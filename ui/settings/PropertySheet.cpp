#include "ui/settings/PropertySheet.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "core/Settings.h"
#include "engine/LorrowDlg.h"
#include "ui/AccessibleNames.h"
#include "ui/MessageBoxes.h"
#include "ui/settings/DigestPage.h"
#include "ui/settings/ListPage.h"
#include "ui/settings/PreferencesPage.h"
#include "ui/settings/SetupPage.h"

namespace lorrow::ui {

CLRWPropertySheet::CLRWPropertySheet(CLorrowDlg& engine, DialupListFunction dialupList, QWidget* parent)
    : QDialog(parent), engine_(engine) {
    setWindowTitle(QString::fromLatin1(kCaption));
    setModal(true);
    setup_ = new CLRWPropertyPage1(engine);
    preferences_ = new CLRWPropertyPage2(engine);
    list_ = new CLRWPropertyPage3(engine);
    digest_ = new CLRWPropertyPage4(engine);
    dialup_ = new CLRWPropertyPage5(engine, dialupList);
    pages_ = {setup_, preferences_, list_, digest_, dialup_};

    // A tab bar over a stack rather than a tab widget: the page being left
    // stays on screen while it is validated, and stays current when it fails.
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("pages"));
    stack_ = new QStackedWidget(this);
    for (CLRWPropertyPage* page : pages_) {
        tabs_->addTab(page->Caption());
        stack_->addWidget(page);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CLRWPropertySheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* column = new QVBoxLayout(this);
    column->addWidget(tabs_);
    column->addWidget(stack_, 1);
    column->addWidget(buttons);

    // Every field is read by its label (the pages' later rows too); Tab
    // follows each page's layout, and its labels and buttons carry
    // mnemonics that clash neither among themselves nor with OK and Cancel.
    QString sheetKeys;
    for (QAbstractButton* button : buttons->buttons()) {
        if (QChar key = MnemonicOf(button->text()); !key.isNull()) {
            sheetKeys += key;
        }
    }
    for (CLRWPropertyPage* page : pages_) {
        NameFieldsByTheirLabels(page);
        OrderTabsByLayout(page);
        GiveMnemonics(page, sheetKeys);
    }
    // The keys of a tab widget move between the pages, each page validated
    // as a click on its tab would.
    const struct {
        QKeySequence keys;
        int step;
    } kMoves[] = {{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
                  {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
                  {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
                  {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
                  {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}};
    for (const auto& move : kMoves) {
        auto* shortcut = new QShortcut(move.keys, this);
        int step = move.step;
        connect(shortcut, &QShortcut::activated, this, [this, step] {
            int count = static_cast<int>(pages_.size());
            SelectPage((CurrentPage() + step + count) % count);
        });
    }

    stack_->setCurrentIndex(0);
    setup_->Activate();
    connect(tabs_, &QTabBar::currentChanged, this, &CLRWPropertySheet::OnTabChanged);
}

int CLRWPropertySheet::CurrentPage() const {
    return stack_->currentIndex();
}

bool CLRWPropertySheet::SelectPage(int index) {
    tabs_->setCurrentIndex(index);
    return CurrentPage() == index;
}

void CLRWPropertySheet::OnTabChanged(int index) {
    if (reverting_ || index < 0 || index == stack_->currentIndex()) {
        return;
    }
    int leaving = stack_->currentIndex();
    if (!pages_[static_cast<size_t>(leaving)]->Leave()) {
        reverting_ = true;
        tabs_->setCurrentIndex(leaving);
        reverting_ = false;
        return;
    }
    stack_->setCurrentIndex(index);
    pages_[static_cast<size_t>(index)]->Activate();
}

void CLRWPropertySheet::accept() {
    if (!pages_[static_cast<size_t>(CurrentPage())]->Leave()) {
        return;
    }
    // A damaged Lorrow.ini is never written over: the sheet stays, for
    // Cancel, until the file is repaired.
    if (std::string damaged = SettingsFileProblem(engine_.Context().configPath); !damaged.empty()) {
        ShowMessageBox(this, damaged + "\nNothing was stored.", MessageIcon::Exclamation);
        return;
    }
    bool stored = engine_.WriteFolder(
        [this] {
            for (CLRWPropertyPage* page : pages_) {
                if (page->WasShown()) {
                    page->Store();
                }
            }
            return true;
        },
        "The settings were not saved; press OK again later, or Cancel.");
    if (!stored) {
        return;
    }
    // A key that could not be written keeps the sheet open with the reason,
    // so that nothing typed is lost without a word.
    std::string failure;
    bool told = false;
    for (CLRWPropertyPage* page : pages_) {
        if (failure.empty()) {
            failure = page->WriteFailure();
        }
        told = told || page->StoreFailed();
        page->ClearWriteFailure();
    }
    if (!failure.empty()) {
        ShowMessageBox(this,
                       "The settings could not be saved in " + engine_.Context().configPath + ": " + failure +
                           ". Nothing is lost while this window stays open; free the file or press Cancel.",
                       MessageIcon::Stop);
        return;
    }
    if (told) {
        return;  // a page could not save its part, and said why
    }
    QDialog::accept();
}

}  // namespace lorrow::ui
