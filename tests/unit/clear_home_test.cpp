/*
 * Runs byte strings through ClearHomeRewrite, which adds a cursor home after a clear screen and
 * turns a form feed into both. Each table case goes through whole and then cut in two, and both
 * ways must give the same bytes. A separate test covers the false return, which must leave the
 * output string alone.
 */
#include "door/term/clear_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/unit/split_at.h"

namespace {

using namespace std::string_literals;

// One call of the rewrite: what it made, or the bytes themselves when it changed nothing.
std::string RewriteOnce(const std::string& piece, ClearHomeState& s) {
    // Starts non-empty so that a rewrite which appends to out, or returns true without filling it,
    // fails the comparison.
    std::string out = "stale";
    return ClearHomeRewrite(s, piece.data(), piece.size(), out) ? out : piece;
}

// The rewrite of in as one piece, or as two with the state carried across the cut.
std::string Rewrite(const std::string& in, size_t cut = std::string::npos) {
    return SplitAt<ClearHomeState>(in, std::min(cut, in.size()), RewriteOnce);
}

struct Case {
    const char* what;
    std::string in;
    std::string out;
};

const Case kCases[] = {
    {"text untouched", "Hello \xDB\xDB\r\n", "Hello \xDB\xDB\r\n"},
    {"colours untouched", "\x1b[0;1;33;44mX\x1b[0;37;40m", "\x1b[0;1;33;44mX\x1b[0;37;40m"},
    {"clear screen homes", "\x1b[2Ja", "\x1b[2J\x1b[Ha"},
    {"a form feed clears and homes",
     "a\x0C"
     "b",
     "a\x1b[2J\x1b[H"
     "b"},
    {"two clears", "\x1b[2J\x1b[2J", "\x1b[2J\x1b[H\x1b[2J\x1b[H"},
    {"clear with a position after it", "\x1b[2J\x1b[5;1H", "\x1b[2J\x1b[H\x1b[5;1H"},
    {"other erases do not", "\x1b[J\x1b[0J\x1b[12J\x1b[22J\x1b[?2J\x1b[2K",
     "\x1b[J\x1b[0J\x1b[12J\x1b[22J\x1b[?2J\x1b[2K"},
    {"after an intermediate byte it is no clear", "\x1b[2 J", "\x1b[2 J"},
    {"ESC ESC", "\x1b\x1b[2J", "\x1b\x1b[2J\x1b[H"},
    {"not a CSI",
     "\x1b"
     "2J",
     "\x1b"
     "2J"},
    {"a form feed inside a sequence",
     "\x1b[1\x0C"
     "J",
     "\x1b[1\x1b[2J\x1b[HJ"},
    {"a high byte breaks a sequence off", "\x1b[2\xDBJ", "\x1b[2\xDBJ"},
    {"NUL and glyphs below ESC pass", "\0\x01\x1A\x1C"s, "\0\x01\x1A\x1C"s},
};

TEST(ClearHome, CasesWholeAndSplitAtEveryPosition) {
    for (const Case& c : kCases) {
        EXPECT_EQ(Rewrite(c.in), c.out) << c.what;
        // Cuts run from 1 to size - 1, so neither piece is empty. For the five bytes of
        // "\x1b[2Ja", cut 3 leaves "\x1b[2" and "Ja", and the J is a clear only if the state kept
        // the 2.
        for (size_t cut = 1; cut < c.in.size(); ++cut)
            EXPECT_EQ(Rewrite(c.in, cut), c.out) << c.what << ", cut " << cut;
    }
}

TEST(ClearHome, NothingToChangeLeavesOutAlone) {
    ClearHomeState s;
    std::string out = "kept";
    std::string in = "\x1b[0;31;40mplain text\r\n";
    EXPECT_FALSE(ClearHomeRewrite(s, in.data(), in.size(), out));
    EXPECT_EQ(out, "kept");
    // The old "kept" must be replaced, not added to.
    EXPECT_TRUE(ClearHomeRewrite(s, "\x0C", 1, out));
    EXPECT_EQ(out, "\x1b[2J\x1b[H");
}

}  // namespace
