// Every page of the sheet read through the accessibility tree, as a screen
// reader reads it.
#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMap>
#include <QTest>

#include "tests/settings/SettingsFixture.h"
#include "ui/AccessibleNames.h"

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

// Whether `a` comes before `b` in reading order: in the same row (the middle
// of one within the other's height, as widgets of one grid row stand
// whatever their heights) and left of it, or else above it.
bool ReadBefore(const QRect& a, const QRect& b) {
    auto within = [](const QRect& r, const QRect& band) {
        int middle = r.center().y();
        return middle >= band.top() && middle <= band.bottom();
    };
    if (within(a, b) || within(b, a)) {
        return a.left() < b.left();
    }
    return a.top() < b.top();
}

// Every page, shown: Tab walks its visible fields and buttons top to bottom,
// each row left to right; every label that names a field has a mnemonic, and
// no two mnemonics of a page (OK and Cancel around it included) are the same.
TEST_F(AccessibilityTest, TabFollowsTheLayoutAndMnemonicsDoNotClashOnEveryPage) {
    auto sheet = OpenSheet();
    sheet->show();
    QStringList faults;
    QString sheetKeys;
    for (QAbstractButton* button : sheet->findChild<QDialogButtonBox*>()->buttons()) {
        sheetKeys += ui::MnemonicOf(button->text());
    }
    for (int index = 0; index < sheet->PageCount(); ++index) {
        ASSERT_TRUE(sheet->SelectPage(index));
        QWidget& page = sheet->Page(index);
        const QString name = sheet->Page(index).Caption();
        // The focus chain from the page's first stop, as Tab takes it.
        auto stops = [&page](QWidget* widget) {
            return page.isAncestorOf(widget) && widget->isVisible() &&
                   (widget->focusPolicy() & Qt::TabFocus) && widget->focusProxy() == nullptr;
        };
        QList<QWidget*> chain;
        QWidget* start = sheet.get();
        for (QWidget* at = start->nextInFocusChain(); at != start; at = at->nextInFocusChain()) {
            if (stops(at) && !chain.contains(at)) {
                chain << at;
            }
        }
        ASSERT_FALSE(chain.isEmpty()) << name.toStdString();
        for (int i = 0; i + 1 < chain.size(); ++i) {
            QRect here(chain[i]->mapTo(&page, QPoint(0, 0)), chain[i]->size());
            QRect next(chain[i + 1]->mapTo(&page, QPoint(0, 0)), chain[i + 1]->size());
            if (ReadBefore(next, here)) {
                faults << name + ": Tab goes from " + chain[i]->objectName() + " back to " +
                              chain[i + 1]->objectName();
            }
        }
        QMap<QChar, QString> keys;
        for (QChar key : sheetKeys) {
            keys[key] = QStringLiteral("the sheet's buttons");
        }
        for (QWidget* widget : page.findChildren<QWidget*>()) {
            if (!widget->isVisible()) {
                continue;
            }
            QString text;
            auto* label = qobject_cast<QLabel*>(widget);
            if (label != nullptr) {
                text = label->text();
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                text = button->text();
            } else {
                continue;
            }
            QChar key = ui::MnemonicOf(text);
            if (key.isNull()) {
                if (label != nullptr && label->buddy() != nullptr) {
                    faults << name + ": the label \"" + text + "\" has no mnemonic";
                }
                continue;
            }
            if (keys.contains(key)) {
                faults << name + ": Alt+" + key + " is both \"" + keys[key] + "\" and \"" + text + "\"";
            }
            keys[key] = text;
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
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
