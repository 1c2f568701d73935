// The list folder the desktop program starts on: a launcher's start in an
// empty home folder asks and writes nothing there; a folder holding a list,
// the folder named, the one used last; the recent folders; File > Open List
// Folder... handing the next folder to the program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <filesystem>

#include "tests/support/TempFolder.h"
#include "tests/ui/ModalHelper.h"
#include "ui/ListFolderChoice.h"
#include "ui/LorrowApp.h"
#include "ui/MainWindow.h"
#include "ui/MessageBoxes.h"

namespace lorrow::ui {
namespace {

namespace fs = std::filesystem;
using lorrow::test::CTempWorkingFolder;

// Everything a folder holds, names relative to it, sorted.
std::vector<std::string> Contents(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Answers the folder question with the button whose text starts with
// `button` and records the question's text.
void AnswerQuestion(const QString& button, QString* asked) {
    test::WhenModalOpens([button, asked](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        *asked = box->text();
        for (QAbstractButton* each : box->buttons()) {
            if (each->text().startsWith(button)) {
                each->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << button.toStdString();
        box->reject();
    });
}

class ListFolderChoiceTest : public ::testing::Test {
protected:
    // The empty home folder is the working folder, as for a launcher; the
    // user's configuration lives elsewhere.
    CTempWorkingFolder home;
    CTempWorkingFolder config;
    QByteArray savedHome = qgetenv("HOME");
    QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");

    void SetUp() override {
        qputenv("HOME", home.Path().c_str());
        qputenv("XDG_CONFIG_HOME", config.Path().c_str());
        fs::current_path(home.Path());
    }
    void TearDown() override {
        qputenv("HOME", savedHome);
        qputenv("XDG_CONFIG_HOME", savedConfig);
    }
    QString Home() const { return QString::fromStdString(home.Path().string()); }
    QString MakeFolder(const std::string& name, bool withList) {
        fs::path made = config.Path() / name;
        fs::create_directories(made);
        if (withList) {
            lorrow::test::WriteFile((made / "lorrow.INI").string(), "[Options]\r\nLogging=1\r\n");
        }
        return QString::fromStdString(made.string());
    }
};

TEST_F(ListFolderChoiceTest, LauncherStartInAnEmptyHomeAsksAndWritesNothingThere) {
    QString asked;
    AnswerQuestion("Cancel", &asked);
    EXPECT_EQ(CLorrowApp().Run(QString()), 0);
    EXPECT_NE(asked.indexOf("Which folder should it use?"), -1) << asked.toStdString();
    EXPECT_EQ(Contents(home.Path()), std::vector<std::string>{}) << "declined: nothing written anywhere";
    EXPECT_EQ(Contents(config.Path()), std::vector<std::string>{});

    // Taking the offered folder makes it and remembers it, still writing
    // nothing into the home folder itself.
    AnswerQuestion("Use ", &asked);
    CListFolderChoice choice;
    QString offered = Home() + "/lorrow-list";
    EXPECT_EQ(choice.Choose(QString(), Home()), offered);
    EXPECT_EQ(Contents(home.Path()), std::vector<std::string>{"lorrow-list"});
    EXPECT_EQ(choice.Last(), offered);
    EXPECT_TRUE(fs::exists(config.Path() / "lorrow/Lorrow.conf"));
    // The next start takes the folder used last without asking.
    EXPECT_EQ(CListFolderChoice().Choose(QString(), Home()), offered);
}

TEST_F(ListFolderChoiceTest, FolderNamedOrHoldingAListIsTakenWithoutAQuestion) {
    CMessageBoxRecorder boxes;
    QString named = MakeFolder("named", false);
    QString list = MakeFolder("list", true);
    QString gone = MakeFolder("gone", false);
    struct Case {
        const char* name;
        QString last;  // remembered before the start
        QString argument;
        QString working;
        QString wanted;  // empty: no folder, with a box
    } const cases[] = {
        {"namedFolderWins", list, named, list, named},
        {"relativeNameMadeAbsolute", {}, "named", QString::fromStdString(config.Path().string()), named},
        {"workingFolderWithAList", named, {}, list, list},
        {"lastUsed", named, {}, Home(), named},
        {"namedFolderMissing", {}, named + "/absent", Home(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        CListFolderChoice choice(CListFolderChoice::DefaultConfigFile(), [](const QString&) {
            ADD_FAILURE() << "asked";
            return QString();
        });
        if (!c.last.isEmpty()) {
            ASSERT_TRUE(choice.Remember(c.last));
        }
        fs::current_path(c.working.toStdString());
        EXPECT_EQ(choice.Choose(c.argument, c.working), c.wanted);
        EXPECT_EQ(boxes.shown.size(), c.wanted.isEmpty() ? 1u : 0u);
    }
    // A folder used last that has gone since: asked again.
    CListFolderChoice choice(CListFolderChoice::DefaultConfigFile(), [&](const QString& offered) {
        EXPECT_EQ(offered, Home() + "/lorrow-list");
        return named;
    });
    ASSERT_TRUE(choice.Remember(gone));
    fs::remove(gone.toStdString());
    EXPECT_EQ(choice.Choose(QString(), Home()), named);
}

TEST_F(ListFolderChoiceTest, RecentFoldersNewestFirstWithoutRepeats) {
    CListFolderChoice choice;
    for (const char* folder : {"/a", "/b", "/c", "/b", "/d", "/e", "/f"}) {
        ASSERT_TRUE(choice.Remember(folder));
    }
    EXPECT_EQ(choice.Recent(), QStringList({"/f", "/e", "/d", "/b", "/c"}));
    EXPECT_EQ(choice.Last(), "/f");
    // Every start remembers its folder: the folder used last again leaves the
    // file as it is (a write replaces the file, so its inode tells).
    const fs::path file = CListFolderChoice::DefaultConfigFile().toStdString();
    auto inode = [&] {
        struct stat status {};
        return ::stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
    };
    const auto before = inode();
    ASSERT_NE(before, 0u);
    ASSERT_TRUE(choice.Remember("/f"));
    EXPECT_EQ(inode(), before);
    ASSERT_TRUE(choice.Remember("/e"));
    EXPECT_EQ(choice.Recent(), QStringList({"/e", "/f", "/d", "/b", "/c"}));
}

TEST_F(ListFolderChoiceTest, OpenListFolderClosesTheWindowForTheNextFolder) {
    QString current = MakeFolder("current", true);
    QString other = MakeFolder("other", true);
    fs::current_path(current.toStdString());
    CListFolderChoice choice;
    ASSERT_TRUE(choice.Remember(other));
    ASSERT_TRUE(choice.Remember(current));
    CNoDialup dialup;
    CMainWindow window((current + "/Lorrow.ini").toStdString(), dialup);
    window.SetFolderChoice(&choice);
    window.show();
    QMenu* recent = nullptr;
    for (QAction* action : window.MenuBar()->actions()[0]->menu()->actions()) {
        if (action->text() == "&Recent List Folders") {
            recent = action->menu();
        }
    }
    ASSERT_NE(recent, nullptr);
    emit recent->aboutToShow();
    ASSERT_EQ(recent->actions().size(), 1) << "the folder open now is not offered";
    EXPECT_EQ(recent->actions()[0]->text(), other);
    recent->actions()[0]->trigger();
    EXPECT_EQ(window.NextFolder(), other);
    EXPECT_FALSE(window.isVisible());
}

// Runs `action` on the first modal window open while `folder` is the working
// folder (the program's next window may take the place of the one before).
void WhenModalOpensIn(const QString& folder, std::function<void(QWidget*)> action) {
    test::WhenModalOpens([folder, action](QWidget* modal) {
        if (QDir::currentPath() != folder) {
            WhenModalOpensIn(folder, action);
        } else {
            action(modal);
        }
    });
}

TEST_F(ListFolderChoiceTest, TheProgramGoesOnInTheFolderOpened) {
    QString first = MakeFolder("first", true);
    QString second = MakeFolder("second", true);
    bool secondOpened = false;
    WhenModalOpensIn(first, [&](QWidget* modal) {
        auto* window = qobject_cast<CMainWindow*>(modal);
        ASSERT_NE(window, nullptr);
        WhenModalOpensIn(second, [&](QWidget* next) {
            secondOpened = qobject_cast<CMainWindow*>(next) != nullptr;
            if (auto* window = qobject_cast<CMainWindow*>(next)) {
                window->Quit();
            }
        });
        window->OpenListFolder(second);
    });
    EXPECT_EQ(CLorrowApp().Run(first), 0);
    EXPECT_TRUE(secondOpened) << "a window on the folder opened";
    EXPECT_EQ(CListFolderChoice().Recent(), QStringList({second, first}));
    EXPECT_TRUE(fs::exists(second.toStdString() + "/QKLog.txt"));
}

}  // namespace
}  // namespace lorrow::ui

namespace lorrow::ui {
namespace {

// Root writes anywhere, so the reason is shown here for a folder that is
// gone; a read-only folder gives "Permission denied" the same way.
TEST(FolderWriteProblemTest, TheSystemsReasonOrNothing) {
    lorrow::test::CTempWorkingFolder folder;
    QString path = QString::fromStdString(folder.Path().string());
    EXPECT_EQ(CLorrowApp::WriteProblem(path), "");
    EXPECT_EQ(CLorrowApp::WriteProblem(path + "/gone"), "No such file or directory");
    EXPECT_TRUE(QDir(path).entryList(QDir::Hidden | QDir::Files).filter("lorrow-write-test").isEmpty());
}

}  // namespace
}  // namespace lorrow::ui
