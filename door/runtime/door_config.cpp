/*
 * Decides at start-up where the caller's details come from. LoadDoorConfig reads the configuration
 * file named by the first argument, then either asks for a name at the console or runs the reader
 * whose keyword matches the file's first line. Results go into shared globals and errors go to
 * DoorStartupFailure, so doorArgs must be filled before the call.
 */
#include "door/runtime/door_config.h"

#include "door/runtime/caller_info.h"
#include "door/runtime/door32.h"
#include "door/runtime/door_exit.h"
#include "door/runtime/drop_files.h"
#include "door/runtime/drop_files_more.h"
#include "door/runtime/text_reader.h"
#include "door/term/console.h"
#include "platform/dos_files.h"

DoorConfig doorConfig;
std::vector<std::string> doorArgs;

namespace {

struct BbsKind {
    const char* keyword;
    void (*reader)();
};

const BbsKind kBbsKinds[] = {
    {"GAP", ReadDoorSys},     {"PCB", ReadPcboardSys},   {"SF", ReadSfdoorsDat},
    {"RBBS", ReadDorinfoDef}, {"WC", ReadCallinfoBbs},   {"TRIBBS", ReadTribbsSys},
    {"WWIV", ReadChainTxt},   {"DOOR32", ReadDoor32Sys},
};

void NoKeyboardForTheLogon() {
    // Cleared first, so the failure stop cannot come back here through the handler.
    ConsoleSetNoKeyboardHandler(nullptr);
    DoorStartupFailure("\xFE ERROR: No local keyboard for a local logon!");
}

void LocalLogon() {
    DoorConsoleNeeded(true);
    ConsoleWriteLn("\xFE Local Logon");
    // Headless, or the terminal hanging up at the prompt, leaves nobody to type the name.
    ConsoleSetNoKeyboardHandler(NoKeyboardForTheLogon);
    std::string name;
    while (name.empty()) {
        ConsoleWrite("\xFE Please enter your name: ");
        name = ConsoleReadLine();
    }
    // The handler covers just the name prompt; left set, a keyboard missing later would be
    // reported as a failed logon.
    ConsoleSetNoKeyboardHandler(nullptr);
    callerInfo.userName = CutTo255(name);
}

}  // namespace

std::string UpperCase(const std::string& text) {
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

std::string DropFileDirectory(const std::string& line2) {
    return DosEndsWithSeparator(line2) ? line2 : line2 + "/";
}

void LoadDoorConfig() {
    if (doorArgs.empty())
        DoorStartupFailure("\xFE ERROR: Config file name not specified on command line!");
    const std::string& configName = doorArgs[0];
    TextReader reader;
    if (configName.empty() || !TextReaderOpen(reader, configName))
        DoorStartupFailure("\xFE ERROR: Unable to open file '" + configName + "'!");
    std::string keyword = ReadTextLine(reader);
    doorConfig.dropFilePath = ReadTextLine(reader);
    SkipLine(reader);
    SkipLine(reader);
    doorConfig.lockedBaudRate = ReadNumberLine(reader);
    // One check here covers the reads above, so nothing read is acted on before it.
    if (reader.failed) DoorStartupFailure("\xFE Error in configuration file '" + configName + "'!");

    // Tested before the keyword lookup, so a local logon works even with an unknown BBS type; it
    // also returns before the locked rate is announced.
    if (doorArgs.size() >= 2 && UpperCase(doorArgs[1]) == "/L") {
        LocalLogon();
        return;
    }
    doorConfig.dropFilePath = DropFileDirectory(doorConfig.dropFilePath);
    std::string upperKeyword = UpperCase(keyword);
    const BbsKind* kind = nullptr;
    for (const BbsKind& k : kBbsKinds)
        if (upperKeyword == k.keyword) kind = &k;
    // kind is null here and is used just below, so this failure must not return.
    if (!kind)
        DoorStartupFailure("\xFE Error in configuration--invalid BBS type '" + upperKeyword + "'!");
    kind->reader();
    if (doorConfig.lockedBaudRate != 0)
        ConsoleWriteLn("\xFE Serial port locked at: " + std::to_string(doorConfig.lockedBaudRate));
}
