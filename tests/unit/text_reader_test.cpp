/*
 * Feeds byte strings to a TextReader and checks what its line and number reads return, then checks
 * how much of a file TextFileRead loads. Reads move through the input in order, one line each, and
 * a failed number read sets a flag in the reader that blanks the reads after it. The later tests
 * write a real file and load it, and the last one passes the loaded bytes back to a reader.
 */
#include "door/runtime/text_reader.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// The caller must give the count, because a read past the end just returns another empty line. A
// trailing "" in a case therefore checks such a read.
std::vector<std::string> TextLines(const std::string& bytes, int count) {
    TextReader r;
    TextReaderFromBytes(r, bytes);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back(ReadTextLine(r));
    return lines;
}

TEST(TextReader, LineEndsAndEndOfFile) {
    // The literal is split after \x1A because b is a hex digit and would otherwise join the
    // escape.
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b", ""}},
        {"a\rb\r", {"a", "b", ""}},
        {"a\nb\n", {"a", "b", ""}},  // lines written on Linux
        {"a\n\nb", {"a", "", "b"}},  // an empty line in the middle
        {"a\r\n\x1A"
         "b\r\n",
         {"a", "", ""}},  // Ctrl-Z ends the file
        {"", {"", ""}},   // past the end: empty lines
        {"last", {"last", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextLines(c.bytes, static_cast<int>(c.lines.size())), c.lines) << c.bytes;
}

TEST(TextReader, LongLineGivesFirst255BytesAndSkipsTheRest) {
    std::string longLine(300, 'x');
    auto lines = TextLines(longLine + "\r\nnext\r\n", 2);
    EXPECT_EQ(lines[0], std::string(255, 'x'));
    EXPECT_EQ(lines[1], "next");
}

TEST(TextReader, NumberLines) {
    struct Case {
        std::string line;
        int32_t value;
        bool fails;
    } cases[] = {
        {"19200", 19200, false},
        {"  \t42", 42, false},
        {"19200 and more", 19200, false},
        {"-5", -5, false},
        {"+7", 7, false},
        {"2147483647", 2147483647, false},
        {"-2147483648", INT32_MIN, false},
        {"2147483648", 0, true},
        {"19,200", 0, true},
        {"2400,N", 0, true},
        {"A", 0, true},
        {"-", 0, true},
        {"", 0, false},             // an empty line counts as 0
        {"   ", 0, false},          // so does an all-blank one
        {"42\x01junk", 42, false},  // any byte of 0x20 or below ends the number
        {"\x01"
         "19200",
         0, true},  // but a control byte cannot start one
    };
    for (const Case& c : cases) {
        TextReader r;
        TextReaderFromBytes(r, c.line + "\r\nafter\r\n");
        EXPECT_EQ(ReadNumberLine(r), c.value) << c.line;
        EXPECT_EQ(r.failed, c.fails) << c.line;
        // Reading "after" shows that the number read used up its whole line, even with text behind
        // the number. A failed reader would return "" here.
        if (!c.fails) {
            EXPECT_EQ(ReadTextLine(r), "after") << c.line;
        }
    }
}

TEST(TextReader, NumberAtEndOfFileIsZeroAndAFailureStopsLaterReads) {
    TextReader r;
    TextReaderFromBytes(r, "");
    EXPECT_EQ(ReadNumberLine(r), 0);
    EXPECT_FALSE(r.failed);

    TextReaderFromBytes(r, "x\r\nkept?\r\n7\r\n");
    ReadNumberLine(r);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(ReadTextLine(r), "");
    EXPECT_EQ(ReadNumberLine(r), 0);
}

}  // namespace

namespace {

std::string Loaded(const std::string& fileBytes) {
    TempDir dir;
    WriteFile("file.txt", fileBytes);
    std::string bytes;
    EXPECT_TRUE(TextFileRead("file.txt", bytes));
    return bytes;
}

TEST(TextFile, LoadsOnlyWhatAReaderCanUse) {
    // Exactly the length kept, so the "yyyy" added below is cut while the line end after it stays.
    // In the last case the read limit falls inside the zeros, so neither the line end nor the b is
    // loaded.
    std::string line(kTextLineKept, 'x');
    std::string manyLines;
    for (size_t i = 0; i < kTextFileLines + 10; ++i) manyLines += "line\r\n";
    std::string first128;
    for (size_t i = 0; i < kTextFileLines; ++i) first128 += "line\r\n";
    struct Case {
        const char* what;
        std::string file;
        std::string loaded;
    } cases[] = {
        {"a short file, line ends as they were", "a\r\nb\nc\rd", "a\r\nb\nc\rd"},
        {"Ctrl-Z ends it",
         "a\r\n\x1A"
         "b\r\n",
         "a\r\n"},
        {"a long line keeps its first KiB", line + "yyyy\r\nnext\r\n", line + "\r\nnext\r\n"},
        {"lines past the last any reader reads", manyLines, first128},
        {"nothing past the first MiB", "a\r\n" + std::string(kTextFileReadLimit, '0') + "\r\nb",
         "a\r\n" + std::string(kTextLineKept, '0')},
    };
    for (const Case& c : cases) EXPECT_EQ(Loaded(c.file), c.loaded) << c.what;
}

TEST(TextFile, ALongNumberLineStillReadsItsNumber) {
    TextReader r;
    // The digits end at byte 304, beyond the 255 a text line returns but inside the first KiB that
    // loading keeps. Only trailing blanks are cut.
    TextReaderFromBytes(r,
                        Loaded(std::string(300, ' ') + "2400" + std::string(5000, ' ') + "\r\n"));
    EXPECT_EQ(ReadNumberLine(r), 2400);
    EXPECT_FALSE(r.failed);
}

}  // namespace
