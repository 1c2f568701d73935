// The DATA form of outgoing bodies.
#include "mail/BodyCanonicaliser.h"

#include <gtest/gtest.h>

#include <random>

namespace lorrow {
namespace {

// Checks how outgoing text becomes CR LF lines with leading dots doubled where needed. The table
// compares one-call Canonical, then Feed and Finish given single bytes, with known results; the
// random test holds other piece sizes to the byte-wise result. Feed appends to the caller's string
// and carries state between calls, so each text needs a fresh object and one Finish, which settles
// a last dot.
TEST(CanonicalBody, LineEndsAndDotLines) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"crlfUnchanged", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"bareLf", "a\nb\n", "a\r\nb\r\n"},
        {"bareCr", "a\rb\r", "a\r\nb\r\n"},
        {"crCrLf", "a\r\r\nb", "a\r\n\r\nb"},
        {"lfCr", "a\n\rb", "a\r\n\r\nb"},
        {"storedDotLineUnchanged", "a\r\n..x\r\n..\r\n", "a\r\n..x\r\n..\r\n"},
        {"storedSingleDotLineDoubled", "a\r\n.\r\nb\r\n", "a\r\n..\r\nb\r\n"},
        {"dotAfterConvertedLineEndStuffed", "a\n.x\n", "a\r\n..x\r\n"},
        {"dotLineAfterBareLf", "a\n.\nb", "a\r\n..\r\nb"},
        {"dotAfterBareCrStuffed", "a\r.x", "a\r\n..x"},
        {"firstLineDot", ".\r\n", "..\r\n"},
        {"firstLineDotText", ".x\r\n", ".x\r\n"},
        {"dotAtTheVeryEnd", "a\r\n.", "a\r\n.."},
        {"crAtTheVeryEnd", "a\r", "a\r\n"},
        {"empty", "", ""},
        {"dotInsideLine", "a.b\r\n", "a.b\r\n"},
    };
    // In the table, a stored CR LF before "..x" leaves it alone, while a converted LF before ".x"
    // gives "..x"; a lone dot line is doubled after either.
    for (const Case& c : cases) {
        EXPECT_EQ(CBodyCanonicaliser::Canonical(c.in), c.out) << c.name;
        // Fed one byte at a time, the result is the same.
        CBodyCanonicaliser piecewise;
        std::string out;
        for (char ch : c.in) {
            piecewise.Feed(std::string_view(&ch, 1), out);
        }
        piecewise.Finish(out);
        EXPECT_EQ(out, c.out) << c.name << " (byte by byte)";
    }
}

TEST(CanonicalBody, AnySplitOfATextGivesTheSameBytes) {
    // Long runs inside lines go over in one piece; where the pieces end must
    // not matter, whatever falls at the cut.
    std::mt19937 random(7);
    // Dot and LF appear twice among the seven characters, so each is drawn twice as often as "a".
    const std::string alphabet = "ab..\r\n\n";
    for (int round = 0; round < 200; ++round) {
        std::string text;
        std::uniform_int_distribution<size_t> letter(0, alphabet.size() - 1);
        for (int i = 0; i < 300; ++i) {
            text += alphabet[letter(random)];
        }
        CBodyCanonicaliser bytewise;
        std::string expected;
        for (char ch : text) {
            bytewise.Feed(std::string_view(&ch, 1), expected);
        }
        bytewise.Finish(expected);
        CBodyCanonicaliser pieces;
        std::string out;
        std::uniform_int_distribution<size_t> cut(1, 64);
        for (size_t at = 0; at < text.size();) {
            // A cut of at least 1 keeps the loop moving; the minimum stops the last piece at the
            // text's end.
            size_t length = std::min(cut(random), text.size() - at);
            pieces.Feed(std::string_view(text).substr(at, length), out);
            at += length;
        }
        pieces.Finish(out);
        ASSERT_EQ(out, expected) << "round " << round;
        EXPECT_EQ(CBodyCanonicaliser::Canonical(text), expected) << "round " << round;
    }
}

// With false the text continues a line, so ".\r\n" stays as it is; by default it becomes "..\r\n".
TEST(CanonicalBody, ContinuingALineDoesNotTreatItsDotAsALineStart) {
    EXPECT_EQ(CBodyCanonicaliser::Canonical(".\r\n", false), ".\r\n");
}

}  // namespace
}  // namespace lorrow
