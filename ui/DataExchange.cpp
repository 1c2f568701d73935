#include "ui/DataExchange.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QString>
#include <climits>

#include "ui/MessageBoxes.h"
#include "ui/Text.h"

namespace lorrow::ui {

namespace {
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
}  // namespace

std::optional<int> ParseInteger(std::string_view text, bool allowNegative) {
    size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && text[at] == '-') {
        if (!allowNegative) {
            return std::nullopt;
        }
        negative = true;
        ++at;
    }
    long long magnitude = 0;
    size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
        magnitude = magnitude * 10 + (text[at] - '0');
        if (magnitude > static_cast<long long>(INT_MAX) + 1) {
            return std::nullopt;  // beyond any 32-bit value; stop before overflow
        }
    }
    if (digits == 0 || at != text.size()) {
        return std::nullopt;
    }
    long long value = negative ? -magnitude : magnitude;
    if (value > INT_MAX || value < INT_MIN) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::string RangeMessage(int minimum, int maximum) {
    return QString::fromLatin1(kIntegerOutOfRange).arg(minimum).arg(maximum).toStdString();
}

void CDataExchange::Fail(QWidget* control, const std::string& message) {
    failedControl_ = control;
    control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->selectAll();
    }
    ShowMessageBox(control->window(), message, MessageIcon::Exclamation);
}

void CDataExchange::Number(QLineEdit* edit, int& value, bool allowNegative,
                           const std::optional<std::pair<int, int>>& range) {
    if (Failed()) {
        return;
    }
    if (!IsReadBack()) {
        edit->setText(QString::number(value));
        return;
    }
    std::optional<int> parsed = ParseInteger(FromQt(edit->text()), allowNegative);
    if (!parsed) {
        Fail(edit, allowNegative ? kNotAnInteger : kNotAPositiveInteger);
        return;
    }
    value = *parsed;
    if (range && (value < range->first || value > range->second)) {
        Fail(edit, RangeMessage(range->first, range->second));
    }
}

void CDataExchange::Int(QLineEdit* edit, int& value) {
    Number(edit, value, true, std::nullopt);
}

void CDataExchange::Int(QLineEdit* edit, int& value, int minimum, int maximum) {
    Number(edit, value, true, std::make_pair(minimum, maximum));
}

void CDataExchange::Unsigned(QLineEdit* edit, int& value) {
    Number(edit, value, false, std::nullopt);
}

void CDataExchange::Unsigned(QLineEdit* edit, int& value, int minimum, int maximum) {
    Number(edit, value, false, std::make_pair(minimum, maximum));
}

void CDataExchange::Text(QLineEdit* edit, std::string& value) {
    if (Failed()) {
        return;
    }
    if (IsReadBack()) {
        value = FromQt(edit->text());
    } else {
        edit->setText(ToQt(value));
    }
}

void CDataExchange::Flag(QCheckBox* box, int& value) {
    if (Failed()) {
        return;
    }
    if (IsReadBack()) {
        value = box->isChecked() ? 1 : 0;
    } else {
        box->setChecked(value != 0);
    }
}

void CDataExchange::Radio(const std::vector<QAbstractButton*>& group, int& value) {
    if (Failed()) {
        return;
    }
    if (IsReadBack()) {
        value = -1;
        for (size_t i = 0; i < group.size(); ++i) {
            if (group[i]->isChecked()) {
                value = static_cast<int>(i);
                break;
            }
        }
        return;
    }
    for (size_t i = 0; i < group.size(); ++i) {
        // Unchecking needs the group's exclusivity off for a moment.
        bool exclusive = group[i]->autoExclusive();
        group[i]->setAutoExclusive(false);
        group[i]->setChecked(static_cast<int>(i) == value);
        group[i]->setAutoExclusive(exclusive);
    }
}

bool RunExchange(CDataExchange::Direction direction, const std::function<void(CDataExchange&)>& exchange) {
    CDataExchange dx(direction);
    exchange(dx);
    return !dx.Failed();
}

}  // namespace lorrow::ui
