// Address export and import.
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

    bool ok = false;
    EXPECT_EQ(Import(ReadFile(chosen), ok), "3 records processed\n0 new records added");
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
        " d@x.org,Whatever\n"
        "M1@X.org,Active\n"
        "@x.org,Active\n"
        "A@x.org,Banned",
        ok);
    EXPECT_TRUE(ok);
    // Known in any letter case, also from an earlier line; lines that are no
    // one address are named and passed over.
    EXPECT_EQ(shown,
              "7 records processed\n3 new records added\n2 lines were not imported: not one valid email "
              "address (the first on line 4: ' d@x.org').");
    ASSERT_EQ(List().size(), 6u);
    EXPECT_EQ(List()[3].address + "=" + List()[3].status, "a@x.org=InActive");
    EXPECT_EQ(List()[4].status, "Active PO  ");
    EXPECT_EQ(List()[5].address + "=" + List()[5].status, "c@x.org=Active,extra");
    EXPECT_EQ(List()[1].status, kStatusReceiveOnly);  // an existing member keeps its status
    EXPECT_EQ(List()[5].name, "");
    EXPECT_FALSE(List()[5].joined.empty());
}

TEST_F(AddressTransferTest, ALineWithoutACommaStopsTheImportLeavingEarlierLinesUnsaved) {
    bool ok = true;
    std::string shown = Import("n1@x.org,Active\n\nn2@x.org,Active\n", ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(shown,
              "Import file format error! Each line of the import file must be in the format "
              "'userid@domain,status' like 'jsmith@example.com,Active'.");
    EXPECT_EQ(boxes.shown.back().icon, MessageIcon::Stop);
    ASSERT_EQ(List().size(), 4u);
    EXPECT_EQ(List()[3].address, "n1@x.org");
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
