/*
 * Tests the readers of CALLINFO.BBS, SFDOORS.DAT, TRIBBS.SYS and PCBOARD.SYS with its USERS file,
 * and the function that trims blanks. A reader test writes a file made in memory to a temporary
 * directory, runs the reader through Run, and compares the global callerInfo or the message on a
 * fake console. The text formats share one table of valid files, from which tests change a line or
 * cut the end, while PCBOARD.SYS and USERS are built from bytes at fixed offsets. The directory
 * comes from the global doorConfig, so loops over cases call Reset first to clear both globals,
 * the files and the screen.
 */
#include "door/runtime/drop_files_more.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>

#include "door/runtime/caller_info.h"
#include "door/runtime/door_config.h"
#include "door/runtime/door_exit.h"
#include "door/term/console.h"
#include "test_support.h"

namespace {

// A text drop file of count lines ended by CR LF. Lines not given hold "junk<n>", which is
// neither a number nor any flag value, so a reader that takes the wrong line shows it.
std::string TextFile(int count, const std::map<int, std::string>& lines) {
    // The count rules, not the map: an entry numbered above count is not written.
    // ShortTextFilesReadAsEmptyLinesAndZeros relies on this to cut a valid file short, and a count
    // of 0 gives an empty file.
    std::string text;
    for (int n = 1; n <= count; ++n) {
        auto it = lines.find(n);
        text += (it != lines.end() ? it->second : "junk" + std::to_string(n)) + "\r\n";
    }
    return text;
}

// Writes the low byte first, the order in which the reader takes 16-bit numbers. The cast to
// unsigned keeps sign bits out of the shift: -32768 becomes 0x8000 and is stored as 0x00, 0x80.
// The string must already reach past offset + 1.
void Put16(std::string& bytes, size_t offset, int16_t value) {
    auto v = static_cast<uint16_t>(value);
    bytes[offset] = static_cast<char>(v & 0xFF);
    bytes[offset + 1] = static_cast<char>(v >> 8);
}

// Cuts or pads the text to exactly size bytes, so the replace swaps equal lengths and no later
// field moves. "9600" in a field of 5 gets one blank behind it, and an empty text becomes a field
// of blanks.
void PutPadded(std::string& bytes, size_t offset, size_t size, const std::string& text) {
    std::string field = text.substr(0, size);
    field.resize(size, ' ');
    bytes.replace(offset, size, field);
}

// The first record of PCBOARD.SYS. Bytes the reader does not use hold '#', so a field taken
// from the wrong offset keeps a '#' after trimming.
struct PcboardSys {
    char graphics = 'Y';
    std::string speed = " 2400";
    int16_t recordNumber = 1;
    std::string name = "JOHN DOE";
    int16_t minutes = 45;
    char port = '1';

    std::string Bytes(size_t size = kPcboardSysRecordSize) const {
        // The buffer holds at least one full record while the fields go in, because the fixed
        // offsets reach byte 125 even when a short file is wanted. The resize at the end then cuts
        // it, so Bytes(10) is the first 10 bytes of a valid record. A larger size leaves '#' bytes
        // behind the record.
        std::string b(std::max(size, kPcboardSysRecordSize), '#');
        b[11] = graphics;
        PutPadded(b, 18, 5, speed);
        Put16(b, 23, recordNumber);
        PutPadded(b, 84, 25, name);
        Put16(b, 109, minutes);
        b[125] = port;
        b.resize(size);
        return b;
    }
};

// The phone takes bytes 61 to 73 and the level byte 107. With '#' around the phone, a reader that
// starts early or runs one byte too far shows it. The length is fixed, so results can be joined to
// make a USERS file of several records.
std::string UsersRecord(const std::string& phone, uint8_t level) {
    std::string b(kUsersRecordSize, '#');
    PutPadded(b, 61, 13, phone);
    b[107] = static_cast<char>(level);
    return b;
}

class DropFilesMoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        DoorSetStderrIsLine(true);  // keeps the expected failures off the test output
        Reset();
    }
    void TearDown() override {
        // The backend is a member of the fixture and is destroyed soon after this, so the console
        // has to let go of the pointer here. Otherwise a later test in the same process could draw
        // through a dead object.
        ConsoleUseBackend(nullptr);
        DoorSetStderrIsLine(false);
    }

    // A clean directory, caller record and local screen for the next run of a reader.
    void Reset() {
        // Some tests leave a symbolic link to /proc/self/mem here. remove_all deletes the link
        // itself and does not follow it.
        for (const auto& entry : std::filesystem::directory_iterator(temp.path))
            std::filesystem::remove_all(entry.path());
        doorConfig = DoorConfig{};
        // The path ends in a slash, and the expected messages are built as directory, slash and
        // file name to match it.
        doorConfig.dropFilePath = dir + "/";
        callerInfo = CallerInfo{};
        // Run expects exactly two beeps from a failure, so a count left over from an earlier case
        // would break its check.
        backend.beeps = 0;
        ConsoleUseBackend(&backend);
    }

    void Write(const std::string& name, const std::string& bytes) { WriteFile(temp / name, bytes); }

    // Runs the reader; "" when it returned, else the message it left on the local screen after
    // checking the two BEL bytes and exit code 0.
    std::string Run(void (*reader)()) {
        // A reader reports failure by throwing DoorExitRequest once its message is on the screen.
        // Catching it here turns the failure into a text to compare and lets a loop go on to its
        // next case.
        try {
            reader();
        } catch (const DoorExitRequest& request) {
            EXPECT_EQ(request.code, 0);
            EXPECT_EQ(backend.beeps, 2);
            std::string shown;
            // A message with a long path can run over several rows, so the rows are joined with
            // nothing between them. The blanks that fill the rest of the screen are then cut. On a
            // blank screen find_last_not_of gives npos, which plus 1 wraps to 0 and yields an
            // empty text.
            for (int row = 1; row <= 6; ++row) shown += ConsoleRowText(row);
            return shown.substr(0, shown.find_last_not_of(' ') + 1);
        }
        return "";
    }

    // This must stay declared before dir: members are initialized in order of declaration, and dir
    // is made from temp.path.
    TempDir temp{false};
    std::string dir = temp.path.string();
    FakeConsoleBackend backend;
};

enum class Format { Callinfo, Sfdoors, Tribbs };

// Holds what the shared loops need to test one text format. The file goes to disk under fileName,
// in lower case, while the readers' messages show shownName, in upper case, so the two cannot be
// merged.
struct TextFormat {
    void (*reader)();
    const char* fileName;
    const char* shownName;
    int lineCount;
    std::map<int, std::string> lines;  // a complete, valid file
};

// Each table is built on the first call and then shared through a const reference. A test that
// wants to change a line therefore copies the map first.
const TextFormat& FormatOf(Format f) {
    static const TextFormat kCallinfo{ReadCallinfoBbs,
                                      "callinfo.bbs",
                                      "CALLINFO.BBS",
                                      35,
                                      {{1, "JOHN DOE"},
                                       {2, "3"},
                                       {4, "25"},
                                       {5, "45"},
                                       {6, "COLOR"},
                                       {17, "303-555-0100"},
                                       {29, "COM2"},
                                       {35, "1"}}};
    // No line is listed for an alias or a phone. The reader copies the name to the alias and
    // leaves the phone empty.
    static const TextFormat kSfdoors{
        ReadSfdoorsDat,
        "sfdoors.dat",
        "SFDOORS.DAT",
        24,
        {{2, "JANE ROE"}, {5, "14400"}, {6, "3"}, {7, "50"}, {10, "TRUE"}, {11, "30"}, {24, "0"}}};
    static const TextFormat kTribbs{ReadTribbsSys,
                                    "tribbs.sys",
                                    "TRIBBS.SYS",
                                    19,
                                    {{2, "SAM POE"},
                                     {4, "40"},
                                     {6, "Y"},
                                     {7, "70"},
                                     {11, "5"},
                                     {12, "4"},
                                     {13, "38400"},
                                     {19, "SPOE"}}};
    return f == Format::Callinfo ? kCallinfo : f == Format::Sfdoors ? kSfdoors : kTribbs;
}

// Joins the fields into one text, so a single comparison covers them and a mismatch prints the
// whole record. portZeroRate is not part of it and needs a check of its own where it matters.
std::string Fields(const CallerInfo& c) {
    return "name=" + c.userName + " alias=" + c.userAlias + " phone=" + c.userPhone +
           " level=" + std::to_string(c.securityLevel) +
           " minutes=" + std::to_string(c.minutesLeft) + " ansi=" + (c.ansiGraphics ? "Y" : "N") +
           " baud=" + std::to_string(c.baudRate) + " port=" + std::to_string(c.comPort);
}

// Lines outside each format's table hold junk, so a pass also shows that the reader neither stores
// those lines nor fails on them.
TEST_F(DropFilesMoreTest, TextFormatsFillEveryField) {
    struct Case {
        Format format;
        std::string expected;
    } cases[] = {
        {Format::Callinfo,
         "name=JOHN DOE alias=JOHN DOE phone=303-555-0100 level=25 minutes=45 ansi=Y baud=9600 "
         "port=2"},
        {Format::Sfdoors,
         "name=JANE ROE alias=JANE ROE phone= level=30 minutes=50 ansi=Y baud=14400 port=3"},
        {Format::Tribbs,
         "name=SAM POE alias=SPOE phone= level=40 minutes=70 ansi=Y baud=38400 port=4"},
    };
    for (const Case& c : cases) {
        const TextFormat& f = FormatOf(c.format);
        SCOPED_TRACE(f.shownName);
        Reset();
        Write(f.fileName, TextFile(f.lineCount, f.lines));
        EXPECT_EQ(Run(f.reader), "");
        EXPECT_EQ(Fields(callerInfo), c.expected);
    }
}

// One line of a valid file changed, and the one field that shows its effect.
TEST_F(DropFilesMoreTest, TextFormatsTakeEachLineAsItsFieldSays) {
    enum Field { Name, Alias, Phone, Level, Minutes, Ansi, Baud, Port };
    // Two number rules show in these rows. The rate code of CALLINFO.BBS falls back to code 0,
    // hence 2400, when it is not a plain number, and one blank behind the digit is enough for
    // that. The rate of SFDOORS.DAT accepts text after a blank, so "115200 bps" gives 115200. A
    // 16-bit field keeps its low bits: 65537 is 0x10001 and gives 1.
    struct Case {
        Format format;
        int line;
        std::string value;
        // Selects the member to compare, so a row states one effect only. For ports, "COM10" gives
        // 1 because a single character after COM counts, while a bare "10" gives 0 because a bare
        // port must be one digit.
        Field field;
        std::string expected;
    } cases[] = {
        // CALLINFO.BBS rate codes, line 2.
        {Format::Callinfo, 2, "0", Baud, "2400"},
        {Format::Callinfo, 2, "1", Baud, "300"},
        {Format::Callinfo, 2, "2", Baud, "1200"},
        {Format::Callinfo, 2, "3", Baud, "9600"},
        {Format::Callinfo, 2, "4", Baud, "19200"},
        {Format::Callinfo, 2, "5", Baud, "0"},
        // Codes past the table, as boards write them for faster rates: remote, at 38400.
        {Format::Callinfo, 2, "6", Baud, "38400"},
        {Format::Callinfo, 2, "7", Baud, "38400"},
        {Format::Callinfo, 2, "12", Baud, "38400"},
        {Format::Callinfo, 2, "-1", Baud, "38400"},
        {Format::Callinfo, 2, "  6", Baud, "38400"},
        {Format::Callinfo, 2, "  4", Baud, "19200"},
        {Format::Callinfo, 2, "+2", Baud, "1200"},
        // Not a plain number: code 0.
        {Format::Callinfo, 2, "3 ", Baud, "2400"},
        {Format::Callinfo, 2, "7 ", Baud, "2400"},
        {Format::Callinfo, 2, "\t3", Baud, "2400"},
        {Format::Callinfo, 2, "", Baud, "2400"},
        {Format::Callinfo, 2, "X", Baud, "2400"},
        {Format::Callinfo, 2, "99999999999", Baud, "2400"},
        // Flags compare the whole line exactly, blanks after the value aside.
        {Format::Callinfo, 6, "color", Ansi, "N"},
        {Format::Callinfo, 6, "Color", Ansi, "N"},
        {Format::Callinfo, 6, "COLOR ", Ansi, "Y"},
        {Format::Callinfo, 6, "COLOR   ", Ansi, "Y"},
        {Format::Callinfo, 6, " COLOR", Ansi, "N"},
        {Format::Callinfo, 6, "COLOR\t", Ansi, "N"},
        {Format::Callinfo, 6, "COLORS", Ansi, "N"},
        {Format::Callinfo, 6, "MONO ", Ansi, "N"},
        {Format::Callinfo, 6, "", Ansi, "N"},
        {Format::Callinfo, 6, " ", Ansi, "N"},
        {Format::Sfdoors, 10, "true", Ansi, "N"},
        {Format::Sfdoors, 10, "TRUE ", Ansi, "Y"},
        {Format::Sfdoors, 10, "FALSE ", Ansi, "N"},
        {Format::Sfdoors, 10, "1", Ansi, "N"},
        {Format::Tribbs, 6, "y", Ansi, "N"},
        {Format::Tribbs, 6, "YES", Ansi, "N"},
        {Format::Tribbs, 6, "Y ", Ansi, "Y"},
        {Format::Tribbs, 6, "N ", Ansi, "N"},
        // The port character of line 29.
        {Format::Callinfo, 29, "COM1", Port, "1"},
        {Format::Callinfo, 29, "COM0", Port, "0"},
        {Format::Callinfo, 29, "COM10", Port, "1"},
        {Format::Callinfo, 29, "COMX", Port, "0"},
        {Format::Callinfo, 29, "CO", Port, "0"},
        // A port written as a bare number.
        {Format::Callinfo, 29, "1", Port, "1"},
        {Format::Callinfo, 29, "0", Port, "0"},
        {Format::Callinfo, 29, "9", Port, "9"},
        {Format::Callinfo, 29, "2 ", Port, "2"},
        {Format::Callinfo, 29, "10", Port, "0"},
        {Format::Callinfo, 29, "X", Port, "0"},
        {Format::Callinfo, 29, "", Port, "0"},
        // Numbers: 16-bit fields keep the low 16 bits; signs are allowed.
        {Format::Callinfo, 4, "65537", Level, "1"},
        {Format::Callinfo, 5, "-5", Minutes, "-5"},
        {Format::Sfdoors, 6, "0", Port, "0"},
        {Format::Sfdoors, 5, "115200 bps", Baud, "115200"},
        {Format::Tribbs, 13, "0", Baud, "0"},
        // Texts are kept as written, blanks included; the copy follows.
        {Format::Callinfo, 1, " ANN LEE ", Alias, " ANN LEE "},
        {Format::Sfdoors, 2, "ANN LEE", Alias, "ANN LEE"},
        {Format::Tribbs, 2, "ANN LEE", Alias, "SPOE"},
        {Format::Callinfo, 17, "(303) 555 0100", Phone, "(303) 555 0100"},
        // Lines the readers pass over may hold anything.
        {Format::Callinfo, 33, "garbage", Name, "JOHN DOE"},
        {Format::Sfdoors, 21, "garbage", Name, "JANE ROE"},
    };
    for (const Case& c : cases) {
        const TextFormat& f = FormatOf(c.format);
        SCOPED_TRACE(std::string(f.shownName) + " line " + std::to_string(c.line) + " '" + c.value +
                     "'");
        Reset();
        std::map<int, std::string> lines = f.lines;
        lines[c.line] = c.value;
        Write(f.fileName, TextFile(f.lineCount, lines));
        // ASSERT leaves the test at the first failed read, because callerInfo would then hold
        // nothing worth comparing.
        ASSERT_EQ(Run(f.reader), "");
        const CallerInfo& ci = callerInfo;
        // A Field value without a case below would leave this empty, and its row would fail unless
        // it expects an empty text.
        std::string got;
        switch (c.field) {
            case Name:
                got = ci.userName;
                break;
            case Alias:
                got = ci.userAlias;
                break;
            case Phone:
                got = ci.userPhone;
                break;
            case Level:
                got = std::to_string(ci.securityLevel);
                break;
            case Minutes:
                got = std::to_string(ci.minutesLeft);
                break;
            case Ansi:
                got = ci.ansiGraphics ? "Y" : "N";
                break;
            case Baud:
                got = std::to_string(ci.baudRate);
                break;
            case Port:
                got = std::to_string(ci.comPort);
                break;
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(DropFilesMoreTest, ShortTextFilesReadAsEmptyLinesAndZeros) {
    struct Case {
        Format format;
        int lineCount;
        std::string expected;
    } cases[] = {
        {Format::Callinfo, 6,
         "name=JOHN DOE alias=JOHN DOE phone= level=25 minutes=45 ansi=Y baud=9600 port=0"},
        {Format::Callinfo, 0, "name= alias= phone= level=0 minutes=0 ansi=N baud=2400 port=0"},
        {Format::Sfdoors, 2,
         "name=JANE ROE alias=JANE ROE phone= level=0 minutes=0 ansi=N baud=0 port=0"},
        {Format::Tribbs, 7, "name=SAM POE alias= phone= level=40 minutes=70 ansi=Y baud=0 port=0"},
    };
    for (const Case& c : cases) {
        const TextFormat& f = FormatOf(c.format);
        SCOPED_TRACE(std::string(f.shownName) + " of " + std::to_string(c.lineCount) + " lines");
        Reset();
        Write(f.fileName, TextFile(c.lineCount, f.lines));
        EXPECT_EQ(Run(f.reader), "");
        EXPECT_EQ(Fields(callerInfo), c.expected);
    }
}

// The other tests write lower-case names, so this one adds upper and mixed case. The colour flag
// is on in each of the three valid files, which makes it a short sign that the content was read.
TEST_F(DropFilesMoreTest, TextFormatsFindTheirFileWhateverItsCase) {
    const std::pair<Format, const char*> cases[] = {{Format::Callinfo, "CALLINFO.BBS"},
                                                    {Format::Sfdoors, "SfDoors.Dat"},
                                                    {Format::Tribbs, "TRIBBS.SYS"}};
    for (const auto& [format, diskName] : cases) {
        const TextFormat& f = FormatOf(format);
        SCOPED_TRACE(diskName);
        Reset();
        Write(diskName, TextFile(f.lineCount, f.lines));
        EXPECT_EQ(Run(f.reader), "");
        EXPECT_TRUE(callerInfo.ansiGraphics);
    }
}

TEST_F(DropFilesMoreTest, BadNumberLinesFailAfterTheWholeFile) {
    // Each row spoils one number: text that follows without a blank ("2x", "1,5", "1e3"), a sign
    // without digits, letters instead of digits, or a value too big even for 32 bits (9999999999).
    // That last one differs from 65537, which is accepted and cut to 16 bits.
    const std::tuple<Format, int, const char*> cases[] = {
        {Format::Callinfo, 4, "2x"},  {Format::Callinfo, 5, "1,5"},
        {Format::Callinfo, 35, "A"},  {Format::Sfdoors, 5, "2400baud"},
        {Format::Sfdoors, 6, "COM1"}, {Format::Sfdoors, 7, "-"},
        {Format::Sfdoors, 11, "1e3"}, {Format::Sfdoors, 24, "A"},
        {Format::Tribbs, 4, "X"},     {Format::Tribbs, 7, "9999999999"},
        {Format::Tribbs, 11, "A"},    {Format::Tribbs, 12, "one"},
        {Format::Tribbs, 13, "24OO"},
    };
    for (const auto& [format, line, value] : cases) {
        const TextFormat& f = FormatOf(format);
        SCOPED_TRACE(std::string(f.shownName) + " line " + std::to_string(line));
        Reset();
        std::map<int, std::string> lines = f.lines;
        lines[line] = value;
        Write(f.fileName, TextFile(f.lineCount, lines));
        // The blank after \xFE also ends the hex escape, since an E directly behind it would be
        // taken as one more hex digit. The message shows the upper-case name although the file on
        // disk has a lower-case one.
        EXPECT_EQ(Run(f.reader), "\xFE ERROR reading from file: " + dir + "/" + f.shownName + "!");
    }
}

TEST_F(DropFilesMoreTest, TextFormatsReportMissingAndUnreadableFiles) {
    for (Format format : {Format::Callinfo, Format::Sfdoors, Format::Tribbs}) {
        const TextFormat& f = FormatOf(format);
        SCOPED_TRACE(f.shownName);
        Reset();
        EXPECT_EQ(Run(f.reader), "\xFE ERROR: " + dir + "/" + f.shownName + " not found!");

        // Opens, but every read fails like a faulty disk: a read failure.
        Reset();
        // The link needs Linux's /proc and must bear the name the reader looks for. The case
        // matters because an empty file is accepted as blank lines and zeros, so a failed read
        // must not be mistaken for the end of the file.
        std::filesystem::create_symlink("/proc/self/mem", dir + "/" + f.fileName);
        EXPECT_EQ(Run(f.reader), "\xFE ERROR reading from file: " + dir + "/" + f.shownName + "!");
    }
}

TEST_F(DropFilesMoreTest, TrimSpacesRemovesOnlyBlanksAtTheEnds) {
    // A blank is the space character alone: tabs and NUL bytes stay, and they shield the blanks
    // inside them. The NUL row passes its length of 5, because a string made from the bare literal
    // would end at the first NUL and be empty.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"    ", ""},
        {"  JOHN  DOE  ", "JOHN  DOE"},
        {"X", "X"},
        {" X", "X"},
        {"X ", "X"},
        {std::string("\0 A \0", 5), std::string("\0 A \0", 5)},
        {"\tA\t ", "\tA\t"},
    };
    for (const auto& [in, out] : cases) {
        // TrimSpaces changes its argument in place and the table is const, so it gets a copy.
        std::string text = in;
        TrimSpaces(text);
        EXPECT_EQ(text, out) << "from '" << in << "'";
    }
}

TEST_F(DropFilesMoreTest, PcboardFillsEveryField) {
    // The default speed and the phone below both start with a blank that has to be trimmed. Phone
    // and level come from USERS and the rest from PCBOARD.SYS, so the expected text needs both
    // files to be read.
    Write("pcboard.sys", PcboardSys{}.Bytes());
    Write("USERS", UsersRecord(" 303-555-0100", 20));
    EXPECT_EQ(Run(ReadPcboardSys), "");
    EXPECT_EQ(Fields(callerInfo),
              "name=JOHN DOE alias=JOHN DOE phone=303-555-0100 level=20 minutes=45 ansi=Y "
              "baud=2400 port=1");
}

TEST_F(DropFilesMoreTest, PcboardTakesEachFieldAsItsBytesSay) {
    struct Case {
        const char* label;
        PcboardSys sys;
        std::string phone;
        uint8_t level;
        std::string expected;
    };
    // Makes a row's record from the valid one with one change. The copy is local to the call, so
    // no row affects the next.
    auto sys = [](auto change) {
        PcboardSys s;
        change(s);
        return s;
    };
    // The port is the byte less '0', digit or not: 'A' gives 65 - 48 = 17, and 0xFF, taken as
    // unsigned, gives 255 - 48 = 207. A speed that is no number after trimming gives 0, and "24
    // 00" counts as none. Minutes 0x0102 are stored as 0x02, 0x01 and read as 258. The 25-letter
    // name and the 13-character phone fill their fields, so a reader that stops early or late gets
    // a different text.
    const Case cases[] = {
        {"speed padded at the end", sys([](PcboardSys& s) { s.speed = "9600"; }), "1", 1,
         "name=JOHN DOE alias=JOHN DOE phone=1 level=1 minutes=45 ansi=Y baud=9600 port=1"},
        {"speed of letters is local", sys([](PcboardSys& s) { s.speed = "LOCAL"; }), "1", 1,
         "name=JOHN DOE alias=JOHN DOE phone=1 level=1 minutes=45 ansi=Y baud=0 port=1"},
        {"speed with an inner blank", sys([](PcboardSys& s) { s.speed = "24 00"; }), "1", 1,
         "name=JOHN DOE alias=JOHN DOE phone=1 level=1 minutes=45 ansi=Y baud=0 port=1"},
        {"speed all blank", sys([](PcboardSys& s) { s.speed = ""; }), "1", 1,
         "name=JOHN DOE alias=JOHN DOE phone=1 level=1 minutes=45 ansi=Y baud=0 port=1"},
        {"graphics in lower case", sys([](PcboardSys& s) { s.graphics = 'y'; }), "1", 1,
         "name=JOHN DOE alias=JOHN DOE phone=1 level=1 minutes=45 ansi=N baud=2400 port=1"},
        {"graphics N", sys([](PcboardSys& s) { s.graphics = 'N'; }), "1", 1,
         "name=JOHN DOE alias=JOHN DOE phone=1 level=1 minutes=45 ansi=N baud=2400 port=1"},
        {"port 0", sys([](PcboardSys& s) { s.port = '0'; }), "1", 1,
         "name=JOHN DOE alias=JOHN DOE phone=1 level=1 minutes=45 ansi=Y baud=2400 port=0"},
        {"port not a digit", sys([](PcboardSys& s) { s.port = 'A'; }), "1", 1,
         "name=JOHN DOE alias=JOHN DOE phone=1 level=1 minutes=45 ansi=Y baud=2400 port=17"},
        {"port byte above 0x7F", sys([](PcboardSys& s) { s.port = '\xFF'; }), "1", 1,
         "name=JOHN DOE alias=JOHN DOE phone=1 level=1 minutes=45 ansi=Y baud=2400 port=207"},
        {"minutes little-endian", sys([](PcboardSys& s) { s.minutes = 0x0102; }), "1", 1,
         "name=JOHN DOE alias=JOHN DOE phone=1 level=1 minutes=258 ansi=Y baud=2400 port=1"},
        {"minutes signed", sys([](PcboardSys& s) { s.minutes = -1; }), "1", 1,
         "name=JOHN DOE alias=JOHN DOE phone=1 level=1 minutes=-1 ansi=Y baud=2400 port=1"},
        {"name with blanks both ends", sys([](PcboardSys& s) { s.name = "  JOHN DOE"; }), "1", 1,
         "name=JOHN DOE alias=JOHN DOE phone=1 level=1 minutes=45 ansi=Y baud=2400 port=1"},
        {"name of the whole field",
         sys([](PcboardSys& s) { s.name = "ABCDEFGHIJKLMNOPQRSTUVWXY"; }), "1", 1,
         "name=ABCDEFGHIJKLMNOPQRSTUVWXY alias=ABCDEFGHIJKLMNOPQRSTUVWXY phone=1 level=1 "
         "minutes=45 "
         "ansi=Y baud=2400 port=1"},
        {"security byte is unsigned", PcboardSys{}, "1", 255,
         "name=JOHN DOE alias=JOHN DOE phone=1 level=255 minutes=45 ansi=Y baud=2400 port=1"},
        {"phone trimmed, inner blanks kept", PcboardSys{}, "  555 0100", 0,
         "name=JOHN DOE alias=JOHN DOE phone=555 0100 level=0 minutes=45 ansi=Y baud=2400 port=1"},
        {"phone of the whole field", PcboardSys{}, "+1-303-555-01", 0,
         "name=JOHN DOE alias=JOHN DOE phone=+1-303-555-01 level=0 minutes=45 ansi=Y baud=2400 "
         "port=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Reset();
        Write("pcboard.sys", c.sys.Bytes());
        Write("USERS", UsersRecord(c.phone, c.level));
        EXPECT_EQ(Run(ReadPcboardSys), "");
        EXPECT_EQ(Fields(callerInfo), c.expected);
    }
}

TEST_F(DropFilesMoreTest, PcboardRecordNumberSelectsTheUsersRecord) {
    // Record numbers count from 1. 0x0102 is 258 and has two unlike bytes: read in the wrong order
    // it would be 513, past the 258 records written below.
    for (int16_t recordNumber : {1, 2, 3, 0x0102}) {
        SCOPED_TRACE(recordNumber);
        Reset();
        PcboardSys sys;
        sys.recordNumber = recordNumber;
        Write("PCBOARD.SYS", sys.Bytes(kPcboardSysRecordSize + 72));  // more than one record
        std::string users;
        for (int n = 1; n <= 0x0102; ++n)
            users += UsersRecord("PHONE" + std::to_string(n), static_cast<uint8_t>(n));
        Write("users", users);
        EXPECT_EQ(Run(ReadPcboardSys), "");
        // The phone is what identifies the record. The level is the low byte of the number, so
        // record 258 has level 2, the same as record 2.
        EXPECT_EQ(callerInfo.userPhone, "PHONE" + std::to_string(recordNumber));
        EXPECT_EQ(callerInfo.securityLevel, recordNumber & 0xFF);
    }
}

TEST_F(DropFilesMoreTest, PcboardFailuresNameTheFileAtFault) {
    struct Case {
        const char* label;
        std::string sys;    // "-" for no file
        std::string users;  // "-" for no file
        std::string tail;
    };
    auto withRecord = [](int16_t n) {
        PcboardSys s;
        s.recordNumber = n;
        return s.Bytes();
    };
    const std::string one = UsersRecord("1", 1);
    const std::string sysFine = PcboardSys{}.Bytes();
    // A record number below 1 or past the end counts as a failed read of USERS, although the
    // number itself came from PCBOARD.SYS. A partial record fails as well: in the row cut to 399
    // bytes the phone and level bytes are present, yet the read is refused.
    const Case cases[] = {
        {"both missing", "-", "-", "\xFE ERROR: DIR/PCBOARD.SYS not found!"},
        {"PCBOARD.SYS missing", "-", one, "\xFE ERROR: DIR/PCBOARD.SYS not found!"},
        // USERS is tested before the short PCBOARD.SYS is read.
        {"USERS missing", PcboardSys{}.Bytes(10), "-", "\xFE ERROR: DIR/USERS not found!"},
        {"PCBOARD.SYS one byte short", PcboardSys{}.Bytes(127), one,
         "\xFE ERROR reading from file: DIR/PCBOARD.SYS!"},
        {"PCBOARD.SYS empty", "", one, "\xFE ERROR reading from file: DIR/PCBOARD.SYS!"},
        {"record 0", withRecord(0), one, "\xFE ERROR reading from file: DIR/USERS!"},
        {"record -1", withRecord(-1), one, "\xFE ERROR reading from file: DIR/USERS!"},
        {"record -32768", withRecord(-32768), one, "\xFE ERROR reading from file: DIR/USERS!"},
        {"record past the end", withRecord(2), one, "\xFE ERROR reading from file: DIR/USERS!"},
        {"record far past the end", withRecord(32767), one,
         "\xFE ERROR reading from file: DIR/USERS!"},
        {"last record cut short", withRecord(2), one + one.substr(0, 399),
         "\xFE ERROR reading from file: DIR/USERS!"},
        {"USERS of a few bytes", sysFine, "abc", "\xFE ERROR reading from file: DIR/USERS!"},
        {"USERS empty", sysFine, "", "\xFE ERROR reading from file: DIR/USERS!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Reset();
        // An empty text still writes a file, which must fail in the read. Only "-" leaves the file
        // out, which must be reported as not found.
        if (c.sys != "-") Write("pcboard.sys", c.sys);
        if (c.users != "-") Write("USERS", c.users);
        std::string expected = c.tail;
        // The temporary directory is known only at run time, so the table holds DIR in its place.
        expected.replace(expected.find("DIR"), 3, dir);
        EXPECT_EQ(Run(ReadPcboardSys), expected);
    }
}

TEST_F(DropFilesMoreTest, PcboardReportsDiskFaults) {
    // /proc/self/mem opens but fails every read at these offsets, like a faulty disk.
    std::filesystem::create_symlink("/proc/self/mem", dir + "/pcboard.sys");
    // USERS has to exist here, since a missing one is reported before PCBOARD.SYS is read and
    // would hide the fault under test.
    Write("USERS", UsersRecord("1", 1));
    EXPECT_EQ(Run(ReadPcboardSys), "\xFE ERROR reading from file: " + dir + "/PCBOARD.SYS!");

    // Takes the link away before the next Write uses the same name, as opening a link for writing
    // normally goes to its target.
    Reset();
    Write("pcboard.sys", PcboardSys{}.Bytes());
    std::filesystem::create_symlink("/proc/self/mem", dir + "/USERS");
    EXPECT_EQ(Run(ReadPcboardSys), "\xFE ERROR reading from file: " + dir + "/USERS!");
}

}  // namespace
