// NameFieldsByTheirLabels - gives every editable field of `window` that has
// no accessible name the name of the text beside it: the label to its left in
// its layout row (made the field's buddy, so that its mnemonic moves there
// and a screen reader reads it, for combo boxes too), else the check box
// that governs it. Run once a window has its layout; rows added later by a
// page are named the same way.
#pragma once

class QWidget;

namespace lorrow::ui {

void NameFieldsByTheirLabels(QWidget* window);

}  // namespace lorrow::ui
