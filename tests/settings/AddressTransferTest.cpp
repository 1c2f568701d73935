// Address export and import.
#include "core/Settings.h"
#include "platform/Files.h"
#include "tests/settings/SettingsFixture.h"
#include "ui/settings/AddressTransfer.h"

namespace lorrow::test {
namespace {

class AddressTransferTest : public CSettingsFixture {
protected:
    void SetUp() override {
        for (const char* status : {kStatusActive, kStatusReceiveOnly, kStatusBanned}) {
            AddMember(engine.Lists().list, std::string("m") + std::to_string(List().size()) + "@x.org",
                      status);
        }
        // The chooser answers `chosen`; nothing when it is empty.
        ui::SetFileChooserHook([this](const ui::CFileChoice& choice) -> std::optional<std::string> {
            asked.push_back(choice.title + "|" + choice.filterText + (choice.save ? "|save" : "|open"));
            if (chosen.empty()) {
                return std::nullopt;
            }
            return chosen;
        });
    }
    std::vector<CMember>& List() { return engine.Lists().list.members; }
    std::string Import(const std::string& text, bool& ok) {
        WriteFile(chosen, text);
        boxes.shown.clear();
        ok = ImportAddresses(nullptr, engine, false);
        return boxes.Texts().empty() ? std::string() : boxes.Texts().back();
    }

    std::string chosen = (folder.Path() / "addresses.txt").string();
    std::vector<std::string> asked;
};

TEST_F(AddressTransferTest, AnExportedListImportsBackWithNothingAdded) {
    EXPECT_EQ(ExportAddresses(nullptr, engine, false), 3);
    EXPECT_EQ(ReadFile(chosen), "m0@x.org,Active\r\nm1@x.org,Active RO\r\nm2@x.org,Banned\r\n");
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"3 addresses exported!"});
    EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Information);

    bool ok = false;
    EXPECT_EQ(Import(ReadFile(chosen), ok), "3 records processed\n0 new records added");
    EXPECT_EQ(boxes.shown.back().icon, MessageIcon::Information);
    EXPECT_TRUE(ok);
    EXPECT_EQ(List().size(), 3u);
    EXPECT_EQ(asked, (std::vector<std::string>{"Export to file|All files (*)|save",
                                               "Import from file|All files (*)|open"}));
    EXPECT_TRUE(std::filesystem::exists(kListFileName));  // a complete import saves
}

TEST_F(AddressTransferTest, ImportTakesTheAddressBeforeTheFirstCommaAndTheRestAsStatus) {
    bool ok = false;
    std::string shown = Import(
        "a@x.org,\n"
        "b@x.org,   Active PO  \r\n"
        "c@x.org,Active,extra\n"
        " d@x.org ,Whatever\n"
        "M1@X.org,Active\n"
        "@x.org,Active\n"
        "A@x.org,Banned",
        ok);
    EXPECT_TRUE(ok);
    // Known in any letter case, also from an earlier line; a line that holds
    // no address is skipped and named by its number.
    EXPECT_EQ(shown,
              "7 records processed\n4 new records added\n1 line was skipped, not one valid email address: "
              "line 6.");
    EXPECT_EQ(boxes.shown.back().icon, MessageIcon::Exclamation);
    ASSERT_EQ(List().size(), 7u);
    EXPECT_EQ(List()[3].address + "=" + List()[3].status, "a@x.org=InActive");
    EXPECT_EQ(List()[4].status, "Active PO  ");
    EXPECT_EQ(List()[5].address + "=" + List()[5].status, "c@x.org=Active,extra");
    EXPECT_EQ(List()[6].address + "=" + List()[6].status, "d@x.org=Whatever");
    EXPECT_EQ(List()[1].status, kStatusReceiveOnly);  // an existing member keeps its status
    EXPECT_EQ(List()[5].name, "");
    EXPECT_FALSE(List()[5].joined.empty());
}

TEST_F(AddressTransferTest, ImportTakesOneAddressALineWithItsNameAndNamesTheSkippedLines) {
    struct CCase {
        bool newsLetter;
        std::string text;
        std::string shown;
        std::vector<std::string> added;  // address=status/name
    };
    const CCase cases[] = {
        {false,
         "plain@x.org\n"
         "\n"
         "Grace Hopper <grace@x.org>\r\n"
         "\"Hopper, Grace\" <g2@x.org>,Banned\n"
         "Lovelace, Ada <ada@x.org>\n"
         "ada.lovelace at x.org\n"
         "   \n"
         "m0@x.org\n"
         "two@x.org three@x.org\n",
         "7 records processed\n4 new records added\n2 lines were skipped, not one valid email address: "
         "lines 6, 9.",
         {"plain@x.org=Active", "grace@x.org=Active/Grace Hopper", "g2@x.org=Banned/Hopper, Grace",
          "ada@x.org=Active/Lovelace, Ada"}},
        {true,
         "reader@x.org\nwriter@x.org,Active\n",
         "2 records processed\n2 new records added",
         {"reader@x.org=Active RO", "writer@x.org=Active"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.text);
        List().resize(3);
        Set(kOptionsSection, "News Letter Mode", c.newsLetter ? "1" : "0");
        bool ok = false;
        EXPECT_EQ(Import(c.text, ok), c.shown);
        EXPECT_TRUE(ok);
        std::vector<std::string> added;
        for (size_t i = 3; i < List().size(); ++i) {
            added.push_back(List()[i].address + "=" + List()[i].status +
                            (List()[i].name.empty() ? "" : "/" + List()[i].name));
        }
        EXPECT_EQ(added, c.added);
    }
    // Many skipped lines: the first twenty numbers and how many more.
    std::string text = "ok@x.org\n";
    for (int i = 0; i < 25; ++i) {
        text += "junk\n";
    }
    bool ok = false;
    EXPECT_EQ(
        Import(text, ok),
        "26 records processed\n1 new records added\n25 lines were skipped, not one valid email address: "
        "lines 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21 and 5 more.");
}

TEST_F(AddressTransferTest, AFileWithoutOneAddressIsRefusedAndChangesNothing) {
    bool ok = true;
    std::string shown = Import("no comma here\n\nnor here,Active\n", ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(shown,
              "Import file format error! No line of the file holds an email address. Each line must hold one "
              "address, like 'jsmith@example.com' or 'John Smith <jsmith@example.com>', or an address and a "
              "status, like 'jsmith@example.com,Active'.");
    EXPECT_EQ(boxes.shown.back().icon, MessageIcon::Stop);
    EXPECT_EQ(List().size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(kListFileName));
    EXPECT_EQ(operatorUi.EventsStartingWith("cursor-"),
              (std::vector<std::string>{"cursor-begin", "cursor-end"}));
}

TEST_F(AddressTransferTest, RefusalsAndFailuresChangeNothing) {
    // Overwrite refused.
    WriteFile(chosen, "keep");
    boxes.answers.push_back(false);
    EXPECT_EQ(ExportAddresses(nullptr, engine, false), 0);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"OK to overwrite " + chosen});
    EXPECT_EQ(ReadFile(chosen), "keep");

    // A folder that cannot take the file.
    chosen = (folder.Path() / "missing" / "out.txt").string();
    boxes.shown.clear();
    EXPECT_EQ(ExportAddresses(nullptr, engine, false), 0);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0].rfind("Unable to create export file: ", 0), 0u);

    // An import file that is not there.
    boxes.shown.clear();
    EXPECT_FALSE(ImportAddresses(nullptr, engine, false));
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0].rfind("Unable to open import file: ", 0), 0u);

    // Choosers cancelled, and an empty list.
    chosen.clear();
    boxes.shown.clear();
    EXPECT_EQ(ExportAddresses(nullptr, engine, false), 0);
    EXPECT_FALSE(ImportAddresses(nullptr, engine, false));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(ExportAddresses(nullptr, engine, true), 0);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Nothing to export"});
    EXPECT_EQ(List().size(), 3u);
}

TEST_F(AddressTransferTest, AFileInAnotherFolderLeavesTheListFilesInTheWorkingFolder) {
    CTempWorkingFolder elsewhere;  // now the working folder
    std::filesystem::path working = std::filesystem::current_path();
    chosen = (folder.Path() / "import.txt").string();
    ui::SetFileChooserHook([this](const ui::CFileChoice&) -> std::optional<std::string> {
        std::filesystem::current_path(folder.Path());  // the chooser browsed there
        return chosen;
    });
    WriteFile(chosen, "digest@x.org,Active\n");
    EXPECT_TRUE(ImportAddresses(nullptr, engine, true));
    EXPECT_EQ(std::filesystem::current_path(), working);
    EXPECT_TRUE(std::filesystem::exists(working / kDigestFileName));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / kDigestFileName));
    EXPECT_EQ(engine.Lists().digest.members.size(), 1u);
}

TEST_F(AddressTransferTest, ALongImportShowsItsProgress) {
    std::string text;
    for (int i = 0; i < 5000; ++i) {
        text += "bulk" + std::to_string(i) + "@x.org,Active\n";
    }
    bool ok = false;
    EXPECT_EQ(Import(text, ok), "5000 records processed\n5000 new records added");
    EXPECT_EQ(operatorUi.EventsStartingWith("progress-"),
              (std::vector<std::string>{"progress-open", "progress-close"}));
    EXPECT_EQ(operatorUi.EventsStartingWith("percent|").back(), "percent|100%");
}

}  // namespace
}  // namespace lorrow::test
