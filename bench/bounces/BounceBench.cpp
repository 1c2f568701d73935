// bench_bounces - the returned-mail stage of a check-mail cycle for a list of
// 100,000 members: 1,000 delivery-status reports read (through the MIME
// adapter), noted and scored, and the bounce record encoded as the commit
// writes it, against the same stage with 100 reports. The time must grow no
// worse than linearly in the reports (1,000 cost at most 12 times 100): the
// 100,000 members are indexed once per cycle, never searched per notice.
// The POP3 side of reading the notices is the intake benchmark's.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "bench/QuietUi.h"
#include "core/EngineContext.h"
#include "processing/BounceReader.h"
#include "processing/BounceScorer.h"
#include "store/MemberList.h"
#include "store/MemberLists.h"

namespace lorrow {
namespace {

namespace fs = std::filesystem;

constexpr int kMembers = 100000;

std::string Address(int n) {
    return "member" + std::to_string(n) + "@example.net";
}

// Report - a delivery-status report that member `n`'s mailbox is gone, for
// one of a handful of posts.
std::string Report(int n) {
    return "Return-Path: <>\r\nFrom: MAILER-DAEMON@mx.example.net\r\nTo: list@example.org\r\n"
           "Subject: Undelivered Mail Returned to Sender\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/report; report-type=delivery-status; boundary=\"B\"\r\n\r\n"
           "--B\r\nContent-Type: text/plain\r\n\r\nThe mail system could not deliver it.\r\n\r\n"
           "--B\r\nContent-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; mx.example.net\r\n\r\n"
           "Final-Recipient: rfc822; " +
           Address(n * 97 % kMembers) +
           "\r\nAction: failed\r\nStatus: 5.1.1\r\nDiagnostic-Code: smtp; 550 5.1.1 no such user\r\n\r\n"
           "--B\r\nContent-Type: text/rfc822-headers\r\n\r\nFrom: list@example.org\r\nMessage-ID: <post-" +
           std::to_string(n % 7) + "@example.org>\r\nSubject: News\r\n\r\n--B--\r\n";
}

// Stage - the seconds of one cycle's bounce stage over `notices` reports
// (made beforehand), with a fresh record.
double Stage(int notices) {
    fs::remove("LRWBounce.dat");
    std::vector<std::string> reports;
    for (int i = 0; i < notices; ++i) {
        reports.push_back(Report(i));
    }
    bench::CQuietUi ui;
    CEngineContext context("Lorrow.ini", ui);
    context.settings.logging = 0;
    context.log.PrepareLogFile();  // one line per scored bounce is written all the same
    CMemberLists lists(ui);
    for (int i = 0; i < kMembers; ++i) {
        lists.list.members.push_back({Address(i), "", kStatusActive, ""});
    }
    OutgoingQueue replies;
    CBounceScorer scorer(context, lists, replies);
    scorer.BeginCycle();
    size_t bytes = 0;
    double seconds = bench::Seconds([&] {
        for (const std::string& report : reports) {
            scorer.Note(ReadBounceNotice(report, report));
        }
        scorer.ApplyCycle();
        bytes = scorer.Encode().size();
    });
    if (scorer.Record().Entries().size() != static_cast<size_t>(notices) || bytes == 0) {
        return -1;  // every report scored one member
    }
    return seconds;
}

int Run() {
    bench::Begin("bounces",
                 "times the engine's returned-mail stage (read, score, encode the record) for 1,000 reports "
                 "against the same stage for 100, on a 100,000-member list",
                 {"bounces_1000_vs_100_notices_100000_members_seconds"});
    fs::path folder = fs::temp_directory_path() / "lorrow-bench-bounces";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::current_path(folder);
    // Each run must score one member per report; the best of three counts.
    bench::CMeasured small = bench::Measured(1e300);
    bench::CMeasured large = bench::Measured(1e300);
    for (int run = 0; run < 3; ++run) {
        for (auto [side, notices] : {std::pair{&small, 100}, std::pair{&large, 1000}}) {
            double seconds = Stage(notices);
            if (seconds < 0) {
                std::fprintf(stderr, "bounces: a report of %d was not scored\n", notices);
                side->ok = false;
            } else {
                side->value = std::min(side->value, seconds);
            }
        }
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(folder);
    bench::Report("bounces_1000_vs_100_notices_100000_members_seconds", large, small, 12, "s");
    return bench::Finish();
}

}  // namespace
}  // namespace lorrow

int main() {
    return lorrow::Run();
}
