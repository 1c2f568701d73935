// CDialingWindow - the modal "Dialing..." window that runs one dial.
//
// Open starts the dial (an error box and false when it cannot start); exec
// then tracks the service's notifications, which arrive as CDialEvents, in
// the state line until the dial connects (result 1), fails or is cancelled
// (result 0). The handle lives in the library state: it stays set only
// after a connection.
#pragma once

#include <QDialog>

#include "RasService.h"

class QLabel;
class QPushButton;

namespace qkdial {

class CDialingWindow : public QDialog {
    Q_OBJECT
public:
    explicit CDialingWindow(QWidget* owner);
    ~CDialingWindow() override;

    // Captions the window, starts the dial and places the window over its
    // owner. False (after an error box, window closed with 0) when the dial
    // could not be started.
    bool Open();

    // Cancel (id 2): hangs up the stored handle, clears it, closes with 0.
    void reject() override;

protected:
    bool event(QEvent* event) override;

private slots:
    void OnCancel();

private:
    void OnDialEvent(std::uint32_t state, std::uint32_t error);
    void PlaceOverOwner();

    QLabel* stateText;
    QPushButton* cancelButton;
};

}  // namespace qkdial
