#include "door/runtime/door32.h"

#include "door/runtime/caller_info.h"
#include "door/runtime/door32_line.h"
#include "door/runtime/door_exit.h"
#include "door/runtime/drop_files.h"
#include "door/serial/serial.h"
#include "door/serial/serial_layers.h"

Door32Info door32Info;

namespace {

// A connection handed over has no rate of its own; this one makes the caller remote.
constexpr int32_t kHandedOverRate = 38400;

// Boards pad names with blanks; the entry gates compare them with what the caller types.
std::string TrimRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

// Digits too many for a number are still a handle, one that names no descriptor: said as such
// rather than as a file that could not be read.
std::string handleShown;

void TakeHandle(TextReader& r, Door32Info& d) {
    if (r.failed) return;
    std::string line = ReadTextLine(r);
    if (ParseNumberLine(line, d.commHandle)) {
        handleShown = std::to_string(d.commHandle);
        return;
    }
    size_t start = line.find_first_not_of(" \t");
    size_t end = line.find_first_of(" \t", start);
    std::string word = start == std::string::npos ? "" : line.substr(start, end - start);
    size_t digits = word.find_first_not_of("+-") == 1 ? 1 : 0;
    if (word.size() > digits && word.find_first_not_of("0123456789", digits) == std::string::npos) {
        d.commHandle = -1;
        handleShown = word;
        return;
    }
    r.failed = true;
}

void TakeDoor32Sys(TextReader& r) {
    CallerInfo& c = callerInfo;
    Door32Info& d = door32Info;
    d.commType = ReadNumberLine(r);                             // 1
    TakeHandle(r, d);                                           // 2
    int32_t rate = ReadNumberLine(r);                           // 3
    SkipLine(r);                                                // 4: the board's name and version
    SkipLine(r);                                                // 5: the caller's record number
    c.userName = TrimRight(ReadTextLine(r));                    // 6
    c.userAlias = TrimRight(ReadTextLine(r));                   // 7
    c.securityLevel = static_cast<int16_t>(ReadNumberLine(r));  // 8
    // Minutes, as the format says, although one board is known to write seconds here.
    c.minutesLeft = static_cast<int16_t>(ReadNumberLine(r));  // 9
    d.emulation = ReadNumberLine(r);                          // 10
    SkipLine(r);                                              // 11: node
    c.ansiGraphics = d.emulation >= 1;
    c.comPort = 0;
    // Every comm type is a caller on a connection: a local logon is the command line's "/L".
    c.baudRate = rate > 0 ? rate : kHandedOverRate;
}

[[noreturn]] void HandleFailure(const std::string& why) {
    DoorStartupFailure("\xFE ERROR: Unable to open DOOR32.SYS comm handle " + handleShown + ": " +
                       why);
}

}  // namespace

std::string Door32LineName(int32_t commType, int32_t handle) {
    std::string fd = "fd:" + std::to_string(handle);
    if (commType == kDoor32Serial) return fd;
    if (commType == kDoor32Telnet) return "telnet:" + fd;
    return "";
}

void ReadDoor32Sys() {
    door32Info = Door32Info{};
    handleShown.clear();
    ReadTextDropFile({"door32.sys", "DOOR32.SYS not found!", "DOOR32.SYS!", "DOOR32.SYS!",
                      "ERROR reading from file: "},
                     TakeDoor32Sys);
    door32Info.used = true;
    const Door32Info& d = door32Info;
    if (d.commType != kDoor32Local && d.commType != kDoor32Serial && d.commType != kDoor32Telnet)
        DoorStartupFailure("\xFE ERROR: Unknown comm type " + std::to_string(d.commType) + " in " +
                           DropFileShownPath() + "DOOR32.SYS!");
    SerialSetDropFileLine("", "");
    // A line named outright wins; the handle is then not the board's connection to us.
    if (!SerialLineOverride().empty()) return;
    Door32LineChoice choice = Door32ChooseLine(d.commType, d.commHandle, SerialInputKindOf(0),
                                               Door32StateOfHandle(d.commHandle));
    if (!choice.failure.empty()) HandleFailure(choice.failure);
    SerialSetDropFileLine(choice.line,
                          choice.line == "stdio" ? "DOOR32.SYS" : "DOOR32.SYS comm handle");
}
