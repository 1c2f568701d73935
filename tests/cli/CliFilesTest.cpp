// lorrow-cli on the list folder's files: settings by the key table, the
// members commands, usage and help, the folder lock, the unit file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "LorrowVersion.h"
#include "cli/HeldPosts.h"
#include "cli/Terminal.h"
#include "cli/TerminalUi.h"
#include "core/Settings.h"
#include "engine/CycleJournal.h"
#include "engine/CycleTransaction.h"
#include "engine/FolderLock.h"
#include "engine/LorrowDlg.h"
#include "platform/Profile.h"
#include "store/BounceRecord.h"
#include "store/MemberList.h"
#include "store/PendingFile.h"
#include "tests/cli/CliProcess.h"
#include "tests/support/FakeOperatorUi.h"
#include "tests/support/TempFolder.h"

namespace lorrow::test {
namespace {

// Runs lorrow-cli through RunCli against a temporary folder and looks at exit code, output and
// files. googletest makes a new fixture for each test, so nothing carries over from one test to
// another, while the commands within a test share state through the folder's files. Some tests use
// bare file names and others Folder(), so the temporary folder has to be the working folder of the
// test process too.
class CliFilesTest : public ::testing::Test {
protected:
    CRunResult Cli(const std::vector<std::string>& arguments, const std::string& input = {}) {
        return RunCli(arguments, Folder(), input);
    }
    std::string Folder() const { return folder_.Path().string(); }
    std::string Ini() const { return folder_.Ini(); }
    // Reads Lorrow.ini in the test process with LoadSettings, so a stored value is checked without
    // relying on what the command prints.
    CSettings Loaded() const {
        CSettings settings;
        LoadSettings(Ini(), settings);
        return settings;
    }

    CTempWorkingFolder folder_;
};

// Every key of the table can be set and read back: a key added to the table
// is a key of `settings` with nothing else to write.
TEST_F(CliFilesTest, EveryKeyOfTheTableIsSetAndLoadedBack) {
    for (const CSettingKey& key : SettingKeys()) {
        SCOPED_TRACE(std::string(key.name));
        std::string value;
        switch (key.kind) {
            case SettingKind::Text:
                value = "value of " + std::string(key.name);
                break;
            case SettingKind::Password:
                value = "secret " + std::string(key.name);
                break;
            case SettingKind::Flag:
                // The opposite of the default: if the command stored nothing, loading would give
                // the default and the comparison would fail.
                value = key.numberDefault == 0 ? "1" : "0";
                break;
            case SettingKind::Number:
                // A key with a range gets its largest accepted value, which also tests the upper
                // bound. A key without one gets a value that differs from its default: 0 becomes
                // "7".
                value = std::to_string(key.HasRange() ? key.maximum : key.numberDefault + 7);
                break;
            case SettingKind::Addresses:
                value = "one@example.test two@example.test";
                break;
        }
        // A password goes in on standard input, ended by a line feed, because the command refuses
        // one given as VALUE.
        CRunResult set = key.kind == SettingKind::Password
                             ? Cli({"settings", "set", std::string(key.name)}, value + "\n")
                             : Cli({"settings", "set", std::string(key.name), value});
        ASSERT_EQ(set.code, 0) << set.err;
        CSettings loaded = Loaded();
        // `text` and `number` are pointers to members of CSettings. A null `text` means the key is
        // kept as a number, which is compared in its decimal form.
        if (key.text != nullptr) {
            EXPECT_EQ(loaded.*key.text, value);
        } else {
            EXPECT_EQ(std::to_string(loaded.*key.number), value);
        }
        CRunResult got = Cli({"settings", "get", std::string(key.name)});
        // Reading a password back gives only the word "(set)", so its value has to be checked
        // through Loaded above.
        EXPECT_EQ(got.out, (key.kind == SettingKind::Password ? std::string("(set)") : value) + "\n");
    }
    CRunResult shown = Cli({"settings"});
    // The passwords stored by the loop all begin with "secret", so this one search would find any
    // of them in the listing.
    EXPECT_EQ(shown.out.find("secret"), std::string::npos) << "no password is ever printed";
    // 700 is the top of the range of Time Out, which the loop stored as that key's maximum.
    EXPECT_NE(shown.out.find("[Setup] Time Out = 700"), std::string::npos) << shown.out;
}

// The exit code tells whether the sign-in can still be used, not whether a file exists. Both
// readable files have expires_at 1, one second into 1970, so their access tokens have expired; the
// one with a refresh token still gives 0, the one without gives 1.
TEST_F(CliFilesTest, SignInStatusSaysWhatLRWOAuthDatHolds) {
    struct Case {
        const char* name;
        const char* file;  // nullptr: none
        int code;
        const char* says;
    } cases[] = {
        {"no sign-in", nullptr, 1, "Not signed in.\n"},
        {"a refresh token",
         R"({"account":"list@example.org","access_token":"a","refresh_token":"r",)"
         R"("expires_at":1,"received_at":0})",
         0, "Signed in as list@example.org; the access token has expired; a refresh token is held.\n"},
        {"expired, no refresh token", R"({"account":"list@example.org","access_token":"a","expires_at":1})",
         1,
         "The sign-in has ended for list@example.org; the access token has expired; no refresh token is "
         "held.\n"},
        {"damaged", "{", 1, "Not signed in: LRWOAuth.dat is damaged.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left, so that a case with no file really has none. On the
        // first pass there is nothing to remove and the result is ignored.
        std::remove("LRWOAuth.dat");
        if (c.file != nullptr) {
            WriteFile("LRWOAuth.dat", c.file);
        }
        CRunResult result = Cli({"signin", "--status"});
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.out, c.says);
    }
    // An option the command does not know is a usage error, 2, and so differs from the 1 that
    // means "not signed in".
    EXPECT_EQ(Cli({"signin", "--bogus"}).code, 2);
    // Without a provider the sign-in says what is missing.
    CRunResult none = Cli({"signin", "--device"});
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.err.find("no OAuth provider is chosen"), std::string::npos) << none.err;
}

TEST_F(CliFilesTest, SetRefusesWhatThePagesRefuse) {
    // 139 letters and a "~": the stored form's 140th byte is a line end.
    const std::string lineEndStored = std::string(139, 'a') + "~";
    // The length cases stand just past their limits where the limit is the point: 1001 bytes
    // against 1000, 256 characters against 255. Some cases type the key in lower case, and the
    // answer to "smtp server" shows that the message uses the table's spelling, "SMTP Server".
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string input;  // standard input: a password
        // A part of the message, searched for in standard error, so a case can leave out the key
        // name or the end of the sentence.
        std::string error;
    } const cases[] = {
        {"belowRange",
         {"settings", "set", "Time Out", "5"},
         "",
         "Time Out: Please enter an integer between 10 and 700."},
        {"negativeUnsigned",
         {"settings", "set", "Time Out", "-20"},
         "",
         "Time Out: Please enter a positive integer."},
        {"notANumber",
         {"settings", "set", "Check Interval", "ten"},
         "",
         "Check Interval: Please enter an integer."},
        {"aboveRange",
         {"settings", "set", "max message size", "40000"},
         "",
         "Please enter an integer between 0 and 32768."},
        {"flag", {"settings", "set", "Logging", "2"}, "", "Logging: Please enter 0 or 1."},
        {"unknownKey", {"settings", "set", "Colour", "red"}, "", "unknown key 'Colour'"},
        {"passwordOnTheCommandLine", {"settings", "set", "Password", "hunter2"}, "", "not given as VALUE"},
        {"noPasswordGiven", {"settings", "set", "Password"}, "", "no Password was given"},
        {"missingValue", {"settings", "set", "POP Server"}, "", "takes a VALUE"},
        {"emptyPopServer",
         {"settings", "set", "POP Server", ""},
         "",
         "POP Server: A server name cannot be empty."},
        {"blankSmtpServer",
         {"settings", "set", "smtp server", "  "},
         "",
         "SMTP Server: A server name cannot be empty."},
        {"longServer",
         {"settings", "set", "POP Server", std::string(1001, 'p')},
         "",
         "POP Server: A setting cannot be longer than 1000 bytes."},
        {"longText",
         {"settings", "set", "List Prefix", std::string(131000, 'x')},
         "",
         "List Prefix: A setting cannot be longer than 1000 bytes."},
        {"passwordStoredWithALineEnd",
         {"settings", "set", "Password"},
         lineEndStored + "\n",
         "Password: This password cannot be kept in Lorrow.ini: its stored form would hold a line end"},
        {"smtpPasswordTooLong",
         {"settings", "set", "SMTP Password"},
         std::string(256, 'a') + "\n",
         "SMTP Password: A password cannot be longer than 255 characters."},
    };
    // Two valid settings are stored first, so that a refused "Time Out" or "POP Server" has an
    // earlier value it could damage.
    ProfileWriteInt(Ini(), "Setup", "Time Out", 45);
    ProfileWriteString(Ini(), "Setup", "POP Server", "pop.example.org");
    const std::string before = ReadFile(Ini());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRunResult result = Cli(c.arguments, c.input);
        // A refused value counts as a usage error, 2, for the wrong kind, the wrong range and the
        // wrong length alike.
        EXPECT_EQ(result.code, 2);
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        EXPECT_EQ(ReadFile(Ini()), before) << "a refused value leaves Lorrow.ini as it was";
    }
    EXPECT_FALSE(PasswordKept(lineEndStored));
    // Without its last character the same password is accepted, so it is the "~" in 140th place
    // that makes the difference and not the 139 letters before it.
    EXPECT_TRUE(PasswordKept(lineEndStored.substr(0, 139)));
}

TEST_F(CliFilesTest, APasswordFromStandardInputIsStoredEncoded) {
    ASSERT_EQ(Cli({"settings", "set", "password"}, "hunter2\n").code, 0);
    // Equality with the encoded "hunter2" also shows that the line feed ending the input is not
    // taken as part of the password.
    EXPECT_EQ(ProfileReadString(Ini(), "Setup", "Password", ""), EncodePassword("hunter2"));
    // The readable password must appear nowhere in the file, under this key or any other.
    EXPECT_EQ(ReadFile(Ini()).find("hunter2"), std::string::npos);
}

TEST_F(CliFilesTest, MembersFollowTheMaintenancePagesRules) {
    EXPECT_EQ(Cli({"members", "add", "ann@x.test"}).code, 0);
    // Switched on between the two additions, so it bears on bob alone: with no status given, he is
    // listed as "Active RO" below.
    ProfileWriteInt(Ini(), "Options", "News Letter Mode", 1);
    // "list" names the mailing list outright; bob turns up in the plain `members` output, so
    // leaving the word out means the same list.
    EXPECT_EQ(Cli({"members", "list", "add", "bob@x.test"}).code, 0);
    // The status is typed in lower case and must come back in its standard spelling, "Active PO".
    EXPECT_EQ(Cli({"members", "status", "ann@x.test", "active po"}).code, 0);
    CRunResult shown = Cli({"members"});
    ASSERT_EQ(shown.code, 0);
    // The 21 characters are the address (10), a tab, the status (9) and a tab. Cutting there
    // leaves the later columns out of the comparison.
    EXPECT_EQ(shown.out.substr(0, shown.out.find('\n')).substr(0, 21), "ann@x.test\tActive PO\t");
    EXPECT_NE(shown.out.find("bob@x.test\tActive RO\t"), std::string::npos) << "newsletter mode";

    struct Refusal {
        const char* name;
        std::string address;
        std::string message;
    } const refusals[] = {
        {"twice", "ANN@x.test", "'ANN@x.test' is already a member of this list."},
        {"notAnAddress", "ann at x.test", "'ann at x.test' is not one valid email address"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        CRunResult refused = Cli({"members", "add", refusal.address});
        EXPECT_EQ(refused.code, 1);
        EXPECT_NE(refused.err.find(refusal.message), std::string::npos) << refused.err;
    }
    CRunResult missing = Cli({"members", "remove", "zed@x.test"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("zed@x.test is not on the mailing list."), std::string::npos);
    // A status that does not exist is a usage error, 2, while an address that is not on the list
    // gives 1.
    EXPECT_EQ(Cli({"members", "status", "ann@x.test", "Gold"}).code, 2);
    EXPECT_EQ(Cli({"members", "remove", "bob@x.test"}).code, 0);
    EXPECT_EQ(Cli({"members", "show"}).out.find("bob@"), std::string::npos);
    // The digest list is a list of its own: nothing done to the mailing list above shows up in it.
    EXPECT_EQ(Cli({"members", "digest", "show"}).out, "");
}

TEST_F(CliFilesTest, ExportAndImportUseTheAddressFileFormat) {
    Cli({"members", "add", "ann@x.test"});
    Cli({"members", "add", "bob@x.test"});
    CRunResult exported = Cli({"members", "export", "out.txt"});
    EXPECT_EQ(exported.out, "2 addresses exported!\n");
    // One line per member, address and status with a comma between, ended by CR LF.
    EXPECT_EQ(ReadFile(Folder() + "/out.txt"), "ann@x.test,Active\r\nbob@x.test,Active\r\n");
    CRunResult again = Cli({"members", "export", "out.txt"});
    EXPECT_EQ(again.code, 1) << "an existing file is kept without --force";
    // The same export as the refused one, so --force alone makes the difference.
    EXPECT_EQ(Cli({"members", "export", "--force", "out.txt"}).code, 0);

    // Four kinds of line: a status given, a status left empty after the comma, no valid address,
    // and a name with the address in angle brackets. The lines end in a bare LF, so import must
    // take that as well as the CR LF that export writes.
    WriteFile(Folder() + "/in.txt", "bob@x.test,Banned\ncy@x.test,\nnobody,Active\nDee Dee <dee@x.test>\n");
    CRunResult imported = Cli({"members", "digest", "import", "in.txt"});
    EXPECT_EQ(imported.out,
              "4 records processed\n3 new records added\n1 line was skipped, not one valid email address: "
              "line 3.\n");
    std::string digest = Cli({"members", "digest"}).out;
    // An empty status after the comma gives InActive, while the line with no comma at all, dee's,
    // gives Active.
    EXPECT_NE(digest.find("cy@x.test\tInActive"), std::string::npos);
    EXPECT_NE(digest.find("dee@x.test\tActive\t"), std::string::npos);
    // The name in front of the angle brackets is kept and ends the member's line.
    EXPECT_NE(digest.find("\tDee Dee\n"), std::string::npos);

    // Neither line holds an address, so nothing can be imported and the command fails, unlike the
    // file above where good lines surrounded the bad one.
    WriteFile(Folder() + "/bad.txt", "no address here\nnor, here\n");
    CRunResult bad = Cli({"members", "import", "bad.txt"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("Import file format error!"), std::string::npos);
    // The file does not exist yet, so the export needs no --force.
    EXPECT_EQ(Cli({"members", "digest", "export", "none.txt"}).code, 0);
    EXPECT_EQ(Cli({"members", "import", "missing.txt"}).code, 1);
}

TEST_F(CliFilesTest, PendingRequestsAreListedApprovedAndDroppedAsOnTheMaintenancePage) {
    CPendingRequests pending;
    const std::pair<const char*, RequestAction> requests[] = {{"ann@x.test", RequestAction::Subscribe},
                                                              {"bob@x.test", RequestAction::SubscribeDigest},
                                                              {"cy@x.test", RequestAction::Subscribe}};
    int n = 0;
    for (const auto& [address, action] : requests) {
        // Thirty-one "A"s and a last digit of 0, 1 or 2 make three different tokens of the right
        // length in upper-case hex digits, the form IsToken accepts.
        std::string token(kTokenLength, 'A');
        token.back() = static_cast<char>('0' + n++);
        pending.requests.push_back(CPendingRequest{token, address, action, 1798707600, 1798707600});
    }
    int reason = 0;
    // Save is given no path: it writes to the working folder, where the commands below look for
    // the file.
    ASSERT_TRUE(CPendingFile::Save(pending, reason)) << reason;

    CRunResult listed = Cli({"members", "pending"});
    // The 21 characters are the address (10), a tab, "SUBSCRIBE" (9) and a tab; with the closing
    // tab, "SUBSCRIBE DIGEST" could not pass for it.
    EXPECT_EQ(listed.out.substr(0, 21), "ann@x.test\tSUBSCRIBE\t");
    EXPECT_NE(listed.out.find("\ncy@x.test\tSUBSCRIBE\t"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("bob@"), std::string::npos) << "a digest request is the digest list's";
    EXPECT_NE(Cli({"members", "digest", "pending"}).out.find("bob@x.test\tSUBSCRIBE DIGEST\t"),
              std::string::npos);

    // The request is found whatever the letter case typed, and the member is added with the
    // address as the request holds it, in lower case.
    ASSERT_EQ(Cli({"members", "approve", "ANN@x.test"}).code, 0);
    EXPECT_NE(Cli({"members"}).out.find("ann@x.test\tActive\t"), std::string::npos) << "applied";
    ASSERT_EQ(Cli({"members", "drop", "cy@x.test"}).code, 0);
    // Both ways of settling a request take it out of the list: ann's was approved, cy's dropped.
    EXPECT_EQ(Cli({"members", "pending"}).out, "");
    EXPECT_EQ(Cli({"members"}).out.find("cy@"), std::string::npos) << "dropped, not applied";
    // bob's request still waits, but for the digest list, so approving it on the mailing list must
    // fail and say which list was searched.
    CRunResult none = Cli({"members", "approve", "bob@x.test"});
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.err.find("No request of bob@x.test waits for the mailing list."), std::string::npos);
}

TEST_F(CliFilesTest, BouncingMembersAreListedAndReenabled) {
    Cli({"members", "add", "ann@x.test"});
    Cli({"members", "add", "bob@x.test"});
    // Gives ann a status other than the "Active" that her bounce record remembers, so that the
    // re-enabling below has something to put back.
    Cli({"members", "status", "ann@x.test", "Active PO"});
    // ann held back since 2026-12-05 (day 20792), was "Active"; bob bounced once.
    WriteFile(kBounceFileName,
              "LRWBounce 1\nW\t0\t0\nM\tlist\tann@x.test\t5\t20788\t20792\t20792\t0\t20792\tActive\n"
              "M\tlist\tbob@x.test\t1\t20792\t20792\t0\t0\t0\t\n");
    // The counts 5 and 1 come straight from the records and day 20792 is printed as a date. bob's
    // record has no day of being held back, so he is shown as receiving.
    EXPECT_EQ(Cli({"members", "bounces"}).out,
              "ann@x.test\t5\t2026-12-05\theld back since 2026-12-05, was \"Active\"\n"
              "bob@x.test\t1\t2026-12-05\treceiving\n");
    EXPECT_EQ(Cli({"members", "digest", "bounces"}).out, "");
    // Re-enabling goes by address in any letter case, puts back the remembered status, and takes
    // ann's record away while bob's stays.
    ASSERT_EQ(Cli({"members", "reenable", "ANN@x.test"}).code, 0);
    EXPECT_NE(Cli({"members"}).out.find("ann@x.test\tActive\t"), std::string::npos);
    EXPECT_EQ(Cli({"members", "bounces"}).out, "bob@x.test\t1\t2026-12-05\treceiving\n");
    EXPECT_EQ(Cli({"members", "reenable", "cy@x.test"}).code, 1);
}

// The failing cases are ones found before a command does any work: no command, an unknown one, an
// unknown option, a wrong number of arguments, a folder that cannot be used. Help and version
// requests end with 0.
TEST_F(CliFilesTest, UsageErrorsExitTwoAndEveryCommandHasHelp) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int code;
        std::string text;  // in stdout for 0, stderr otherwise
    } const cases[] = {
        {"noCommand", {}, 2, "no command given"},
        {"unknownCommand", {"frob"}, 2, "unknown command 'frob'"},
        {"unknownOption", {"--frob", "check"}, 2, "unknown option '--frob'"},
        {"missingFolder", {"-C", "/nonexistent/list", "check"}, 2, "cannot work in /nonexistent/list"},
        {"checkWithArguments", {"check", "now"}, 2, "Try 'lorrow-cli check --help'."},
        {"membersWrongCount", {"members", "add"}, 2, "add takes 1 argument(s)"},
        {"overview", {"--help"}, 0, "Usage: lorrow-cli [-C DIR] COMMAND"},
        {"version", {"--version"}, 0, "lorrow-cli " LORROW_VERSION "\n"},
        {"check", {"check", "--help"}, 0, "Usage: lorrow-cli check"},
        {"run", {"run", "--help"}, 0, "Usage: lorrow-cli run"},
        {"digest", {"digest", "-h"}, 0, "Usage: lorrow-cli digest"},
        {"held", {"held", "--help"}, 0, "Usage: lorrow-cli held"},
        {"members", {"members", "--help"}, 0, "Usage: lorrow-cli members"},
        {"settings", {"settings", "--help"}, 0, "Usage: lorrow-cli settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRunResult result = Cli(c.arguments);
        EXPECT_EQ(result.code, c.code);
        // Searching only the stream that belongs to the exit code also catches an error text sent
        // to standard output, or help sent to standard error.
        EXPECT_NE((c.code == 0 ? result.out : result.err).find(c.text), std::string::npos)
            << result.out << result.err;
    }
}

// A poster's header bytes never reach the terminal as control codes: the
// moderation prompt, the held-posts file and `held` show them printable.
TEST_F(CliFilesTest, PostersHeadersReachTheTerminalPrintable) {
    struct Case {
        const char* name;
        // Some literals are split after an escape such as \x9b because a hex escape in C++ takes
        // in every hex digit that follows, and would swallow the "2" of "2J".
        std::string text;
        // Each control character becomes one "?", and the printable rest of an escape sequence
        // stays as plain text. The two bytes C2 9B are one character and give one "?". Tabs, other
        // UTF-8 text and a lone Latin-1 letter such as E9 pass unchanged.
        std::string shown;
    } const cases[] = {
        {"escape sequence", "Hi\x1b]0;owned\x07 there\x1b[2J", "Hi?]0;owned? there?[2J"},
        {"bare CR, backspace, DEL", "a\rb\bc\x7f", "a?b?c?"},
        {"tab and UTF-8 kept", "caf\xc3\xa9\t\xe2\x82\xac", "caf\xc3\xa9\t\xe2\x82\xac"},
        {"C1 control in UTF-8",
         "x\xc2\x9b"
         "2Jy",
         "x?2Jy"},
        {"raw C1 byte, Latin-1 letter kept",
         "x\x9b"
         "2J\xe9",
         "x?2J\xe9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cli::Printable(c.text), c.shown);
        // The preview drops the "+OK" line and the body, indents each header by two spaces and
        // ends it with LF. A bare CR inside the subject must not start a new line; it turns into
        // "?" like other control characters.
        EXPECT_EQ(cli::PreviewBlock("+OK\r\nSubject: " + c.text + "\r\nFrom: p@x.test\r\n\r\nbody"),
                  "  Subject: " + c.shown + "\n  From: p@x.test\n");
        std::string held = cli::HeldPostsText({{"p@x.test", c.text, "today"}}, "now");
        EXPECT_NE(held.find("\nSubject: " + c.shown + "\nDate: today\n"), std::string::npos) << held;
    }
    // A line feed is replaced unless the caller asks to keep it, so text meant for one line cannot
    // break into two.
    EXPECT_EQ(cli::Printable("a\nb"), "a?b");
    EXPECT_EQ(cli::Printable("a\nb", cli::LineFeeds::Kept), "a\nb");
    // A file an earlier version wrote raw is shown printable all the same.
    WriteFile(Folder() + "/LRWHeld.txt", "1 post waits.\n\nSubject: \x1b[2Jwiped\n");
    // The file's own line feeds survive and only the escape character is replaced, so the cleaning
    // happens on display and not just when the file is written.
    EXPECT_EQ(Cli({"held"}).out, "1 post waits.\n\nSubject: ?[2Jwiped\n");
}

TEST_F(CliFilesTest, CheckExitsTwoOnAMissingSettingAndOneWhenItGivesUp) {
    // The folder has no settings yet. The first one missing is told on standard error and, as
    // checked below, in the log too.
    CRunResult incomplete = Cli({"check"});
    EXPECT_EQ(incomplete.code, 2);
    EXPECT_NE(incomplete.err.find("lorrow-cli: POP server address not set!"), std::string::npos)
        << incomplete.err;
    EXPECT_NE(ReadFile(Folder() + "/QKLog.txt").find("POP server address not set!"), std::string::npos);

    // Nothing listens on this loopback address: the cycle gives up.
    for (const char* key : {"POP Server", "SMTP Server", "User ID"}) {
        // The address serves for User ID as well: that key only has to be filled in, since the
        // cycle ends at the connection.
        ProfileWriteString(Ini(), "Setup", key, "127.0.0.9");
    }
    ProfileWriteString(Ini(), "Setup", "Password", EncodePassword("x"));
    // With the settings complete the check gets as far as connecting, and that failure is 1,
    // unlike the 2 for a missing setting.
    CRunResult unreachable = Cli({"-C", Folder(), "check"});
    EXPECT_EQ(unreachable.code, 1);
    EXPECT_NE(unreachable.err.find("Cannot connect to 127.0.0.9"), std::string::npos) << unreachable.err;
    // The servers and the password are set by now, so the missing interval is what stops `run`, as
    // a settings error.
    EXPECT_EQ(Cli({"run"}).code, 2) << "no check interval";
}

TEST_F(CliFilesTest, ADamagedLorrowIniIsToldAndNeverWrittenOver) {
    // The length is given because the text holds a zero byte, at which a plain C string would end:
    // 8 bytes up to and including the zero, then 14 more. The literal is split after \x7f because
    // the "E" would be read as part of the escape.
    const std::string garbage(
        "\x7f"
        "ELF\x02\x01\x01\x00 not settings\n",
        22);
    WriteFile(Ini(), garbage);
    const std::string told =
        "lorrow-cli: The settings file " + Ini() + " is damaged: it holds no readable setting";
    CRunResult check = Cli({"check"});
    EXPECT_EQ(check.code, 2);
    EXPECT_NE(check.err.find(told), std::string::npos) << check.err;
    EXPECT_NE(check.err.find("The mail check did not start."), std::string::npos) << check.err;
    // The operator must hear of the damage, not of a missing server name, which would only be its
    // consequence.
    EXPECT_EQ(check.err.find("POP server address not set!"), std::string::npos) << check.err;
    CRunResult set = Cli({"settings", "set", "POP Server", "pop.example.org"});
    // The value itself is acceptable, so this is 1, a failed change, and not the 2 of a refused
    // value.
    EXPECT_EQ(set.code, 1);
    EXPECT_NE(set.err.find(told), std::string::npos) << set.err;
    EXPECT_NE(set.err.find("Lorrow.ini was not changed."), std::string::npos) << set.err;
    EXPECT_NE(Cli({"settings"}).err.find(told), std::string::npos);
    // Compared byte for byte, zero byte included, after two commands that read the file and one
    // that wanted to write it.
    EXPECT_EQ(ReadFile(Ini()), garbage);
}

TEST_F(CliFilesTest, AFolderLockHeldElsewhereRefusesChangesAndChecks) {
    // The settings are complete, so the check cannot stop for a missing one and the lock is the
    // only thing left to refuse it.
    for (const char* key : {"POP Server", "SMTP Server", "User ID"}) {
        ProfileWriteString(Ini(), "Setup", key, "127.0.0.9");
    }
    ProfileWriteString(Ini(), "Setup", "Password", EncodePassword("x"));
    // The test process holds the lock itself; each lorrow-cli it starts is another process and
    // finds the folder taken.
    CFolderLock lock(Folder());
    std::string refusal;
    ASSERT_TRUE(lock.Take(refusal)) << refusal;
    // The holder is named by program name and process number, here those of the test program, from
    // glibc's program_invocation_short_name and getpid.
    const std::string holder =
        std::string(program_invocation_short_name) + " (pid " + std::to_string(::getpid()) + ")";

    CRunResult check = Cli({"check"});
    EXPECT_EQ(check.code, 1);
    EXPECT_NE(check.err.find("The list folder is in use by " + holder + ". Check Mail not started."),
              std::string::npos)
        << check.err;
    // The server address refuses connections, so a cycle that had started in spite of the lock
    // would have left this message.
    EXPECT_EQ(check.err.find("Cannot connect"), std::string::npos) << "no cycle ran";
    CRunResult add = Cli({"members", "add", "ann@x.test"});
    EXPECT_EQ(add.code, 1);
    EXPECT_NE(add.err.find(holder), std::string::npos) << add.err;
    CRunResult set = Cli({"settings", "set", "Logging", "0"});
    EXPECT_EQ(set.code, 1);
    EXPECT_NE(set.err.find(holder + ". Lorrow.ini was not changed."), std::string::npos) << set.err;
    CRunResult digest = Cli({"digest"});
    EXPECT_EQ(digest.code, 1);
    EXPECT_NE(digest.err.find(holder + ". Digest not started."), std::string::npos) << digest.err;

    lock.Release();
    // The very command refused above now succeeds, so the lock alone had stopped it.
    EXPECT_EQ(Cli({"members", "add", "ann@x.test"}).code, 0);
    // The lock file itself stays behind after its release; only the holder's name is gone from it.
    EXPECT_EQ(ReadFile(Folder() + "/Lorrow.lock"), "") << "a released lock names nobody";
}

// A long-running program (the desktop, or lorrow-cli run) reads again the
// lists another process saved before its next cycle, instead of saving its
// stale copy over them.
TEST_F(CliFilesTest, ACycleReadsAgainTheListsAnotherProgramSaved) {
    for (const char* key : {"POP Server", "SMTP Server", "User ID"}) {
        ProfileWriteString(Ini(), "Setup", key, "127.0.0.9");
    }
    ProfileWriteString(Ini(), "Setup", "Password", EncodePassword("x"));
    CFakeOperatorUi ui;
    CNoDialup dialup;
    CLorrowDlg desktop(Ini(), ui, dialup);
    // Opened before any member exists, so the copies in memory start empty and are out of date as
    // soon as the commands below have saved.
    desktop.OpenFolder();
    ASSERT_TRUE(desktop.Lists().list.members.empty());

    ASSERT_EQ(Cli({"members", "add", "ann@x.test"}).code, 0);
    ASSERT_EQ(Cli({"members", "digest", "add", "bob@x.test"}).code, 0);
    // The cycle fails at the connection, yet the lists have been read again by then: that happens
    // before any mail is fetched.
    EXPECT_FALSE(desktop.CheckMail()) << "nothing listens there";
    ASSERT_EQ(desktop.Lists().list.members.size(), 1u);
    EXPECT_EQ(desktop.Lists().list.members[0].address, "ann@x.test");
    ASSERT_EQ(desktop.Lists().digest.members.size(), 1u);
    // The count shown in the window has to follow the lists that were read again, not just the
    // lists themselves.
    EXPECT_EQ(desktop.Context().window.listMemberCount, 1);
    EXPECT_NE(ReadFile(Folder() + "/QKLog.txt").find("Member lists saved by another program: read again."),
              std::string::npos);

    // Its own lists, unchanged on disk, are not read again.
    desktop.Lists().list.members.clear();
    desktop.CheckMail();
    EXPECT_TRUE(desktop.Lists().list.members.empty());

    // Nor are lists it saved itself (a page's change): a change not yet
    // saved stays.
    desktop.Lists().list.members.push_back(CMember{"cy@x.test", "", kStatusActive, ""});
    // Saves cy alone; dee is then added in memory only. Reading the file again would lose dee, so
    // finding two members below shows that it was not read.
    ASSERT_TRUE(desktop.SaveLists());
    desktop.Lists().list.members.push_back(CMember{"dee@x.test", "", kStatusActive, ""});
    // The log already holds "read again." from the first cycle, so its length is noted and the
    // search below starts after it.
    std::string logBefore = ReadFile(Folder() + "/QKLog.txt");
    desktop.CheckMail();
    EXPECT_EQ(desktop.Lists().list.members.size(), 2u);
    EXPECT_EQ(ReadFile(Folder() + "/QKLog.txt").find("read again.", logBefore.size()), std::string::npos);
}

// The window (the engine of this process) and lorrow-cli write one folder:
// each write takes the folder lock, and the window's save merges what
// lorrow-cli saved with the window's own changes, so no member is lost.
TEST_F(CliFilesTest, TheWindowAndLorrowCliWritingOneFolderLoseNoMember) {
    // bob and carl are on file before the window opens, so it starts out knowing both: one for it
    // to change, one for lorrow-cli to remove.
    ASSERT_EQ(Cli({"members", "add", "bob@x.test"}).code, 0);
    ASSERT_EQ(Cli({"members", "add", "carl@x.test"}).code, 0);
    CFakeOperatorUi ui;
    CNoDialup dialup;
    CLorrowDlg desktop(Ini(), ui, dialup);
    desktop.OpenFolder();
    // A page's status change, not saved yet; meanwhile lorrow-cli adds and
    // removes.
    SetStatus(desktop.Lists().list, "bob@x.test", kStatusInactive);
    ASSERT_EQ(Cli({"members", "add", "ann@x.test"}).code, 0);
    ASSERT_EQ(Cli({"members", "remove", "carl@x.test"}).code, 0);

    // The window's Add New; lorrow-cli is kept out while the window writes.
    const std::string holder =
        std::string(program_invocation_short_name) + " (pid " + std::to_string(::getpid()) + ")";
    CRunResult refused;
    // The function handed over runs while ChangeLists holds the folder lock, so the command
    // started inside it must be refused. Its return value tells ChangeLists whether dave was
    // added.
    ASSERT_TRUE(desktop.ChangeLists([&] {
        refused = Cli({"members", "add", "eve@x.test"});
        return AddNewMember(desktop.Lists().list, "dave@x.test", kStatusActive) == AddResult::Added;
    }));
    EXPECT_EQ(refused.code, 1);
    // The whole of standard error is compared, so the refusal has to be this one line and nothing
    // else.
    EXPECT_EQ(refused.err, "lorrow-cli: The list folder is in use by " + holder +
                               ". The member lists were not changed.\n");
    // The same addition goes through once ChangeLists has returned, which shows that the lock was
    // given back.
    ASSERT_EQ(Cli({"members", "add", "eve@x.test"}).code, 0);

    std::string shown = Cli({"members", "show"}).out;
    std::vector<std::string> lines;
    // Cuts the output into lines. The step relies on every line ending in a line feed, the last
    // one too: without it find would give npos, and npos + 1 is 0, the beginning again.
    for (size_t start = 0; start < shown.size(); start = shown.find('\n', start) + 1) {
        std::string line = shown.substr(start, shown.find('\n', start) - start);
        // Cuts at the second tab, keeping address and status; the columns after them are not
        // compared.
        lines.push_back(line.substr(0, line.find('\t', line.find('\t') + 1)));
    }
    // Each side's work is there: bob's status and dave from the window, ann from lorrow-cli. carl
    // stays away although the window had him loaded, so a removal is merged as well as an
    // addition. eve comes last, added after the merge.
    EXPECT_EQ(lines, (std::vector<std::string>{"bob@x.test\tInActive", "ann@x.test\tActive",
                                               "dave@x.test\tActive", "eve@x.test\tActive"}));
    // eve is not counted, as she was added after the window's last save.
    EXPECT_EQ(desktop.Context().window.listMemberCount, 2) << "ann and dave; bob is inactive";
}

// A members or settings command after a kill that interrupted a check's
// commit finishes that commit first, so that the next check's recovery does
// not put the check's staged file in place over the edit.
TEST_F(CliFilesTest, AnEditAfterAKillSurvivesTheRecoveryOfTheInterruptedCheck) {
    // Both files that the cases stage must exist first, with contents that differ from what the
    // edits will leave.
    ASSERT_EQ(Cli({"members", "add", "bob@x.test"}).code, 0);
    ASSERT_EQ(Cli({"settings", "set", "List Name", "Before"}).code, 0);
    struct Case {
        const char* name;
        const char* target;  // the file the killed check had staged
        std::vector<std::string> edit;
        // Tells whether the edit is still on file. It is a function because it has to look after
        // the recovery, not when the table is built.
        std::function<bool()> survived;
    } const cases[] = {
        {"members add",
         kListFileName,
         {"members", "add", "ann@x.test"},
         [&] {
             std::string shown = Cli({"members", "show"}).out;
             return shown.find("ann@x.test") != std::string::npos &&
                    shown.find("bob@x.test") != std::string::npos;
         }},
        {"settings set",
         "Lorrow.ini",
         {"settings", "set", "List Name", "After"},
         [&] { return Loaded().listName == "After"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The check was killed after its commit record, before it put the
        // staged file in place.
        const std::string staged = CCycleJournal::StageName(c.target);
        // The staged file is a copy of the target from before the edit, so putting it in place too
        // late would undo the edit.
        WriteFile(staged, ReadFile(c.target));
        CCycleJournal journal;
        ASSERT_TRUE(journal.Begin({}, {}));
        // Records that the staged file belongs over the target and goes no further. The test
        // leaves staged file and journal lying there, as a killed process would.
        ASSERT_TRUE(journal.Commit({{staged, c.target}}));

        CRunResult edit = Cli(c.edit);
        ASSERT_EQ(edit.code, 0) << edit.err;
        // The journal is gone once the edit command ends, so that command finished the old commit
        // itself and left nothing for a later check to repeat.
        EXPECT_FALSE(std::filesystem::exists(kJournalFile));
        EXPECT_NE(
            ReadFile("QKLog.txt").find("Finished the commit of a check-mail cycle that was interrupted."),
            std::string::npos);
        // The next check's start-up recovery finds nothing left to do.
        EXPECT_EQ(CCycleTransaction::Recover(), "");
        // Asked only after Recover has run, because a late recovery is what could have put the old
        // contents back.
        EXPECT_TRUE(c.survived());
    }
}

TEST_F(CliFilesTest, TheUnitFilePassesSystemdVerification) {
    // The verification needs a tool that not every machine has; without it the test is skipped and
    // not failed.
    if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "systemd-analyze is not installed";
    }
    // As installed, but naming the built program and an existing list folder.
    std::string unit = ReadFile(LORROW_UNIT);
    // Checked before the replacement below, where a position of npos would make replace throw
    // std::out_of_range instead of giving a plain failure.
    ASSERT_NE(unit.find("ExecStart="), std::string::npos);
    size_t start = unit.find("ExecStart=");
    // Replaces from the key up to, but not including, the line feed, so the lines after it stay as
    // they are.
    unit.replace(start, unit.find('\n', start) - start, std::string("ExecStart=") + LORROW_CLI + " run");
    size_t folder = unit.find("WorkingDirectory=");
    unit.replace(folder, unit.find('\n', folder) - folder, "WorkingDirectory=" + Folder());
    WriteFile(Folder() + "/lorrow.service", unit);
    CRunResult verified =
        RunProgram("/usr/bin/systemd-analyze", {"verify", Folder() + "/lorrow.service"}, Folder());
    EXPECT_EQ(verified.code, 0) << verified.out << verified.err;
    // The tool can print a warning and still exit with 0, so its standard error has to be empty as
    // well.
    EXPECT_EQ(verified.err, "") << "no warning either";
}

}  // namespace
}  // namespace lorrow::test
