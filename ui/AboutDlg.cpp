/*
 * Builds the whole box in its constructor: the icon beside both lines of text, OK to their right.
 * Each widget has the dialog as parent and is deleted with it.
 */
#include "ui/AboutDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/ProgramIcon.h"

namespace lorrow::ui {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("about");
    setWindowTitle("About Lorrow");
    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon().pixmap(32, 32));
    auto* name = new QLabel("Lorrow", this);
    auto* version = new QLabel(kVersionLine, this);
    version->setObjectName("version");
    auto* ok = new QPushButton("OK", this);
    // Return presses OK, which closes the box through accept().
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(name, 0, 1);
    layout->addWidget(version, 1, 1);
    layout->addWidget(ok, 0, 2, Qt::AlignTop);
}

}  // namespace lorrow::ui
