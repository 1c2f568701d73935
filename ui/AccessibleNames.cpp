#include "ui/AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

namespace lorrow::ui {

namespace {

bool IsField(QWidget* widget) {
    return qobject_cast<QLineEdit*>(widget) != nullptr || qobject_cast<QComboBox*>(widget) != nullptr ||
           qobject_cast<QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<QPlainTextEdit*>(widget) != nullptr;
}

QString Spoken(QString text) {
    // "&User ID:" is read "User ID".
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':'))) {
        text.chop(1);
    }
    return text.trimmed();
}

void NameRow(QGridLayout* grid, int index) {
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    QWidget* field = grid->itemAt(index)->widget();
    if (field == nullptr || !IsField(field) || !field->accessibleName().isEmpty()) {
        return;
    }
    for (int left = column - 1; left >= 0; --left) {
        QLayoutItem* item = grid->itemAtPosition(row, left);
        QWidget* beside = item != nullptr ? item->widget() : nullptr;
        if (beside == nullptr || beside == field) {
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(beside)) {
            if (label->buddy() == nullptr) {
                label->setBuddy(field);
            }
            field->setAccessibleName(Spoken(label->text()));
            return;
        }
        if (auto* button = qobject_cast<QAbstractButton*>(beside)) {
            field->setAccessibleName(Spoken(button->text()));
            return;
        }
        if (IsField(beside)) {
            return;  // another field's text is not this one's
        }
    }
}

}  // namespace

void NameFieldsByTheirLabels(QWidget* window) {
    QList<QGridLayout*> grids = window->findChildren<QGridLayout*>();
    if (auto* own = qobject_cast<QGridLayout*>(window->layout())) {
        grids.prepend(own);
    }
    for (QGridLayout* grid : grids) {
        for (int i = 0; i < grid->count(); ++i) {
            NameRow(grid, i);
        }
    }
    // A field a label already names (its buddy) is read by that label.
    for (QLabel* label : window->findChildren<QLabel*>()) {
        QWidget* buddy = label->buddy();
        if (buddy != nullptr && buddy->accessibleName().isEmpty()) {
            buddy->setAccessibleName(Spoken(label->text()));
        }
    }
}

}  // namespace lorrow::ui
