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

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QWidget;

namespace lorrow::ui {

inline constexpr const char* kNotAnInteger = "Please enter an integer.";
inline constexpr const char* kNotAPositiveInteger = "Please enter a positive integer.";
inline constexpr const char* kIntegerOutOfRange = "Please enter an integer between %1 and %2.";

// ParseInteger - a whole number: blanks and tabs before it, an optional minus
// sign (only where `allowNegative`), decimal digits and nothing after them,
// within the 32-bit signed range. Nothing else parses.
std::optional<int> ParseInteger(std::string_view text, bool allowNegative = true);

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
    void Text(QLineEdit* edit, std::string& value);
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

// RangeMessage - the range message with its two numbers.
std::string RangeMessage(int minimum, int maximum);

}  // namespace lorrow::ui
