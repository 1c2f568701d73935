// CSettingsFixture - an engine over a fresh working folder, with message
// boxes recorded, file choosers and modal dialogs answered by the test, and
// a phone book the test writes.
#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QWidget>
#include <memory>
#include <string>

#include "engine/Dialup.h"
#include "engine/LorrowDlg.h"
#include "platform/Profile.h"
#include "tests/support/FakeOperatorUi.h"
#include "tests/support/TempFolder.h"
#include "ui/MessageBoxes.h"
#include "ui/settings/FileChooser.h"
#include "ui/settings/ModalRunner.h"
#include "ui/settings/PropertySheet.h"

namespace lorrow::test {

inline std::string& PhoneBook() {
    static std::string text;
    return text;
}

// Stands in for the dial-up library's listing: the phone book, or "-1" when
// it does not fit, as the library answers.
inline int& PhoneBookAsked() {
    static int count = 0;
    return count;
}

inline void FakeDialupList(char* buffer, int size) {
    ++PhoneBookAsked();
    const std::string& text = PhoneBook();
    std::string answer = static_cast<int>(text.size()) < size ? text : std::string("-1");
    std::copy(answer.begin(), answer.end(), buffer);
    buffer[answer.size()] = '\0';
}

class CSettingsFixture : public ::testing::Test {
protected:
    CSettingsFixture() {
        PhoneBook().clear();
        PhoneBookAsked() = 0;
    }
    ~CSettingsFixture() override {
        ui::SetFileChooserHook({});
        ui::SetModalHook({});
    }

    std::unique_ptr<ui::CLRWPropertySheet> OpenSheet() {
        return std::make_unique<ui::CLRWPropertySheet>(engine, &FakeDialupList);
    }

    // The stored value, or "<absent>".
    std::string Key(std::string_view section, std::string_view key) const {
        return ProfileReadString(folder.Ini(), section, key, "<absent>");
    }
    void Set(std::string_view section, std::string_view key, std::string_view value) const {
        ProfileWriteString(folder.Ini(), section, key, value);
    }

    template <typename T>
    static T* Control(QWidget& page, const char* name) {
        T* control = page.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    static void Type(QWidget& page, const char* name, const char* text) {
        Control<QLineEdit>(page, name)->setText(QString::fromUtf8(text));
    }
    static std::string Shown(QWidget& page, const char* name) {
        return Control<QLineEdit>(page, name)->text().toStdString();
    }

    CTempWorkingFolder folder;
    CFakeOperatorUi operatorUi;
    CNoDialup dialup;
    CLorrowDlg engine{folder.Ini(), operatorUi, dialup};
    ui::CMessageBoxRecorder boxes;
};

}  // namespace lorrow::test
