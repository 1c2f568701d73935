// bench_oauth_cycle - one `lorrow-cli check` over a mailbox of posts for a
// list of receiving members, signed in with OAuth 2.0 on both sides (POP3
// OAUTHBEARER, SMTP OAUTHBEARER on 587), against the same cycle with a
// password (USER/PASS, AUTH PLAIN on 587) on the same stack: the OAuth cycle
// may take at most 1.1 times as long. The access token is valid, as it is
// between refreshes; the best of three runs of each counts, taken in turn.
// Prints SKIP (and exits non-zero) when not root or when a server is missing.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/BenchProcess.h"
#include "bench/BenchReport.h"
#include "core/Settings.h"
#include "mail/oauth/OAuthTokenStore.h"
#include "platform/Clock.h"
#include "platform/Profile.h"
#include "store/ListFile.h"
#include "store/MemberList.h"
#include "store/MemberLists.h"
#include "tests/support/MailStack.h"

namespace lorrow {
namespace {

namespace fs = std::filesystem;
using test::CMailStack;

constexpr int kPosts = 200;
constexpr int kMembers = 200;
constexpr int kRuns = 3;

const std::string kList = CMailStack::Address("oauth-bench");

std::string Post(int n) {
    std::string body;
    for (int line = 0; line < 100; ++line) {
        body += std::string(78, static_cast<char>('a' + n % 26)) + "\n";
    }
    return "From: m" + std::to_string(n % kMembers) + "@sink.test\nTo: " + kList + "\nSubject: Post " +
           std::to_string(n) + "\nDate: Thu, 31 Dec 2026 05:00:00 +0000\n\n" + body;
}

// Prepare - the folder for one run and its mailbox, filled again.
bool Prepare(CMailStack& stack, const fs::path& folder, bool oauth) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::current_path(folder);
    const std::string ini = (folder / "Lorrow.ini").string();
    const std::pair<const char*, std::string> setup[] = {
        {"POP Server", CMailStack::Host()},
        {"SMTP Server", CMailStack::Host()},
        {"User ID", kList},
        {"Email Address", kList},
        {"Time Out", "30"},
        {"SMTP Security", "1"},
        {"Password", oauth ? "" : EncodePassword("any password")},
        {"SMTP Login", oauth ? "3" : "1"},
        {"POP Login", oauth ? "1" : "0"},
        {"OAuth Provider", "3"},
        {"OAuth Client ID", "lorrow-bench"},
        {"OAuth Token URL", CMailStack::AuthorizationUrl("/token")},
    };
    for (const auto& [key, value] : setup) {
        ProfileWriteString(ini, kSetupSection, key, value);
    }
    ProfileWriteString(ini, kOptionsSection, "Logging", "0");
    ProfileWriteString(ini, kOptionsSection, "Post Member Message Only", "0");
    CMemberList list;
    for (int i = 0; i < kMembers; ++i) {
        list.members.push_back(
            {"m" + std::to_string(i) + "@sink.test", "", kStatusActive, "Wed, Mar 05, 1997 14:03"});
    }
    for (const auto& [name, encoded] :
         {std::pair<const char*, std::string>{kListFileName, EncodeListFile(list)},
          {kDigestFileName, EncodeListFile(CDigestList{})}}) {
        std::FILE* out = std::fopen(name, "wb");
        std::fwrite(encoded.data(), 1, encoded.size(), out);
        std::fclose(out);
    }
    std::FILE* welcome = std::fopen("LRWListWelcome.txt", "wb");
    std::fputs("Welcome.\r\n", welcome);
    std::fclose(welcome);
    if (oauth) {
        COAuthTokens tokens{kList, CMailStack::MakeAccessToken(kList, 3600), "", CurrentTime() + 3600,
                            CurrentTime()};
        std::string why;
        if (!COAuthTokenStore::Save(tokens, why)) {
            std::fprintf(stderr, "oauth_cycle: %s\n", why.c_str());
            return false;
        }
    }
    stack.EmptyMailbox(kList);
    for (int n = 0; n < kPosts; ++n) {
        if (!stack.PlaceMessage(kList, Post(n))) {
            return false;
        }
    }
    return true;
}

// Run - the seconds of one `lorrow-cli check`, or -1 when it failed.
double Run() {
    auto start = std::chrono::steady_clock::now();
    int code = bench::Wait(bench::Spawn({LORROW_CLI, "check"}));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return code == 0 ? seconds : -1;
}

}  // namespace
}  // namespace lorrow

int main() {
    using namespace lorrow;
    bench::Begin("oauth_cycle",
                 "times the real lorrow-cli check (200 posts to 200 members) signed in with OAuth 2.0 on both "
                 "sides, against the same check with a password, on the same Dovecot and Postfix",
                 {"oauth_cycle_seconds"});
    CMailStack stack;
    std::string why = stack.Start();
    if (why.empty()) {
        why = stack.StartAuthorizationServer();
    }
    if (!why.empty()) {
        return bench::Finish(why);
    }
    stack.CreateMailbox(kList);
    const fs::path base = fs::temp_directory_path() / "lorrow-bench-oauth";
    bench::CMeasured best[2] = {bench::Measured(1e9), bench::Measured(1e9)};
    for (int run = 0; run < kRuns; ++run) {
        for (int oauth = 0; oauth < 2; ++oauth) {
            bool prepared = Prepare(stack, base / (oauth ? "oauth" : "password"), oauth != 0);
            double seconds = prepared ? Run() : -1;
            // A run counts only when the check succeeded and took every post
            // off the server.
            bool ok = prepared && seconds > 0 && stack.Messages(kList).empty();
            if (!ok) {
                std::fprintf(stderr, "oauth_cycle: the %s cycle failed\n%s", oauth ? "OAuth" : "password",
                             stack.Logs().c_str());
            }
            best[oauth].ok = best[oauth].ok && ok;
            if (ok) {
                best[oauth].value = std::min(best[oauth].value, seconds);
            }
        }
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(base);
    bench::Report("oauth_cycle_seconds", best[1], best[0], 1.1, "s");
    return bench::Finish();
}
