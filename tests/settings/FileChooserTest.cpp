// The real file chooser: its filter shows the given text and lets every file
// through, names without a dot included; an export chooser says Save.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTimer>

#include "tests/support/TempFolder.h"
#include "ui/settings/FileChooser.h"

namespace lorrow::test {
namespace {

// An open and a save chooser: each shows the filter as given, lets every
// name through, and its button says what it does.
TEST(FileChooserTest, ShowsTheFilterMatchesNamesWithoutADotAndNamesItsButton) {
    struct Case {
        bool save;
        QFileDialog::AcceptMode wantedMode;
        QString wantedButton;
    };
    const Case cases[] = {
        {false, QFileDialog::AcceptOpen, QStringLiteral("Open")},
        {true, QFileDialog::AcceptSave, QStringLiteral("Save")},
    };
    CTempWorkingFolder folder;
    std::string readme = (folder.Path() / "README").string();
    WriteFile(readme, "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.save ? "save" : "open");
        QString shownFilter;
        QStringList patterns;
        QString title;
        QString button;
        QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            // Looked up among the windows: on a busy machine the dialog can be
            // up before it is the active modal widget.
            QFileDialog* dialog = nullptr;
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* shown = qobject_cast<QFileDialog*>(window);
                    shown != nullptr && shown->isVisible()) {
                    dialog = shown;
                }
            }
            if (dialog == nullptr) {
                return;
            }
            // Typed and accepted at every tick until it closes: on a busy
            // machine the dialog may still be reading its folder at the first
            // tick, which then empties the name field, and selectFile leaves a
            // field that has the focus alone.
            if (!title.isEmpty()) {
                const QString wanted = QString::fromStdString(readme);
                if (dialog->selectedFiles() != QStringList{wanted}) {
                    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                        name->setText(wanted);
                    }
                    return;  // accepted once the dialog has taken it
                }
                QMetaObject::invokeMethod(dialog, "accept");
                return;
            }
            title = dialog->windowTitle();
            mode = dialog->acceptMode();
            if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
                shownFilter = types->currentText();
            }
            if (auto* model = dialog->findChild<QFileSystemModel*>()) {
                patterns = model->nameFilters();
            }
            if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
                for (QAbstractButton* b : buttons->buttons()) {
                    if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) {
                        button = b->text().remove('&');
                    }
                }
            }
            dialog->selectFile(QString::fromStdString(readme));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        driver.start(10);
        std::optional<std::string> chosen =
            ui::ChooseFile(nullptr, ui::CFileChoice{"Select List Welcome file", "All files (*)", c.save});
        driver.stop();
        EXPECT_EQ(title, QStringLiteral("Select List Welcome file"));
        EXPECT_EQ(mode, c.wantedMode);
        EXPECT_EQ(button, c.wantedButton);
        EXPECT_EQ(shownFilter, QStringLiteral("All files (*)"));
        EXPECT_EQ(patterns, QStringList{QStringLiteral("*")});
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(*chosen, readme);
        EXPECT_EQ(std::filesystem::current_path(), folder.Path());
    }
}

}  // namespace
}  // namespace lorrow::test
