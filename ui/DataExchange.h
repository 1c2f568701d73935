// DataExchange - moves a window's fields into its controls (refresh) and back
// (read-back) with validation, the same way for every window.
//
// A window writes one exchange function that names each field with its
// control, in order, and runs it in either direction:
//
//     void CMyPage::Exchange(CDataExchange& dx) {
//         dx.Int(portEdit_, settings.port, 10, 700);
//         dx.Text(nameEdit_, settings.name);
//         dx.Flag(loggingBox_, settings.logging);
//     }
//     bool ok = RunExchange(CDataExchange::Direction::ReadBack,
//                           [&](CDataExchange& dx) { Exchange(dx); });
//
// Read-back rules: the fields are read in order and the read-back stops at the
// first field that fails; the fields before it have been taken and the ones
// after it keep their values. A number that fails its range test has been
// taken nonetheless (the test follows the taking); a text that is not a
// number has not. The failing control gets the focus with its text selected,
// and the message shows (exclamation icon, through ShowMessageBox):
//   not a whole number         "Please enter an integer."
//   unsigned field: not a whole number or negative
//                              "Please enter a positive integer."
//   outside the range          "Please enter an integer between %1 and %2."
// A refresh never fails.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SettingValue.h"

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QWidget;

namespace lorrow::ui {

// The rules and messages live with the key table (core/SettingValue.h), so
// that every front end checks a typed number the same way.
using lorrow::kIntegerOutOfRange;
using lorrow::kNotAnInteger;
using lorrow::kNotAPositiveInteger;
using lorrow::ParseInteger;
using lorrow::RangeMessage;

class CDataExchange {
public:
    enum class Direction { Refresh, ReadBack };

    explicit CDataExchange(Direction direction) : direction_(direction) {}

    bool IsReadBack() const { return direction_ == Direction::ReadBack; }
    // True once a field failed its read-back; every later call does nothing.
    bool Failed() const { return failedControl_ != nullptr; }
    QWidget* FailedControl() const { return failedControl_; }

    void Int(QLineEdit* edit, int& value);
    void Int(QLineEdit* edit, int& value, int minimum, int maximum);
    // A field that holds no negative numbers.
    void Unsigned(QLineEdit* edit, int& value);
    void Unsigned(QLineEdit* edit, int& value, int minimum, int maximum);
    // A number field of a Lorrow.ini key, with the key's sign rule and range.
    void Setting(QLineEdit* edit, int& value, const CSettingKey& key);
    // A text field of a Lorrow.ini key, with the key's rules
    // (CheckSettingValue): the text is tested, and taken only when it
    // passes; a refusal names the key.
    void Setting(QLineEdit* edit, std::string& value, const CSettingKey& key);
    void Text(QLineEdit* edit, std::string& value);
    // A text field of a Lorrow.ini key, checked by the key's rule
    // (CheckSettingValue); a text that fails is not taken.
    void TextSetting(QLineEdit* edit, std::string& value, const CSettingKey& key);
    // A flag: 1 checked, 0 not (a refresh checks the box for any value but 0).
    void Flag(QCheckBox* box, int& value);
    // A group of radio buttons for the values 0, 1, 2...: a refresh checks
    // the button of `value` (none when out of range); a read-back takes the
    // index of the checked button, or -1 when none is checked.
    void Radio(const std::vector<QAbstractButton*>& group, int& value);

private:
    void Number(QLineEdit* edit, int& value, bool allowNegative,
                const std::optional<std::pair<int, int>>& range);
    void Fail(QWidget* control, const std::string& message);

    Direction direction_;
    QWidget* failedControl_ = nullptr;
};

// RunExchange - runs `exchange` in `direction`; false when a read-back failed
// (the operator has been told).
bool RunExchange(CDataExchange::Direction direction, const std::function<void(CDataExchange&)>& exchange);

}  // namespace lorrow::ui
