// The Lorrow program killed with SIGKILL at random moments of a check with
// posts, commands and a 1,000-member delivery, then started again until it
// has done everything: each post is filed once and reaches every member,
// each command is applied once and answered, and at most the one batch in
// flight at the kill reaches its members twice. POP3 is the private
// Dovecot; the SMTP side is a recording server on 127.0.0.3:25.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "core/Settings.h"
#include "platform/Profile.h"
#include "store/ListFile.h"
#include "store/MemberLists.h"
#include "tests/support/MailStack.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TempFolder.h"

namespace lorrow::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kList = CMailStack::Address("list");
constexpr const char* kSmtpHost = "127.0.0.3";
constexpr int kMembers = 1000;
constexpr int kPosts = 3;

std::string Member(int i) {
    return "m" + std::to_string(i) + "@example.org";
}

std::string Message(const std::string& from, const std::string& subject, const std::string& body) {
    return "From: " + from + "\nTo: " + kList + "\nSubject: " + subject +
           "\nDate: Thu, 31 Dec 2026 05:00:00 +0000\n\n" + body + "\n";
}

std::string SubjectOf(const std::string& data) {
    size_t at = data.find("Subject: ");
    return at == std::string::npos ? std::string() : data.substr(at + 9, data.find("\r\n", at) - at - 9);
}

class KillTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = stack_.Start();
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
        ASSERT_TRUE(stack_.CreateMailbox(kList));
    }

    // Prepare - the list folder and the waiting messages, afresh.
    void Prepare(const fs::path& folder) {
        stack_.EmptyMailbox(kList);
        for (const auto& entry : fs::directory_iterator(folder)) {
            fs::remove_all(entry.path());
        }
        std::string ini = (folder / "Lorrow.ini").string();
        const std::pair<const char*, std::string> setup[] = {
            {"POP Server", CMailStack::Host()}, {"SMTP Server", kSmtpHost}, {"User ID", kList},
            {"Password", EncodePassword("x")},  {"Email Address", kList},   {"Time Out", "20"}};
        for (const auto& [key, value] : setup) {
            ProfileWriteString(ini, kSetupSection, key, value);
        }
        ProfileWriteString(ini, kOptionsSection, "CheckmailOnStart", "1");
        ProfileWriteString(ini, kOptionsSection, "Logging", "1");
        ProfileWriteString(ini, kOptionsSection, "Confirm Requests", "0");  // the SUBSCRIBE acts at once
        WriteFile(folder / "LRWHelp.txt", "Help text.\r\n");
        WriteFile(folder / "LRWListWelcome.txt", "Welcome.\r\n");
        CMemberList list;
        for (int i = 0; i < kMembers; ++i) {
            list.members.push_back({Member(i), "", kStatusActive, "Wed, Mar 05, 1997 14:03"});
        }
        WriteFile(folder / kListFileName, EncodeListFile(list));
        WriteFile(folder / kDigestFileName, EncodeListFile(CDigestList{}));
        std::vector<std::string> messages = {Message("new@example.org", "subscribe", "Add me."),
                                             Message(Member(1), "help", "Help?")};
        for (int i = 1; i <= kPosts; ++i) {
            messages.push_back(
                Message(Member(0), "Post " + std::to_string(i), "Post body " + std::to_string(i)));
        }
        for (const std::string& m : messages) {
            ASSERT_TRUE(stack_.PlaceMessage(kList, m));
        }
    }

    // Done - everything the check has to do is done.
    bool Done(const fs::path& folder) {
        if (!stack_.Messages(kList).empty() || fs::exists(folder / "LRWCycle.jnl") ||
            fs::exists(folder / "LRWReplies.dat")) {
            return false;
        }
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().rfind("LRWTemp", 0) == 0) {
                return false;
            }
        }
        return true;
    }

    // Run - starts the program; kills it after `killAfter` (or once it is
    // done, with a zero duration). How long it ran.
    Clock::duration Run(const fs::path& folder, Clock::duration killAfter) {
        QProcess program;
        program.setWorkingDirectory(QString::fromStdString(folder.string()));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(environment);
        Clock::time_point start = Clock::now();
        program.start(LORROW_PROGRAM, {});
        EXPECT_TRUE(program.waitForStarted());
        Clock::time_point end = start + (killAfter.count() > 0 ? killAfter : std::chrono::seconds(120));
        while (Clock::now() < end && !(killAfter.count() == 0 && Done(folder))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(killAfter.count() > 0 ? 1 : 2));
        }
        Clock::duration ran = Clock::now() - start;
        program.kill();  // SIGKILL
        program.waitForFinished();
        return ran;
    }

    void CheckInvariants(const fs::path& folder, CScriptedPeer& smtp, const std::string& trial) {
        SCOPED_TRACE(trial);
        std::string log = ReadFile(folder / "QKLog.txt");
        ASSERT_TRUE(Done(folder)) << log;
        std::string master = ReadFile(folder / "LRWMsg.dat");
        for (int i = 1; i <= kPosts; ++i) {
            std::string body = "Post body " + std::to_string(i);
            EXPECT_NE(master.find(body), std::string::npos) << body;
            EXPECT_EQ(master.find(body), master.rfind(body)) << body << " filed twice";
        }
        CMemberList list;
        std::string error;
        ASSERT_TRUE(ReadListFile((folder / kListFileName).string(), list, error, nullptr)) << error;
        EXPECT_EQ(list.members.size(), static_cast<size_t>(kMembers + 1));

        std::map<std::pair<std::string, std::string>, int> got;
        int repeating = 0;
        size_t largestRepeat = 0;
        for (const CReceivedTransaction& t : smtp.Transactions()) {
            size_t repeats = 0;
            for (std::string to : t.recipients) {
                to.erase(std::remove_if(to.begin(), to.end(), [](char c) { return c == '<' || c == '>'; }),
                         to.end());
                repeats += ++got[{SubjectOf(t.data), to}] > 1 ? 1 : 0;
            }
            repeating += repeats > 0 ? 1 : 0;
            largestRepeat = std::max(largestRepeat, repeats);
        }
        for (int i = 1; i <= kPosts; ++i) {
            int missing = 0;
            for (int m = 0; m <= kMembers; ++m) {
                std::string to = m == kMembers ? "new@example.org" : Member(m);
                missing += got[{"Post " + std::to_string(i), to}] == 0 ? 1 : 0;
            }
            EXPECT_EQ(missing, 0) << "Post " << i;
        }
        EXPECT_GE((got[{"RE: Subscribe", "new@example.org"}]), 1);
        EXPECT_GE((got[{"RE: HELP", Member(1)}]), 1);
        EXPECT_LE(repeating, 1) << log;
        EXPECT_LE(largestRepeat, 100u);
    }

    CMailStack stack_;
};

TEST_F(KillTest, TwentyKillsAtRandomMomentsRepeatAtMostTheBatchInFlight) {
    CTempWorkingFolder folder;
    // How long one whole check takes, to pick the moments within it: the
    // fastest of three, since the first start of the program is slower.
    Clock::duration whole = Clock::duration::max();
    for (int run = 0; run < 3; ++run) {
        CScriptedPeer smtp(kSmtpHost, 25);
        if (smtp.Port() == 0) {
            GTEST_SKIP() << "cannot listen on " << kSmtpHost << ":25 (needs root)";
        }
        smtp.AutoSmtp();
        smtp.Start();
        Prepare(folder.Path());
        whole = std::min(whole, Run(folder.Path(), Clock::duration::zero()));
        CheckInvariants(folder.Path(), smtp, "without a kill");
    }

    std::mt19937 random(12);
    // Every other kill within the first half, where start-up and the
    // intake's transaction are, so that some land inside the transaction
    // however much of the check the delivery takes.
    const long long wholeMicroseconds = std::chrono::duration_cast<std::chrono::microseconds>(whole).count();
    std::uniform_int_distribution<long long> moment(0, wholeMicroseconds);
    std::uniform_int_distribution<long long> earlyMoment(0, wholeMicroseconds / 2);
    int interrupted = 0;  // the kill came before the work was done
    int recovered = 0;    // ... and inside a cycle's transaction
    for (int trial = 1; trial <= 20 && !HasFailure(); ++trial) {
        CScriptedPeer smtp(kSmtpHost, 25);
        ASSERT_NE(smtp.Port(), 0);
        smtp.AutoSmtp();
        smtp.Start();
        Prepare(folder.Path());
        auto killAt = std::chrono::microseconds(trial % 2 == 0 ? earlyMoment(random) : moment(random));
        Run(folder.Path(), std::max<Clock::duration>(killAt, std::chrono::microseconds(1)));
        interrupted += Done(folder.Path()) ? 0 : 1;
        recovered += fs::exists(folder.Path() / "LRWCycle.jnl") ? 1 : 0;
        Run(folder.Path(), Clock::duration::zero());
        CheckInvariants(
            folder.Path(), smtp,
            "trial " + std::to_string(trial) + ", killed after " + std::to_string(killAt.count() / 1000) +
                " ms of " +
                std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(whole).count()));
    }
    EXPECT_GE(interrupted, 15);
    EXPECT_GE(recovered, 1);
    std::printf("whole check: %lld ms; %d of 20 kills interrupted it, %d inside a transaction\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(whole).count()),
                interrupted, recovered);
}

}  // namespace
}  // namespace lorrow::test
