/*
 * Carries a settings page's values between Lorrow.ini, the page's fields and its controls.
 * Activate calls the page's Open once, on the first showing; from then on the fields are the
 * working copy, and ReadBack and Refresh run the same Exchange function in opposite directions.
 * Reads take a missing key's default from the settings table, and writes keep the first failure in
 * writeFailure_, which stays set until it is cleared for the next attempt.
 */
#include "ui/settings/PropertyPage.h"

#include <QLineEdit>
#include <QShortcut>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/Settings.h"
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
    // Coming back to a page does not read the file again, so values typed earlier survive a change
    // of tab.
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
    // A key of the table shows the engine's default when it is missing, so
    // that the page shows (and OK saves) what the engine follows.
    if (const CSettingKey* known = FindSettingKey(key); known != nullptr && known->text != nullptr) {
        fallback = known->textDefault;
    }
    return ProfileReadString(engine_.Context().configPath, section, key, fallback);
}

int CLRWPropertyPage::ReadNumber(std::string_view section, std::string_view key, int fallback) const {
    const CSettingKey* known = FindSettingKey(key);
    if (known == nullptr || known->number == nullptr) {
        return ProfileReadInt(engine_.Context().configPath, section, key, fallback);
    }
    // With a range of 10 to 700, a stored 5 reads as 10 and a stored 900 as 700.
    int value = ProfileReadInt(engine_.Context().configPath, section, key, known->numberDefault);
    return known->clamp ? std::clamp(value, known->minimum, known->maximum) : value;
}

void CLRWPropertyPage::WriteText(std::string_view section, std::string_view key,
                                 std::string_view value) const {
    // Cleared first, so that an error left by an earlier call is not given as the reason for this
    // write.
    errno = 0;
    // The write stands before the check of writeFailure_, so later keys are still tried after a
    // failure while the first reason is kept.
    if (!ProfileWriteString(engine_.Context().configPath, section, key, value) && writeFailure_.empty()) {
        writeFailure_ = errno != 0 ? std::strerror(errno) : "the file cannot be written";
    }
}

void CLRWPropertyPage::WriteNumber(std::string_view section, std::string_view key, int value) const {
    WriteText(section, key, std::to_string(value));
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
