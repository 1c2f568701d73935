/*
 * Moves values between a window's controls and its variables, in either direction, with the same
 * list of calls. RunExchange makes the exchange object for one direction and hands it to the
 * caller's function, which calls one method per control. Each method either shows the value or
 * reads it back and checks it. After the first failure the remaining calls do nothing, so the user
 * sees one message and later variables keep their values.
 */
#include "ui/DataExchange.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QString>

#include "ui/MessageBoxes.h"
#include "ui/Text.h"

namespace lorrow::ui {

void CDataExchange::Fail(QWidget* control, const std::string& message) {
    failedControl_ = control;
    control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        // Selected text is replaced by the next typing, so the refused entry need not be deleted
        // first.
        edit->selectAll();
    }
    ShowMessageBox(control->window(), message, MessageIcon::Exclamation);
}

// ShowText - puts `text` in the field unless it shows it already: a cycle
// refreshes the window after every message it files, and laying out a
// field's text again costs more than the filing.
static void ShowText(QLineEdit* edit, const QString& text) {
    if (edit->text() != text) {
        edit->setText(text);
    }
}

// Does the work for Int, Unsigned and the numeric Setting. Text that does not parse leaves `value`
// as it was. Both ends of the range are allowed: with 1 to 60, 1 and 60 pass while 0 and 61 are
// refused. No range means that only the parsing can fail.
void CDataExchange::Number(QLineEdit* edit, int& value, bool allowNegative,
                           const std::optional<std::pair<int, int>>& range) {
    if (Failed()) {
        return;
    }
    if (!IsReadBack()) {
        ShowText(edit, QString::number(value));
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

void CDataExchange::Setting(QLineEdit* edit, int& value, const CSettingKey& key) {
    std::optional<std::pair<int, int>> range;
    // Without a range the key's minimum and maximum are not looked at.
    if (key.HasRange()) {
        range = std::make_pair(key.minimum, key.maximum);
    }
    Number(edit, value, key.allowNegative, range);
}

void CDataExchange::Setting(QLineEdit* edit, std::string& value, const CSettingKey& key) {
    // Text repeats the test for a failure, so after one this call neither shows nor reads
    // anything.
    if (!IsReadBack() || Failed()) {
        Text(edit, value);
        return;
    }
    // Tested before it is taken: a refused text is not the field's, so it
    // is tested again however often the page is left.
    std::string typed = FromQt(edit->text());
    std::string problem = CheckSettingValue(key, typed);
    if (!problem.empty()) {
        Fail(edit, std::string(key.name) + ": " + problem);
        return;
    }
    value = std::move(typed);
}

void CDataExchange::Text(QLineEdit* edit, std::string& value) {
    if (Failed()) {
        return;
    }
    if (IsReadBack()) {
        value = FromQt(edit->text());
    } else {
        ShowText(edit, ToQt(value));
    }
}

// Checks like the text form of Setting, but its message leaves out the key's name.
void CDataExchange::TextSetting(QLineEdit* edit, std::string& value, const CSettingKey& key) {
    if (Failed()) {
        return;
    }
    if (!IsReadBack()) {
        edit->setText(ToQt(value));
        return;
    }
    std::string typed = FromQt(edit->text());
    std::string problem = CheckSettingValue(key, typed);
    if (!problem.empty()) {
        Fail(edit, problem);
        return;
    }
    value = typed;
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

// `value` is the position of the checked button in `group`, counted from 0, or -1 when none is
// checked. Showing 1 in a group of three checks the second button and unchecks the others; showing
// -1 clears them all.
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

// The exchange object lives only for this call, so `exchange` must not keep the reference.
bool RunExchange(CDataExchange::Direction direction, const std::function<void(CDataExchange&)>& exchange) {
    CDataExchange dx(direction);
    exchange(dx);
    return !dx.Failed();
}

}  // namespace lorrow::ui
