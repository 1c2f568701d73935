// CHelpWindow - the program's help file in a window of its own.
//
// One help window per main window: asking for help again brings it to the
// front at the contents. It closes with the main window.
#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;

namespace lorrow::ui {

class CHelpWindow : public QDialog {
    Q_OBJECT

public:
    explicit CHelpWindow(QWidget* owner);

    // ShowContents - opens (or raises) the help window of `owner` at the
    // contents of the help file.
    static CHelpWindow* ShowContents(QWidget* owner);

    // HelpFile - the help file: installed beside the program
    // (../share/doc/lorrow/lorrow-help.html), else the one in the source
    // tree; empty when neither is there.
    static QString HelpFile();

    QTextBrowser* Browser() const { return browser_; }

private:
    QTextBrowser* browser_;
};

}  // namespace lorrow::ui
