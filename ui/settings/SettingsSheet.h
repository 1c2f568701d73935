// ShowSettingsSheet - opens the modal settings sheet (Setup, Preferences,
// List Maintenance, Digest Maintenance, Dialup Networking) over `parent` and
// returns when the operator closes it with OK or Cancel. Each page reads its
// keys from the engine's Lorrow.ini when first shown; OK writes every shown
// page in page order, Cancel writes nothing. Member changes made on the
// maintenance pages act on the engine's lists at once and are not undone by
// Cancel. The caller recounts the members afterwards.
#pragma once

class QWidget;

namespace lorrow {

class CLorrowDlg;

void ShowSettingsSheet(QWidget* parent, CLorrowDlg& engine);

}  // namespace lorrow
