// NameFieldsByTheirLabels - gives every editable field of `window` that has
// no accessible name the name of the text beside it: the label to its left in
// its layout row (made the field's buddy, so that its mnemonic moves there
// and a screen reader reads it, for combo boxes too), else the check box
// that governs it. Run once a window has its layout; rows added later by a
// page are named the same way.
#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace lorrow::ui {

void NameFieldsByTheirLabels(QWidget* window);

// OrderTabsByLayout - makes Tab visit the focusable widgets of `page` as its
// layout places them: a grid row by row, each row left to right, a box
// layout in its order, nested layouts and container widgets in place.
// Widgets made in another order (fields first, labels later) would else be
// visited in the order they were made.
void OrderTabsByLayout(QWidget* page);

// GiveMnemonics - every label that names a field (has a buddy) and every
// button of `page` that has no mnemonic yet gets one: the first letter of a
// word of its text that is still free on the page, else any free letter or
// digit of it. The mnemonics the page's widgets already have, and those in
// `taken` (the window's own buttons around the page), are kept free of
// clashes. A text with no free character is left without one.
void GiveMnemonics(QWidget* page, const QString& taken);

// MnemonicOf - the character after a single '&' in `text`, in lower case; a
// null character when it has none ("&&" is a plain '&').
QChar MnemonicOf(const QString& text);

// WidgetsInLayoutOrder - the widgets of `page`'s layout in its reading order
// (see OrderTabsByLayout).
QList<QWidget*> WidgetsInLayoutOrder(QWidget* page);

}  // namespace lorrow::ui
