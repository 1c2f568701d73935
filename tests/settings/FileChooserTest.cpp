// The real file chooser: its filter shows the given text and lets every file
// through, names without a dot included.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTimer>

#include "tests/support/TempFolder.h"
#include "ui/settings/FileChooser.h"

namespace lorrow::test {
namespace {

TEST(FileChooserTest, ShowsTheFilterTextAndMatchesNamesWithoutADot) {
    CTempWorkingFolder folder;
    std::string readme = (folder.Path() / "README").string();
    WriteFile(readme, "x");
    QString shownFilter;
    QStringList patterns;
    QString title;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        driver.stop();
        title = dialog->windowTitle();
        if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
            shownFilter = types->currentText();
        }
        if (auto* model = dialog->findChild<QFileSystemModel*>()) {
            patterns = model->nameFilters();
        }
        dialog->selectFile(QString::fromStdString(readme));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    driver.start(10);
    std::optional<std::string> chosen =
        ui::ChooseFile(nullptr, ui::CFileChoice{"Select List Welcome file", "Any File (*.*)"});
    EXPECT_EQ(title, QStringLiteral("Select List Welcome file"));
    EXPECT_EQ(shownFilter, QStringLiteral("Any File (*.*)"));
    EXPECT_EQ(patterns, QStringList{QStringLiteral("*")});
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, readme);
    EXPECT_EQ(std::filesystem::current_path(), folder.Path());
}

}  // namespace
}  // namespace lorrow::test
