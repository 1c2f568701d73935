// The pending-request file: what it keeps, and what it refuses to read; the
// requests' lookups and their bound.
#include "store/PendingFile.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace lorrow::test {
namespace {

const std::string kToken = "0123456789ABCDEF0123456789ABCDEF";

TEST(PendingFileTest, WhatIsSavedReadsBackTheSame) {
    CPendingRequests pending;
    pending.requests = {{kToken, "al@example.test", RequestAction::UnsubscribeDigest, 1000, 0},
                        {std::string(32, 'F'), "Bo@example.test", RequestAction::Subscribe, 1001, 1002}};
    pending.whoRefusals = {{"cy@example.test", 2000}};
    pending.confirmRefusals = {{"dee@example.test", 3000}};
    std::string text = CPendingFile::Encode(pending);
    EXPECT_EQ(text.substr(0, 14), "LRWPending 1\r\n");
    CPendingRequests read;
    std::string error;
    ASSERT_TRUE(CPendingFile::Decode(text, read, error)) << error;
    EXPECT_EQ(read, pending);
    EXPECT_EQ(read.TokenIn("Re: confirm " + std::string(32, 'f') + "!"), std::string(32, 'F'));
    EXPECT_EQ(read.TokenIn("Re: confirm " + kToken + "0"), "");  // 33 digits hold no token
}

TEST(PendingFileTest, AnyLineItCannotReadMakesTheFileDamaged) {
    const std::string good = "R\t" + kToken + "\tSUBSCRIBE\t1\t0\tal@example.test\r\n";
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"empty", "", "the file is empty"},
        {"another first line", "LRWPending 2\r\n", "line 1 cannot be read"},
        {"short token", "LRWPending 1\r\nR\tABC\tSUBSCRIBE\t1\t0\tal@example.test\r\n",
         "line 2 cannot be read"},
        {"unknown action", "LRWPending 1\r\nR\t" + kToken + "\tJOIN\t1\t0\tal@example.test\r\n",
         "line 2 cannot be read"},
        {"bad time", "LRWPending 1\r\n" + good + "W\t-5\tal@example.test\r\n", "line 3 cannot be read"},
        {"bad address", "LRWPending 1\r\nW\t5\t@example.test\r\n", "line 2 cannot be read"},
        {"bad answer record", "LRWPending 1\r\nN\t5\r\n", "line 2 cannot be read"},
        {"unknown record", "LRWPending 1\r\nX\r\n", "line 2 cannot be read"},
        {"cut short", "LRWPending 1\r\n" + good.substr(0, 20), "line 2 has no line end"},
    };
    for (const Case& c : cases) {
        CPendingRequests read;
        read.whoRefusals = {{"kept@example.test", 1}};
        std::string error;
        EXPECT_FALSE(CPendingFile::Decode(c.text, read, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(read.whoRefusals.size(), 1u) << c.name;  // left as it was
    }
}

std::string TokenNumber(size_t i) {
    char token[33];
    std::snprintf(token, sizeof token, "%032zX", i);
    return token;
}

// A file of an earlier version may hold far more than the bound: every
// lookup finds what a walk from the oldest would, also after the vectors
// changed behind the index's back.
TEST(PendingRequestsTest, LookupsFindWhatAWalkWouldInAHundredThousandRequests) {
    constexpr size_t kMany = 100000;
    std::string text = "LRWPending 1\r\n";
    for (size_t i = 0; i < kMany; ++i) {
        const char* action = i % 2 == 0 ? "SUBSCRIBE" : "UNSUBSCRIBE DIGEST";
        text +=
            "R\t" + TokenNumber(i) + "\t" + action + "\t5\t0\tm" + std::to_string(i) + "@example.test\r\n";
    }
    text += "W\t7\tWho@Example.test\r\n";
    CPendingRequests pending;
    std::string error;
    ASSERT_TRUE(CPendingFile::Decode(text, pending, error)) << error;
    ASSERT_EQ(pending.requests.size(), kMany);
    EXPECT_TRUE(pending.Full());

    struct Case {
        const char* name;
        std::string address;
        RequestAction action;
        size_t index;  // kMany: none
    } const cases[] = {
        {"first", "m0@example.test", RequestAction::Subscribe, 0},
        {"last, other letter case", "M99999@EXAMPLE.test", RequestAction::UnsubscribeDigest, kMany - 1},
        {"the address with another action", "m1@example.test", RequestAction::Subscribe, kMany},
        {"a longer address that contains one", "xm1@example.test", RequestAction::UnsubscribeDigest, kMany},
        {"empty", "", RequestAction::Subscribe, kMany},
    };
    for (const Case& c : cases) {
        const CPendingRequest* found = pending.Find(c.address, c.action);
        EXPECT_EQ(found, c.index == kMany ? nullptr : &pending.requests[c.index]) << c.name;
    }
    EXPECT_EQ(pending.FindToken(TokenNumber(54321)), &pending.requests[54321]);
    EXPECT_EQ(pending.TokenIn("Re: CONFIRM " + TokenNumber(77)), TokenNumber(77));
    EXPECT_EQ(pending.FindToken(TokenNumber(kMany)), nullptr);
    EXPECT_TRUE(pending.RefusedWhoSince("who@example.TEST", 6));
    EXPECT_FALSE(pending.RefusedWhoSince("who@example.test", 7));

    // Removed, expired, appended by hand: the index follows.
    EXPECT_TRUE(pending.RemoveToken(TokenNumber(10)));
    EXPECT_EQ(pending.FindToken(TokenNumber(10)), nullptr);
    EXPECT_EQ(pending.FindToken(TokenNumber(11)), &pending.requests[10]);
    pending.requests.erase(pending.requests.begin(), pending.requests.begin() + 5);
    EXPECT_EQ(pending.Find("m5@example.test", RequestAction::UnsubscribeDigest), &pending.requests[0]);
    EXPECT_EQ(pending.Find("m4@example.test", RequestAction::Subscribe), nullptr);
    pending.requests.push_back({std::string(32, 'A'), "late@example.test", RequestAction::Subscribe, 9, 0});
    EXPECT_EQ(pending.Find("LATE@example.test", RequestAction::Subscribe), &pending.requests.back());
    pending.NoteWhoRefusal("WHO@example.test", 20);
    EXPECT_EQ(pending.whoRefusals.size(), 1u);
    EXPECT_TRUE(pending.RefusedWhoSince("who@example.test", 19));
}

TEST(PendingRequestsTest, AddStopsAtTheBound) {
    CPendingRequests pending;
    for (size_t i = 0; i < kMaxPendingRequests; ++i) {
        CPendingRequest request{TokenNumber(i), "m" + std::to_string(i) + "@example.test"};
        const CPendingRequest* added = pending.Add(request);
        ASSERT_EQ(added, &pending.requests.back()) << i;
        ASSERT_EQ(pending.Find(request.address, RequestAction::Subscribe), &pending.requests.back()) << i;
    }
    EXPECT_TRUE(pending.Full());
    EXPECT_EQ(pending.Add({TokenNumber(kMaxPendingRequests), "one@example.test"}), nullptr);
    EXPECT_EQ(pending.requests.size(), kMaxPendingRequests);
    EXPECT_EQ(pending.Find("one@example.test", RequestAction::Subscribe), nullptr);
    EXPECT_TRUE(pending.RemoveToken(TokenNumber(0)));
    EXPECT_NE(pending.Add({TokenNumber(kMaxPendingRequests), "one@example.test"}), nullptr);
}

}  // namespace
}  // namespace lorrow::test
