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

namespace {

void TakeDoorSys(TextReader& r) {
    CallerInfo& c = callerInfo;
    c.comPort = PortCharacter(ReadTextLine(r));  // 1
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
    c.ansiGraphics = ReadTextLine(r) == "GR";                 // 20
    for (int line = 21; line <= 35; ++line) SkipLine(r);
    c.userAlias = ReadTextLine(r);  // 36
    SkipLine(r);
    SkipLine(r);
}

void TakeDorinfoDef(TextReader& r) {
    CallerInfo& c = callerInfo;
    for (int line = 1; line <= 3; ++line) SkipLine(r);
    c.comPort = PortCharacter(ReadTextLine(r));  // 4
    c.baudRate = ReadNumberLine(r);              // 5
    SkipLine(r);
    std::string first = ReadTextLine(r);  // 7
    std::string last = ReadTextLine(r);   // 8
    c.userName = CutTo255(first + " " + last);
    c.userAlias = c.userName;
    SkipLine(r);
    c.ansiGraphics = ReadTextLine(r) == "1";                    // 10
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
    c.ansiGraphics = ReadTextLine(r) == "1";  // 14
    SkipLine(r);
    // The seconds are held in the 16-bit field before the division, as the format's readers did.
    c.minutesLeft = static_cast<int16_t>(ReadNumberLine(r));  // 16
    c.minutesLeft = static_cast<int16_t>(c.minutesLeft / 60);
    for (int line = 17; line <= 19; ++line) SkipLine(r);
    c.baudRate = ReadNumberLine(r);                       // 20
    c.comPort = static_cast<int16_t>(ReadNumberLine(r));  // 21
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
