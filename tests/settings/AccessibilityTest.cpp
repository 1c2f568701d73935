// Every page of the sheet read through the accessibility tree, as a screen
// reader reads it.
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "tests/settings/SettingsFixture.h"

namespace lorrow::test {
namespace {

using AccessibilityTest = CSettingsFixture;

bool IsEditable(QAccessibleInterface* item) {
    QAccessible::Role role = item->role();
    bool field =
        role == QAccessible::EditableText || role == QAccessible::ComboBox || role == QAccessible::SpinBox;
    return field && !item->state().readOnly && !item->state().invisible;
}

// The editable fields under `item` that a screen reader could not name.
void Unnamed(QAccessibleInterface* item, const QString& page, QStringList& out) {
    if (item == nullptr) {
        return;
    }
    if (IsEditable(item)) {
        QWidget* widget = qobject_cast<QWidget*>(item->object());
        bool named = !item->text(QAccessible::Name).isEmpty();
        // A combo box is named by its entry whatever it was told; only a
        // label's buddy reaches the reader.
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            named = false;
            for (QLabel* label : combo->window()->findChildren<QLabel*>()) {
                named = named || label->buddy() == combo;
            }
        }
        if (!named) {
            out << page + "/" + (widget != nullptr ? widget->objectName() : QStringLiteral("?"));
        }
    }
    for (int i = 0; i < item->childCount(); ++i) {
        Unnamed(item->child(i), page, out);
    }
}

TEST_F(AccessibilityTest, EveryEditableFieldOfEveryPageHasAName) {
    auto sheet = OpenSheet();
    sheet->show();
    QStringList unnamed;
    for (int page = 0; page < sheet->PageCount(); ++page) {
        ASSERT_TRUE(sheet->SelectPage(page));
        Unnamed(QAccessible::queryAccessibleInterface(&sheet->Page(page)), sheet->Page(page).Caption(),
                unnamed);
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
}

TEST_F(AccessibilityTest, CtrlTabAndCtrlPageDownMoveBetweenThePages) {
    auto sheet = OpenSheet();
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    QTest::keyClick(sheet.get(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(sheet->CurrentPage(), 1);
    QTest::keyClick(sheet.get(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(sheet->CurrentPage(), 2);
    QTest::keyClick(sheet.get(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(sheet->CurrentPage(), 1);
}

}  // namespace
}  // namespace lorrow::test
