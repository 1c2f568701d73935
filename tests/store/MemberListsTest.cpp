// The two list files: creation at start-up, loading, saving and their failures.
#include "store/MemberLists.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/Files.h"
#include "store/ListFile.h"
#include "tests/support/FakeOperatorUi.h"
#include "tests/support/TempFolder.h"

namespace lorrow {
namespace {

using namespace std::string_literals;
using test::ReadFile;
using test::WriteFile;

const std::string kEmptyList = "\xFF\xFF\0\0\x0B\0CMemberList\0\0"s;
const std::string kEmptyDigest = "\xFF\xFF\0\0\x0B\0CDigestList\0\0"s;
const CMember kAnn{"ann@example.org", "", "Active", "Wed, Mar 05, 1997 14:03"};
const CMember kBob{"bob@example.org", "", "Active RO", "Thu, Mar 06, 1997 09:10"};

std::string FileOf(std::vector<CMember> members, bool digest = false) {
    CMemberList list;
    CDigestList digestList;
    CMembers& chosen = digest ? static_cast<CMembers&>(digestList) : list;
    chosen.members = std::move(members);
    return EncodeListFile(chosen);
}

class MemberListsTest : public ::testing::Test {
protected:
    ~MemberListsTest() override { testing::FailWritesAfter(-1, 0); }
    test::CTempWorkingFolder folder;
    test::CFakeOperatorUi ui;
    CMemberLists lists{ui};
};

TEST_F(MemberListsTest, NewInstallationGetsTwoEmptyFiles) {
    lists.OpenLists();
    EXPECT_EQ(ReadFile(kListFileName), kEmptyList);
    EXPECT_EQ(ReadFile(kDigestFileName), kEmptyDigest);
    EXPECT_TRUE(lists.listFileNew);
    EXPECT_TRUE(lists.digestFileNew);
    EXPECT_TRUE(ui.events.empty());
}

TEST_F(MemberListsTest, OnlyTheMissingFileIsCreated) {
    std::string digestBytes = FileOf({kAnn, kBob}, true);
    WriteFile("qkdlist.DAT", digestBytes);  // names match in any case
    lists.OpenLists();
    EXPECT_EQ(ReadFile(kListFileName), kEmptyList);
    EXPECT_EQ(ReadFile("qkdlist.DAT"), digestBytes);
    EXPECT_FALSE(std::filesystem::exists(kDigestFileName));
    EXPECT_TRUE(lists.listFileNew);
    EXPECT_FALSE(lists.digestFileNew);
    EXPECT_EQ(lists.digest.members, (std::vector<CMember>{kAnn, kBob}));
}

TEST_F(MemberListsTest, CreateFailureIsShownAndTheListStaysEmpty) {
    WriteFile(kDigestFileName, FileOf({kAnn}, true));
    testing::FailWritesAfter(0, ENOSPC);
    lists.OpenLists();
    testing::FailWritesAfter(-1, 0);
    EXPECT_EQ(ui.events, std::vector<std::string>{"box|Unable to create list file: 13"});
    EXPECT_FALSE(std::filesystem::exists(kListFileName));
    EXPECT_TRUE(lists.list.members.empty());
    EXPECT_EQ(lists.digest.members, std::vector<CMember>{kAnn});
}

TEST_F(MemberListsTest, SaveAndLoadRoundTrip) {
    lists.OpenLists();
    lists.list.members = {kAnn, kBob, CMember{"c@example.org", "Carl", "Banned", "x"}};
    lists.digest.members = {kBob};
    ASSERT_TRUE(lists.SaveLists());
    EXPECT_FALSE(lists.listFileNew);
    EXPECT_FALSE(lists.digestFileNew);

    test::CFakeOperatorUi otherUi;
    CMemberLists again(otherUi);
    again.OpenLists();
    EXPECT_EQ(again.list.members, lists.list.members);
    EXPECT_EQ(again.digest.members, lists.digest.members);
    EXPECT_TRUE(otherUi.events.empty());
}

TEST_F(MemberListsTest, LoadingSkipsFilesCreatedAtThisStart) {
    lists.OpenLists();
    lists.list.members = {kAnn};
    WriteFile(kListFileName, "garbage");
    EXPECT_TRUE(lists.LoadLists());
    EXPECT_EQ(lists.list.members, std::vector<CMember>{kAnn});
    EXPECT_TRUE(ui.events.empty());
}

TEST_F(MemberListsTest, DamagedFileIsReportedAndTheListKept) {
    WriteFile(kListFileName, FileOf({kAnn}));
    WriteFile(kDigestFileName, FileOf({kBob}, true));
    lists.OpenLists();
    WriteFile(kListFileName, FileOf({kAnn, kBob}).substr(0, 40));
    EXPECT_FALSE(lists.LoadLists());
    EXPECT_EQ(ui.events,
              std::vector<std::string>{"box|List file QKMList.dat is damaged: entry 1: the file ends "
                                       "early, after 40 bytes\nThe list was left as it was."});
    EXPECT_EQ(lists.list.members, std::vector<CMember>{kAnn});
    EXPECT_EQ(lists.digest.members, std::vector<CMember>{kBob});
}

TEST_F(MemberListsTest, WrongListClassAtStartUpLeavesTheListEmpty) {
    WriteFile(kListFileName, FileOf({kAnn}, true));
    lists.OpenLists();
    ASSERT_EQ(ui.events.size(), 1u);
    EXPECT_EQ(ui.events[0].rfind("box|List file QKMList.dat is damaged: the file holds a CDigestList", 0), 0u)
        << ui.events[0];
    EXPECT_TRUE(lists.list.members.empty());
    EXPECT_TRUE(lists.digestFileNew);
}

TEST_F(MemberListsTest, UnreadableFileIsReportedWithItsReason) {
    lists.OpenLists();
    lists.list.members = {kAnn};
    lists.SaveLists();
    std::filesystem::remove(kDigestFileName);
    std::filesystem::create_directory(kDigestFileName);  // opens, but cannot be read
    EXPECT_FALSE(lists.LoadLists());
    ASSERT_EQ(ui.events.size(), 1u);
    EXPECT_EQ(ui.events[0].rfind("box|Unable to read list file QKDList.dat: ", 0), 0u) << ui.events[0];
    EXPECT_EQ(lists.list.members, std::vector<CMember>{kAnn});
}

TEST_F(MemberListsTest, FailedSaveKeepsThePreviousFile) {
    lists.OpenLists();
    lists.list.members = {kAnn};
    ASSERT_TRUE(lists.SaveLists());
    std::string before = ReadFile(kListFileName);
    std::string digestBefore = ReadFile(kDigestFileName);

    lists.list.members.assign(500, kBob);
    testing::FailWritesAfter(100, ENOSPC);  // the disk fills in the middle of the file
    EXPECT_FALSE(lists.SaveLists());
    testing::FailWritesAfter(-1, 0);
    EXPECT_EQ(ReadFile(kListFileName), before);
    EXPECT_EQ(ReadFile(kDigestFileName), digestBefore);
    // The disk stays full, so the digest list fails too, and is kept as well.
    EXPECT_EQ(ui.events,
              (std::vector<std::string>{"box|Unable to write list file QKMList.dat: 13\nThe previous "
                                        "file was kept.",
                                        "box|Unable to write list file QKDList.dat: 13\nThe previous "
                                        "file was kept."}));
    // No temporary is left behind.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2);
}

TEST_F(MemberListsTest, ReleaseEmptiesBothLists) {
    lists.list.members = {kAnn};
    lists.digest.members = {kBob};
    lists.Release();
    EXPECT_TRUE(lists.list.members.empty());
    EXPECT_TRUE(lists.digest.members.empty());
}

}  // namespace
}  // namespace lorrow
