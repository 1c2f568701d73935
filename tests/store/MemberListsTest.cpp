// The two list files: creation at start-up, loading, saving and their failures.
#include "store/MemberLists.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

// DamagedCopies - the names of the copies kept beside `file`.
std::vector<std::string> DamagedCopies(const std::string& file) {
    std::vector<std::string> copies;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        std::string name = entry.path().filename().string();
        if (name.rfind(file + ".damaged-", 0) == 0) {
            copies.push_back(name);
        }
    }
    return copies;
}

// Every kind of damage: the file is kept byte for byte with a copy beside
// it, the notice names the file and why, saves leave it alone, and the list
// refuses changes until a load succeeds.
TEST_F(MemberListsTest, ADamagedListFileIsKeptCopiedAndNeverOverwritten) {
    const CMember kCid{"cid@example.org", "", "Active", "Fri, Mar 07, 1997 11:00"};
    const std::string good = FileOf({kAnn, kBob, kCid});
    auto withByte = [&](size_t at, char value) {
        std::string bytes = good;
        bytes[at] = value;
        return bytes;
    };
    auto withCount = [&](char count) { return withByte(17, count); };
    struct Case {
        const char* name;
        std::string bytes;  // empty name below: a folder in its place
        const char* why;    // part of the notice
        bool folder = false;
    } cases[] = {
        {"truncated in the class record", good.substr(0, 5), "the file ends early, after 5 bytes"},
        {"truncated before the count", good.substr(0, 18), "the file ends early, after 18 bytes"},
        {"truncated in the 3rd entry", good.substr(0, good.size() - 10), "entry 3: the file ends early"},
        {"class name byte flipped", withByte(8, 'X'), "unknown class"},
        {"class name length flipped", withByte(4, 0x0C), "unknown class"},
        {"count too high", withCount(4), "entry 4: the file ends early"},
        {"count too low", withCount(2), "bytes follow the last of the 2 entries the file counts"},
        {"trailing bytes", good + "xyz", "3 bytes follow the last of the 3 entries"},
        {"0 bytes", "", "the file ends early, after 0 bytes"},
        {"a folder in its place", "", "the file could not be read", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::CTempWorkingFolder caseFolder;
        test::CFakeOperatorUi caseUi;
        CMemberLists caseLists{caseUi};
        if (c.folder) {
            std::filesystem::create_directory(kListFileName);
        } else {
            WriteFile(kListFileName, c.bytes);
        }
        WriteFile(kDigestFileName, FileOf({kBob}, true));
        caseLists.OpenLists();
        ASSERT_EQ(caseUi.events.size(), 1u);
        const std::string& notice = caseUi.events[0];
        EXPECT_EQ(notice.rfind("box|List file QKMList.dat could not be loaded: ", 0), 0u) << notice;
        EXPECT_NE(notice.find(c.why), std::string::npos) << notice;
        EXPECT_TRUE(caseLists.IsDamaged(caseLists.list));
        EXPECT_FALSE(caseLists.IsDamaged(caseLists.digest));
        EXPECT_EQ(caseLists.digest.members, std::vector<CMember>{kBob});

        // A change in memory is never saved over the damaged file.
        AddMember(caseLists.list, "new@example.org", kStatusActive);
        EXPECT_TRUE(caseLists.SaveLists());
        std::vector<std::string> copies = DamagedCopies(kListFileName);
        if (c.folder) {
            EXPECT_TRUE(std::filesystem::is_directory(kListFileName));
            EXPECT_TRUE(copies.empty());
            EXPECT_NE(notice.find("No copy of it could be made"), std::string::npos) << notice;
        } else {
            EXPECT_EQ(ReadFile(kListFileName), c.bytes);
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_EQ(ReadFile(copies[0]), c.bytes);
            EXPECT_NE(notice.find("A copy of it was kept as " + copies[0] + "."), std::string::npos)
                << notice;
        }
        EXPECT_EQ(caseLists.RetryDamaged(), std::vector<std::string>{});
        EXPECT_TRUE(caseLists.IsDamaged(caseLists.list));
    }
}

TEST_F(MemberListsTest, AnUnreadableListFileIsKeptAndRefused) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads a file of mode 000";
    }
    std::string bytes = FileOf({kAnn});
    WriteFile(kListFileName, bytes);
    ::chmod(kListFileName, 0);
    lists.OpenLists();
    ASSERT_EQ(ui.events.size(), 1u);
    EXPECT_EQ(
        ui.events[0].rfind("box|List file QKMList.dat could not be loaded: the file could not be opened "
                           "(reason 5).\nNo copy of it could be made (reason 5).",
                           0),
        0u)
        << ui.events[0];
    EXPECT_TRUE(lists.IsDamaged(lists.list));
    EXPECT_TRUE(lists.SaveLists());
    ::chmod(kListFileName, 0600);
    EXPECT_EQ(ReadFile(kListFileName), bytes);
}

TEST_F(MemberListsTest, ARepairedFileLoadsAgainAndTakesChanges) {
    WriteFile(kListFileName, FileOf({kAnn}).substr(0, 30));
    lists.OpenLists();
    ASSERT_TRUE(lists.IsDamaged(lists.list));
    WriteFile(kListFileName, FileOf({kAnn, kBob}));
    EXPECT_EQ(lists.RetryDamaged(), std::vector<std::string>{kListFileName});
    EXPECT_FALSE(lists.IsDamaged(lists.list));
    EXPECT_EQ(lists.list.members, (std::vector<CMember>{kAnn, kBob}));
    lists.list.members.pop_back();
    ASSERT_TRUE(lists.SaveLists());
    EXPECT_EQ(ReadFile(kListFileName), FileOf({kAnn}));
    EXPECT_EQ(ui.events.size(), 1u);  // the first notice only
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
