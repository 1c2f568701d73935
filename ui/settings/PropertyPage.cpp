#include "ui/settings/PropertyPage.h"

#include <QLineEdit>
#include <QShortcut>

#include "engine/LorrowDlg.h"
#include "platform/Profile.h"
#include "ui/HelpWindow.h"
#include "ui/Text.h"

namespace lorrow::ui {

CLRWPropertyPage::CLRWPropertyPage(CLorrowDlg& engine, const QString& caption)
    : engine_(engine), caption_(caption) {
    setWindowTitle(caption);
}

void CLRWPropertyPage::Activate() {
    if (!shown_) {
        shown_ = true;
        Open();
    }
}

void CLRWPropertyPage::OfferHelp() {
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    help->setContext(Qt::WidgetWithChildrenShortcut);
    // Owned by the sheet, so that the modal sheet does not block it.
    connect(help, &QShortcut::activated, this, [this] { CHelpWindow::ShowContents(window()); });
}

bool CLRWPropertyPage::ReadBack() {
    return RunExchange(CDataExchange::Direction::ReadBack, [this](CDataExchange& dx) { Exchange(dx); });
}

void CLRWPropertyPage::Refresh() {
    RunExchange(CDataExchange::Direction::Refresh, [this](CDataExchange& dx) { Exchange(dx); });
}

std::string CLRWPropertyPage::ReadText(std::string_view section, std::string_view key,
                                       std::string_view fallback) const {
    return ProfileReadString(engine_.Context().configPath, section, key, fallback);
}

int CLRWPropertyPage::ReadNumber(std::string_view section, std::string_view key, int fallback) const {
    return ProfileReadInt(engine_.Context().configPath, section, key, fallback);
}

void CLRWPropertyPage::WriteText(std::string_view section, std::string_view key,
                                 std::string_view value) const {
    ProfileWriteString(engine_.Context().configPath, section, key, value);
}

void CLRWPropertyPage::WriteNumber(std::string_view section, std::string_view key, int value) const {
    ProfileWriteInt(engine_.Context().configPath, section, key, value);
}

void ExchangeText(CDataExchange& dx, QLineEdit* edit, std::string& value) {
    if (dx.IsReadBack() && !dx.Failed() && edit->text() == ToQt(value)) {
        return;
    }
    dx.Text(edit, value);
}

void ExchangeSetting(CDataExchange& dx, QLineEdit* edit, std::string& value, const CSettingKey& key) {
    if (dx.IsReadBack() && !dx.Failed() && edit->text() == ToQt(value)) {
        return;
    }
    dx.Setting(edit, value, key);
}

}  // namespace lorrow::ui
