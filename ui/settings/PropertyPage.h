// CLRWPropertyPage - what every page of the settings sheet shares.
//
// A page reads its settings from Lorrow.ini the first time it becomes the
// current page (Open), moves its fields to and from its controls through one
// exchange function (refresh, read-back with validation), is read back when
// the operator leaves it (a failure keeps it, with the focus on the field),
// and writes its settings when the sheet is closed with OK (Store) - only if
// it was shown at all.
#pragma once

#include <QString>
#include <QWidget>
#include <string>
#include <string_view>

#include "ui/DataExchange.h"

class QLineEdit;

namespace lorrow {
class CLorrowDlg;
}

namespace lorrow::ui {

class CLRWPropertyPage : public QWidget {
    Q_OBJECT
public:
    CLRWPropertyPage(CLorrowDlg& engine, const QString& caption);

    const QString& Caption() const { return caption_; }
    bool WasShown() const { return shown_; }

    // Activate - the page became the current page; the first time, it reads
    // its settings.
    void Activate();
    // Leave - reads the page back; false keeps the page (already told).
    bool Leave() { return ReadBack(); }
    // Store - the sheet was closed with OK and the page was shown.
    virtual void Store() = 0;
    // The system's reason for the first key Store could not write, or empty.
    const std::string& WriteFailure() const { return writeFailure_; }
    // StoreFailed - Store could not save what the page holds and has shown
    // why; the sheet stays open too.
    bool StoreFailed() const { return storeFailed_; }
    void ClearWriteFailure() {
        writeFailure_.clear();
        storeFailed_ = false;
    }

protected:
    virtual void Open() = 0;
    virtual void Exchange(CDataExchange& dx) = 0;

    bool ReadBack();
    void Refresh();
    // OfferHelp - F1 on the page opens the help file at its contents.
    void OfferHelp();

    // The configuration file's keys. A key of the table (core/Settings.h)
    // that the file lacks reads as the engine's default, whatever `fallback`
    // says; `fallback` serves keys outside the table. A write that fails is kept
    // (WriteFailure) for the sheet, which then stays open with the reason.
    std::string ReadText(std::string_view section, std::string_view key,
                         std::string_view fallback = {}) const;
    int ReadNumber(std::string_view section, std::string_view key, int fallback) const;
    void WriteText(std::string_view section, std::string_view key, std::string_view value) const;
    void WriteNumber(std::string_view section, std::string_view key, int value) const;
    // NoteStoreFailed - for Store: what the page holds was not saved, and the
    // operator has been told why.
    void NoteStoreFailed() { storeFailed_ = true; }

    CLorrowDlg& engine_;

private:
    QString caption_;
    bool shown_ = false;
    mutable std::string writeFailure_;
    bool storeFailed_ = false;
};

// ExchangeText - a text field whose bytes survive a round trip through the
// control: when the operator left the control's text as it was shown, the
// field keeps its bytes (a text that is not UTF-8 would otherwise come back
// changed).
void ExchangeText(CDataExchange& dx, QLineEdit* edit, std::string& value);
// ExchangeSetting - ExchangeText of a Lorrow.ini key's text: a text the
// operator changed must pass the key's rules (a server name not empty, at
// most 1000 bytes, a password Lorrow.ini can keep); one left as shown is kept
// as it is, so a page of a new folder, with its empty servers, can be left.
void ExchangeSetting(CDataExchange& dx, QLineEdit* edit, std::string& value, const CSettingKey& key);

}  // namespace lorrow::ui
