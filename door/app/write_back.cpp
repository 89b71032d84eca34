#include "door/app/write_back.h"

#include <errno.h>
#include <sys/stat.h>

#include "door/app/app_files.h"
#include "door/app/sysop_control.h"
#include "door/runtime/caller_info.h"
#include "door/runtime/door32.h"
#include "door/runtime/door_config.h"
#include "door/runtime/door_exit.h"
#include "door/runtime/text_reader.h"
#include "platform/dos_files.h"

namespace {

constexpr int kDoorSysLines = 52;
constexpr int kLevelLine = 15;
constexpr int kMinutesLine = 19;

}  // namespace

std::string DropFileWithLevelAndMinutes(const std::string& oldBytes, int16_t securityLevel,
                                        int16_t minutesLeft) {
    TextReader reader;
    TextReaderFromBytes(reader, oldBytes);
    std::string out;
    for (int line = 1; line <= kDoorSysLines; ++line) {
        std::string text = ReadTextLine(reader);
        if (line == kLevelLine) text = std::to_string(securityLevel);
        if (line == kMinutesLine) text = std::to_string(minutesLeft);
        out += text + "\r\n";
    }
    return out;
}

void WriteBackDropFile() {
    std::string name = DropFileDirectory(doorCfgLines[2]) + "door.sys";
    std::string resolved = DosResolvePath(name);
    // DOOR32.SYS has no place for the level. Most boards write a DOOR.SYS beside it; without one
    // the sysop is told why the level stays as it was, instead of the door stopping. A drop-file
    // directory that has gone (error 3, not 2) is a fault of the call and stops it as usual.
    struct stat st {};
    if (door32Info.used && stat(resolved.c_str(), &st) != 0 && errno == ENOENT &&
        DosErrorForPath(resolved, ENOENT, false) == 2) {
        DoorLocalMessage(
            "\xFE No DOOR.SYS beside DOOR32.SYS: the security level was not written back.");
        LogCaller("No DOOR.SYS beside DOOR32.SYS: security level not written back.");
        return;
    }
    std::string oldBytes;
    if (!DosReadWholeFile(resolved, oldBytes))
        DoorFileFailure(DosErrorForPath(resolved, errno, false), name);
    std::string newBytes =
        DropFileWithLevelAndMinutes(oldBytes, callerInfo.securityLevel, callerInfo.minutesLeft);
    // Nothing to change: the board's file stays as it is, links and all.
    if (newBytes == oldBytes) return;
    int err = DosReplaceFile(resolved, newBytes);
    if (err) DoorFileFailure(err, name);
}
