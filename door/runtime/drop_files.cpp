#include "door/runtime/drop_files.h"

#include "door/runtime/caller_info.h"
#include "door/runtime/door_config.h"
#include "door/runtime/door_exit.h"

DosFileId dropFileRead;
std::string dropFileReadName;

std::string DropFilePath(const std::string& fileName) {
    return doorConfig.dropFilePath + fileName;
}

// On Linux an upper-cased directory names a place that does not exist, so messages show the
// directory as door.cfg spells it.
std::string DropFileShownPath() {
    return doorConfig.dropFilePath;
}

void ReadTextDropFile(const DropFileTexts& texts, void (*take)(TextReader& reader)) {
    std::string path = DropFilePath(texts.fileName);
    std::string shown = DropFileShownPath();
    if (!FileReadable(path)) DoorStartupFailure("\xFE ERROR: " + shown + texts.notFound);
    TextReader reader;
    if (!TextReaderOpen(reader, path))
        DoorStartupFailure("\xFE ERROR opening file:  " + shown + texts.openFailed);
    dropFileRead = reader.file;
    dropFileReadName = texts.fileName;
    take(reader);
    if (reader.failed)
        DoorStartupFailure("\xFE " + std::string(texts.readPrefix) + shown + texts.readFailed);
}

bool FlagLineIs(const std::string& line, const char* value) {
    size_t end = line.find_last_not_of(' ');
    return line.compare(0, end == std::string::npos ? 0 : end + 1, value) == 0;
}

namespace {

// The number's text of a number line: blanks and tabs before it passed over, up to the next
// byte of 0x20 or below.
std::string FirstWord(const std::string& line) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    size_t end = start;
    while (end < line.size() && static_cast<unsigned char>(line[end]) > 0x20) ++end;
    return line.substr(start, end - start);
}

// Seconds left: boards write them with a fraction ("    2700.00", "2225.78"); the whole part
// counts.
bool ParseSecondsLine(const std::string& line, int32_t& value) {
    if (ParseNumberLine(line, value)) return true;
    std::string word = FirstWord(line);
    size_t point = word.find('.');
    if (point == std::string::npos || point + 1 == word.size() ||
        word.find_first_not_of("0123456789", point + 1) != std::string::npos)
        return false;
    return ParseWholeNumber(word.substr(0, point), value);
}

// The connection rate, which boards write as KB (the keyboard) for a local logon.
bool ParseChainRateLine(const std::string& line, int32_t& value) {
    if (ParseNumberLine(line, value)) return true;
    value = 0;
    return FirstWord(line) == "KB";
}

void TakeDoorSys(TextReader& r) {
    CallerInfo& c = callerInfo;
    c.comPort = PortLine(ReadTextLine(r));  // 1
    if (c.comPort != 0) {
        c.baudRate = ReadNumberLine(r);  // 2
    } else {
        c.baudRate = 0;
        // Not read as a number: whatever stands there cannot fail the file.
        int32_t rate = 0;
        if (ParseNumberLine(ReadTextLine(r), rate) && rate > 0) c.portZeroRate = rate;
    }
    SkipLine(r);        // 3
    ReadNumberLine(r);  // 4: must be a number, not used
    for (int line = 5; line <= 9; ++line) SkipLine(r);
    c.userName = ReadTextLine(r);  // 10
    SkipLine(r);
    c.userPhone = ReadTextLine(r);  // 12
    SkipLine(r);
    SkipLine(r);
    c.securityLevel = static_cast<int16_t>(ReadNumberLine(r));  // 15
    for (int line = 16; line <= 18; ++line) SkipLine(r);
    c.minutesLeft = static_cast<int16_t>(ReadNumberLine(r));  // 19
    c.ansiGraphics = FlagLineIs(ReadTextLine(r), "GR");       // 20
    for (int line = 21; line <= 35; ++line) SkipLine(r);
    c.userAlias = ReadTextLine(r);  // 36
    SkipLine(r);
    SkipLine(r);
}

void TakeDorinfoDef(TextReader& r) {
    CallerInfo& c = callerInfo;
    for (int line = 1; line <= 3; ++line) SkipLine(r);
    c.comPort = PortLine(ReadTextLine(r));  // 4
    c.baudRate = ReadNumberLine(r);         // 5
    SkipLine(r);
    std::string first = ReadTextLine(r);  // 7
    std::string last = ReadTextLine(r);   // 8
    // A handle stands in line 7 alone where the board keeps no last name.
    c.userName = last.empty() && !first.empty() ? first : CutTo255(first + " " + last);
    c.userAlias = c.userName;
    SkipLine(r);
    std::string graphics = ReadTextLine(r);  // 10: 1 ANSI, 2 ANSI colour (or AVATAR)
    c.ansiGraphics = FlagLineIs(graphics, "1") || FlagLineIs(graphics, "2");
    c.securityLevel = static_cast<int16_t>(ReadNumberLine(r));  // 11
    c.minutesLeft = static_cast<int16_t>(ReadNumberLine(r));    // 12
}

void TakeChainTxt(TextReader& r) {
    CallerInfo& c = callerInfo;
    SkipLine(r);
    c.userAlias = ReadTextLine(r);  // 2
    c.userName = ReadTextLine(r);   // 3
    for (int line = 4; line <= 10; ++line) SkipLine(r);
    c.securityLevel = static_cast<int16_t>(ReadNumberLine(r));  // 11
    SkipLine(r);
    SkipLine(r);
    c.ansiGraphics = FlagLineIs(ReadTextLine(r), "1");  // 14
    SkipLine(r);
    // Divided before it is narrowed: boards write more than 32767 seconds for long sessions, which
    // held in 16 bits first would come out as a few minutes or as time already up.
    c.minutesLeft = static_cast<int16_t>(ReadNumberLineWith(r, ParseSecondsLine) / 60);  // 16
    for (int line = 17; line <= 19; ++line) SkipLine(r);
    c.baudRate = ReadNumberLineWith(r, ParseChainRateLine);  // 20
    c.comPort = static_cast<int16_t>(ReadNumberLine(r));     // 21
}

}  // namespace

void ReadDoorSys() {
    ReadTextDropFile({"door.sys", "DOOR.SYS not found!", "DOOR.SYS!", "DOOR.SYS",
                      "ERROR: Could not read from file: "},
                     TakeDoorSys);
}

void ReadDorinfoDef() {
    ReadTextDropFile({"dorinfo1.def", "DORINFO1.DEF not found!", "DORINFO1.DEF!", "DORINFO1.DEF",
                      "ERROR reading from file: "},
                     TakeDorinfoDef);
}

void ReadChainTxt() {
    ReadTextDropFile({"CHAIN.TXT", "CHAIN.TXT not found!", "CHAIN.TXT!", "CHAIN.TXT!",
                      "ERROR reading from file: "},
                     TakeChainTxt);
}
