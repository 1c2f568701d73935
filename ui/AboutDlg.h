// CAboutDlg - the About box: the program icon, its name and version line, OK.
#pragma once

#include <QDialog>

#include "LorrowVersion.h"

namespace lorrow::ui {

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kVersionLine = "Version " LORROW_VERSION;

    explicit CAboutDlg(QWidget* parent);
};

}  // namespace lorrow::ui
