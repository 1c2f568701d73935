// CAboutDlg - the About box: the program icon, its name and version line, OK.
#pragma once

#include <QDialog>

namespace lorrow::ui {

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kVersionLine = "Version 2.0a     January 1, 1997  Build";

    explicit CAboutDlg(QWidget* parent);
};

}  // namespace lorrow::ui
