/*
 * Works out field names, tab order and mnemonics from a page's layouts and the texts on its
 * widgets. Naming goes through the grids and gives a field the text found to its left, making that
 * label its buddy. Tab order and mnemonics both start from one recursive walk of the layouts in
 * reading order. Where labels get their buddies by naming, it has to run before GiveMnemonics,
 * which passes over a label that has none.
 */
#include "ui/AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <algorithm>
#include <map>
#include <vector>

namespace lorrow::ui {

namespace {

// These kinds receive a name and also end a neighbour's search for one, so a kind added here
// changes both.
bool IsField(QWidget* widget) {
    return qobject_cast<QLineEdit*>(widget) != nullptr || qobject_cast<QComboBox*>(widget) != nullptr ||
           qobject_cast<QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<QPlainTextEdit*>(widget) != nullptr;
}

// Trims before and after the colon goes: "Name : " becomes "Name :", then "Name ", then "Name".
QString Spoken(QString text) {
    // "&User ID:" is read "User ID".
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':'))) {
        text.chop(1);
    }
    return text.trimmed();
}

// Searches leftwards from the field, so the nearest text wins. Empty cells, nested layouts and
// widgets of other kinds are passed over, and a field that has a name keeps it.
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
            // A label that already has a buddy keeps it, and its mnemonic still leads there; this
            // field takes only the name.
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

// Sorts the items first, because a layout holds them in the order they were added. A container
// comes out just ahead of its contents; a spacer is neither widget nor layout and is dropped.
void CollectInOrder(QLayout* layout, QList<QWidget*>& out) {
    struct Placed {
        int row;
        int column;
        QLayoutItem* item;
    };
    std::vector<Placed> placed;
    auto* grid = qobject_cast<QGridLayout*>(layout);
    auto* box = qobject_cast<QBoxLayout*>(layout);
    bool reversed = box != nullptr && (box->direction() == QBoxLayout::RightToLeft ||
                                       box->direction() == QBoxLayout::BottomToTop);
    for (int i = 0; i < layout->count(); ++i) {
        // A reversed box shows its last item first: of three items, 0, 1 and 2 get the rows 2, 1
        // and 0. For a grid both numbers are replaced below.
        int row = reversed ? layout->count() - 1 - i : i;
        int column = 0;
        if (grid != nullptr) {
            int rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
        }
        placed.push_back(Placed{row, column, layout->itemAt(i)});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    for (const Placed& p : placed) {
        if (QWidget* widget = p.item->widget()) {
            out << widget;
            if (widget->layout() != nullptr) {
                CollectInOrder(widget->layout(), out);
            }
        } else if (QLayout* inner = p.item->layout()) {
            CollectInOrder(inner, out);
        }
    }
}

// The text of a label or a button; `takes` says whether a mnemonic belongs
// in it (a label takes one only when it names a field).
QString TextOf(QWidget* widget, bool* takes) {
    *takes = false;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        *takes = label->buddy() != nullptr;
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        *takes = !button->text().isEmpty();
        return button->text();
    }
    return QString();
}

void SetTextOf(QWidget* widget, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
    }
}

// The places in `text` a mnemonic may go, the initials of its words first,
// then its other letters and digits; one place per character.
std::vector<int> MnemonicPlaces(const QString& text) {
    // For "User ID" the first pass gives 0 and 5 (U, I), the second 1, 2, 3 and 6 (s, e, r, D).
    std::vector<int> places;
    QString seen;
    for (bool initials : {true, false}) {
        for (int i = 0; i < text.size(); ++i) {
            bool initial = i == 0 || !text[i - 1].isLetterOrNumber();
            QChar key = text[i].toLower();
            if (text[i].isLetterOrNumber() && initial == initials && !seen.contains(key)) {
                seen += key;
                places.push_back(i);
            }
        }
    }
    return places;
}

// Gives texts[i] a place (an index into its text, -1 for none) such that no
// two share a character and none uses one of `used`, as many as can be: an
// augmenting-path matching, each text trying its preferred places first.
class CMnemonicMatch {
public:
    CMnemonicMatch(const std::vector<QString>& texts, const QString& used) : texts_(texts), used_(used) {
        places_.resize(texts.size(), -1);
        for (size_t i = 0; i < texts.size(); ++i) {
            // Marks the texts already asked to move during this search. Without it, two texts that
            // want the same key would ask each other without end.
            std::vector<bool> visited(texts.size(), false);
            Assign(i, visited);
        }
    }
    int Place(size_t i) const { return places_[i]; }

private:
    // Finds a key for text i, moving other texts to another key if need be. With "Name" and
    // "Number", "Name" first takes n; "Number" then wants n, so "Name" is asked to move and takes
    // a, giving "N&ame" and "&Number". A failed search changes nothing, as Take runs only after a
    // success.
    bool Assign(size_t i, std::vector<bool>& visited) {
        for (int at : MnemonicPlaces(texts_[i])) {
            QChar key = texts_[i][at].toLower();
            if (used_.contains(key)) {
                continue;
            }
            auto holder = owner_.find(key);
            if (holder == owner_.end()) {
                Take(i, at, key);
                return true;
            }
            size_t other = holder->second;
            if (!visited[other]) {
                visited[other] = true;
                if (Assign(other, visited)) {
                    // The holder has its new key by now, so overwriting the entry for the old one
                    // leaves each key with one owner.
                    Take(i, at, key);
                    return true;
                }
            }
        }
        return false;
    }
    void Take(size_t i, int at, QChar key) {
        places_[i] = at;
        owner_[key] = i;
    }

    // Held by reference, so the vector must outlive the matcher; the used keys below are a copy.
    const std::vector<QString>& texts_;
    QString used_;
    std::vector<int> places_;
    std::map<QChar, size_t> owner_;
};

}  // namespace

QChar MnemonicOf(const QString& text) {
    // In "Save && E&xit" the pair is stepped over and the result is 'x'. A '&' at the very end has
    // nothing after it and does not count.
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) {
            continue;
        }
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;  // "&&" shows one '&'
            continue;
        }
        return text[i + 1].toLower();
    }
    return QChar();
}

QList<QWidget*> WidgetsInLayoutOrder(QWidget* page) {
    QList<QWidget*> order;
    if (page->layout() != nullptr) {
        CollectInOrder(page->layout(), order);
    }
    return order;
}

void OrderTabsByLayout(QWidget* page) {
    QWidget* previous = nullptr;
    for (QWidget* widget : WidgetsInLayoutOrder(page)) {
        if ((widget->focusPolicy() & Qt::TabFocus) == 0) {
            continue;
        }
        // Each call links one pair, so going from first to last joins all the pairs into one
        // chain.
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, widget);
        }
        previous = widget;
    }
}

void GiveMnemonics(QWidget* page, const QString& taken) {
    QString used;
    // Keys are compared in lower case throughout, so `taken` may come in either case.
    for (QChar c : taken) {
        used += c.toLower();
    }
    const QList<QWidget*> order = WidgetsInLayoutOrder(page);
    // The labels first: a field is reached through its label's key, a
    // button can also be pressed from the keyboard with Space.
    std::vector<QWidget*> labels, buttons;
    // Gathers every mnemonic already present before giving out new ones; otherwise an early widget
    // could get the key of a later one.
    for (QWidget* widget : order) {
        bool takes = false;
        QString text = TextOf(widget, &takes);
        QChar own = MnemonicOf(text);
        if (!own.isNull()) {
            used += own;
        } else if (takes) {
            (qobject_cast<QLabel*>(widget) != nullptr ? labels : buttons).push_back(widget);
        }
    }
    for (const std::vector<QWidget*>* group : {&labels, &buttons}) {
        std::vector<QString> texts;
        for (QWidget* widget : *group) {
            bool takes = false;
            texts.push_back(TextOf(widget, &takes));
        }
        CMnemonicMatch match(texts, used);
        for (size_t i = 0; i < group->size(); ++i) {
            int at = match.Place(i);
            if (at < 0) {
                continue;
            }
            const QString& text = texts[i];
            // The labels' new keys are added here so that the buttons' matcher, built in the next
            // round, avoids them.
            used += text[at].toLower();
            // A lone '&' of the text itself would read as a mnemonic.
            QString marked = QString(text.left(at)).replace(QLatin1Char('&'), QStringLiteral("&&")) +
                             QLatin1Char('&') +
                             QString(text.mid(at)).replace(QLatin1Char('&'), QStringLiteral("&&"));
            SetTextOf((*group)[i], marked);
        }
    }
}

void NameFieldsByTheirLabels(QWidget* window) {
    QList<QGridLayout*> grids = window->findChildren<QGridLayout*>();
    if (auto* own = qobject_cast<QGridLayout*>(window->layout())) {
        grids.prepend(own);
    }
    // NameRow leaves named fields alone, so a grid that is met twice keeps its names.
    for (QGridLayout* grid : grids) {
        for (int i = 0; i < grid->count(); ++i) {
            NameRow(grid, i);
        }
    }
    // A field a label already names (its buddy) is read by that label.
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // Runs after the grids, so it reaches only fields that got no name there, such as those in
        // box layouts.
        QWidget* buddy = label->buddy();
        if (buddy != nullptr && buddy->accessibleName().isEmpty()) {
            buddy->setAccessibleName(Spoken(label->text()));
        }
    }
}

}  // namespace lorrow::ui
