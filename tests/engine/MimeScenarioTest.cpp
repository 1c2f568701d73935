// Posts as today's mail clients write them (built by Python's email package,
// tests/support/mime_posts.py), through one real check-mail cycle against
// private Dovecot and Postfix servers: what each member's mailbox receives,
// parsed back by the same package, and the digest of those posts. Automatic
// replies, bulk mail and a post of the list's own that comes back are not
// distributed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "store/MemberLists.h"
#include "tests/engine/StackCycleFixture.h"
#include "tests/support/MailStack.h"
#include "tests/support/MessageIds.h"

namespace lorrow::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScript = LORROW_TEST_SUPPORT_DIR "/mime_posts.py";
constexpr const char* kBanner = "*************************************************\n";

std::string At(const std::string& local) {
    return CMailStack::Address(local);
}

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Python - the script's standard output for `arguments`.
std::string Python(const std::string& arguments) {
    std::string command = std::string("python3 ") + kScript + " " + arguments;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "popen failed";
    }
    std::string out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    ::pclose(pipe);
    return out;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Spill(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// HeaderValue - the first line of the named field in a message's header.
std::string HeaderValue(const std::string& message, const std::string& name) {
    size_t at = message.find("\n" + name + ":");
    if (message.rfind(name + ":", 0) == 0) {
        at = 0;
    } else if (at == std::string::npos || at > message.find("\n\n")) {
        return "<absent>";
    } else {
        ++at;
    }
    size_t start = at + name.size() + 1;
    return message.substr(start, message.find('\n', start) - start);
}

class MimeScenarioTest : public StackCycleTest {
protected:
    static void SetUpTestSuite() {
        StackCycleTest::SetUpTestSuite();
        if (skipReason_.empty() && std::system("python3 -c 'import email.policy' 2>/dev/null") != 0) {
            skipReason_ = "python3 with its email package is needed";
        }
    }
    void SetUp() override {
        if (!skipReason_.empty()) {
            GTEST_SKIP() << skipReason_;
        }
        UseStack(kList);
        ProfileWriteString(folder_.Ini(), kOptionsSection, "List Name", "Test List");
        for (const char* local : {"list", "ann", "bob", "dig", "asker"}) {
            std::string address = At(local);
            ASSERT_TRUE(stack_->CreateMailbox(address));
            stack_->EmptyMailbox(address);
        }
        fs::create_directory("posts");
        ASSERT_EQ(Python("build posts " + kList + " 'Carl <" + At("carl") + ">'"), "");
        WriteFile("LRWHelp.txt", "Mail HELP for this text.\r\n");
        Start();
        AddMember(dlg_->Lists().list, At("ann"), kStatusActive);
        AddMember(dlg_->Lists().list, At("bob"), kStatusActive);
        AddMember(dlg_->Lists().digest, At("dig"), kStatusActive);
    }

    // Place - a message into the list's mailbox as delivery leaves it: with
    // the mailbox's trace lines above its own header.
    void Place(const std::string& message) {
        ASSERT_TRUE(stack_->PlaceMessage(
            kList, "Return-Path: <" + At("carl") + ">\nDelivered-To: " + kList + "\n" + message));
    }
    static std::string Eml(const std::string& name) { return Slurp("posts/" + name + ".eml"); }
    // Parts - the leaf parts of a received message, as the script lists them.
    static std::vector<std::string> Parts(const std::string& message) {
        Spill("received.eml", message);
        return Lines(Python("parts received.eml"));
    }
    // BySubject - the received messages keyed by their Subject line.
    std::map<std::string, std::string> BySubject(const std::string& address, size_t count) {
        std::map<std::string, std::string> copies;
        for (const std::string& message : stack_->WaitForMessages(address, count)) {
            copies[HeaderValue(message, "Subject")] = message;
        }
        return copies;
    }
    // NothingMoreArrives - the mailbox still holds `count` messages after a
    // few seconds (Postfix delivers in the background).
    void NothingMoreArrives(const std::string& address, size_t count) {
        EXPECT_EQ(stack_->WaitForMessages(address, count + 1, 3000).size(), count) << address;
    }

    static inline const std::string kList = At("list");
};

TEST_F(MimeScenarioTest, PostsArriveAsTheirAuthorsSentThemAndTheDigestShowsTheirText) {
    const char* const kPosts[] = {"alternative", "utf8qp", "base64text", "plain", "htmlonly"};
    for (const char* name : kPosts) {
        Place(Eml(name));
    }
    std::string request = MakeMessage(At("asker"), "help");
    Place(request.replace(request.find("To: list@example.org"), 20, "To: " + kList));
    dlg_->CheckMail();

    const std::string authorDate = "Wed, 30 Dec 2026 08:15:00 +0000";
    for (const char* member : {"ann", "bob"}) {
        auto copies = BySubject(At(member), 5);
        ASSERT_EQ(copies.size(), 5u) << member << stack_->Logs();
        std::set<std::string> ids;
        for (const char* name : kPosts) {
            std::string eml = Eml(name);
            std::string subject = HeaderValue(eml, "Subject");
            SCOPED_TRACE(std::string(member) + " / " + name);
            ASSERT_EQ(copies.count(subject), 1u) << subject;
            std::string copy = CMailStack::WithoutTraceLines(copies[subject]);
            EXPECT_EQ(HeaderValue(copy, "To"), " Test List <" + kList + ">");
            EXPECT_EQ(HeaderValue(copy, "Date"), "  " + authorDate);
            std::string id = HeaderValue(copy, "Message-ID");
            EXPECT_TRUE(std::regex_match(id, std::regex(" <lorrow\\.[0-9a-f.]+@lorrow\\.test>"))) << id;
            ids.insert(id);
            std::string block = std::string(kBanner) + "Date:  " + authorDate + "\nTo:  " + kList +
                                "\nFrom: " + At("carl") + "\nSubject: " + subject + "\n";
            EXPECT_TRUE(Holds(copy, block)) << copy;
            if (std::string(name) == "plain") {
                // Byte for byte what a plain post always was, with the new
                // Message-ID and loop marker after To.
                std::string body = eml.substr(eml.find("\n\n") + 2);
                // Postfix ends the header at the banner with an empty line;
                // the message ends with the empty line every post ends with.
                EXPECT_EQ(test::MaskMessageIds(copy), "Date:  " + authorDate + "\nFrom: <" + kList +
                                                          ">\nSubject:" + subject + "\nTo: Test List <" +
                                                          kList + ">\nMessage-ID: <id>\nX-Loop: " + kList +
                                                          "\n\n" + block + "\n\n" + body + "\n");
                continue;
            }
            // The author block as a leading text part, then every part of
            // the post with its decoded payload unchanged.
            std::vector<std::string> parts = Parts(copy);
            ASSERT_FALSE(parts.empty());
            EXPECT_EQ(parts[0].rfind("text/plain||", 0), 0u);
            EXPECT_EQ(std::vector<std::string>(parts.begin() + 1, parts.end()),
                      Lines(Slurp(std::string("posts/") + name + ".parts")));
        }
        EXPECT_EQ(ids.size(), 5u);
    }

    // The reply is dated when it is sent and marked as automatic.
    auto replies = stack_->WaitForMessages(At("asker"), 1);
    ASSERT_EQ(replies.size(), 1u) << stack_->Logs();
    std::string reply = CMailStack::WithoutTraceLines(replies[0]);
    std::string date = HeaderValue(reply, "Date");
    EXPECT_TRUE(std::regex_match(date, std::regex(" [A-Z][a-z]{2}, \\d{2} [A-Z][a-z]{2} \\d{4} "
                                                  "\\d{2}:\\d{2}:\\d{2} [+-]\\d{4}")))
        << date;
    EXPECT_FALSE(Holds(date, "05:00:00"));
    EXPECT_EQ(HeaderValue(reply, "Auto-Submitted"), " auto-replied");
    EXPECT_EQ(HeaderValue(reply, "To"), " <" + At("asker") + ">");

    // The digest: readable texts, one line per attachment, UTF-8 declared.
    dlg_->CompileAndSendDigest();
    auto digests = stack_->WaitForMessages(At("dig"), 1);
    ASSERT_EQ(digests.size(), 1u) << stack_->Logs();
    std::string digest = CMailStack::WithoutTraceLines(digests[0]);
    EXPECT_EQ(HeaderValue(digest, "MIME-Version"), " 1.0");
    EXPECT_EQ(HeaderValue(digest, "Content-Type"), " text/plain; charset=utf-8");
    EXPECT_EQ(HeaderValue(digest, "Content-Transfer-Encoding"), " 8bit");
    Spill("digest.eml", digest);
    std::string text = Python("text digest.eml");
    for (const char* shown :
         {"We meet at the caf\xC3\xA9 at nine.",
          "Sch\xC3\xB6ne Gr\xC3\xBC\xC3\x9F"
          "e an alle",
          "A note sent in base64, \xC3\xA9t\xC3\xA9 2026.", "Just plain ASCII.", "Fish & chips\r\nat six",
          "[Attachment: plan.pdf, application/pdf, 10256 bytes]"}) {
        EXPECT_TRUE(Holds(text, shown) || Holds(text, std::regex_replace(shown, std::regex("\r"), "")))
            << shown;
    }
    EXPECT_FALSE(Holds(digest, "JVBERi0x"));  // the attachment's base64
    EXPECT_FALSE(Holds(digest, "<p>"));
    EXPECT_FALSE(Holds(digest, "=C3=B6"));
    // Sent as 8-bit MIME, which the server offers.
    EXPECT_TRUE(Holds(ReadFile("QKLog.txt"), "MAIL FROM: <" + kList + "> BODY=8BITMIME"));
}

TEST_F(MimeScenarioTest, AutomaticRepliesBulkMailAndTheListsOwnPostsAreNotDistributed) {
    Place(Eml("plain"));
    dlg_->CheckMail();
    auto copies = stack_->WaitForMessages(At("ann"), 1);
    ASSERT_EQ(copies.size(), 1u) << stack_->Logs();
    stack_->WaitForMessages(At("bob"), 1);
    const int privateBefore = dlg_->Context().settings.privateCount;

    std::string vacation = MakeMessage(At("ann"), "Out of office: Re: Plain words");
    vacation.insert(0, "Auto-Submitted: auto-replied\r\n");
    std::string bulk = MakeMessage(At("carl"), "Big sale");
    bulk.insert(0, "Precedence: bulk\r\n");
    Place(vacation);
    Place(bulk);
    Place(copies[0]);  // the list's own post, come back
    dlg_->CheckMail();

    NothingMoreArrives(At("ann"), 1);
    NothingMoreArrives(At("bob"), 1);
    EXPECT_TRUE(stack_->Messages(kList).empty());
    EXPECT_EQ(dlg_->Context().settings.privateCount, privateBefore + 3);
    std::string log = ReadFile("QKLog.txt");
    for (const std::string& reason :
         {std::string("Auto-Submitted: auto-replied"), std::string("Precedence: bulk"), "X-Loop: " + kList}) {
        EXPECT_TRUE(Holds(log, "Not posted or answered, filed in Private: " + reason)) << reason;
    }
}

}  // namespace
}  // namespace lorrow::test
