// The pending-request file: what it keeps, and what it refuses to read.
#include "store/PendingFile.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace lorrow::test
