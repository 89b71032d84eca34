#include "door/app/write_back.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "door/app/app_files.h"
#include "door/app/sysop_control.h"
#include "door/runtime/caller_info.h"
#include "door/runtime/door32.h"
#include "door/runtime/door_config.h"
#include "door/runtime/door_exit.h"
#include "door/runtime/drop_files.h"
#include "door/runtime/text_reader.h"
#include "platform/dos_files.h"

namespace {

constexpr int kDoorSysLines = 52;
constexpr int kLevelLine = 15;
constexpr int kMinutesLine = 19;
constexpr int kCallerNameLine = 10;
constexpr time_t kStaleSeconds = 60;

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

namespace {

std::string TrimmedUpper(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t");
    std::string out = text.substr(start, end - start + 1);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Boards that write DOOR32.SYS may leave a DOOR.SYS of an earlier call or door beside it: that
// one is this call's only when it names the same caller and is not older than DOOR32.SYS by
// more than a minute.
bool DoorSysIsThisCalls(const std::string& bytes, const DosFileId& doorSys) {
    TextReader reader;
    TextReaderFromBytes(reader, bytes);
    for (int line = 1; line < kCallerNameLine; ++line) SkipLine(reader);
    if (TrimmedUpper(ReadTextLine(reader)) != TrimmedUpper(callerInfo.userName)) return false;
    return !dropFileRead.known || doorSys.modified >= dropFileRead.modified - kStaleSeconds;
}

[[noreturn]] void StopOnRead(int err, const std::string& resolved, const std::string& name) {
    DoorFileFailure(DosErrorForPath(resolved, err, false), name);
}

}  // namespace

bool WriteBackDropFile(bool tellWhenAbsent) {
    std::string name = DropFileDirectory(doorCfgLines[2]) + "door.sys";
    std::string resolved = DosResolvePath(name);
    DosFileId opened;
    int fd = DosOpenFile(resolved, O_RDONLY, 0, &opened);
    int openError = errno;
    std::string oldBytes;
    if (fd >= 0 && !TextFileLoad(fd, oldBytes)) {
        int err = errno;
        close(fd);
        DoorFileFailure(DosErrorFromErrno(err, false), name);
    }
    if (fd >= 0) close(fd);
    // DOOR32.SYS has no place for the level. Most boards write a DOOR.SYS beside it; without one
    // (or with one left from another call) the sysop is told why the level stays as it was,
    // instead of the door stopping. A drop-file directory that has gone (error 3, not 2) is a
    // fault of the call and stops it as usual.
    if (door32Info.used) {
        bool absent =
            fd < 0 && openError == ENOENT && DosErrorForPath(resolved, ENOENT, false) == 2;
        if (absent || (fd >= 0 && !DoorSysIsThisCalls(oldBytes, opened))) {
            if (tellWhenAbsent) {
                DoorLocalMessage(
                    "\xFE No DOOR.SYS beside DOOR32.SYS: the security level was not written "
                    "back.");
                LogCaller("No DOOR.SYS beside DOOR32.SYS: security level not written back.");
            }
            return false;
        }
    }
    if (fd < 0) StopOnRead(openError, resolved, name);
    // Only the file read at start-up is the board's answer for this call: another file (or a
    // link) put in its place since is refused, and nothing is written.
    if (dropFileReadName == "door.sys" && !door32Info.used && !DosSameFile(opened, dropFileRead))
        DoorFileFailure(5, name);
    std::string newBytes =
        DropFileWithLevelAndMinutes(oldBytes, callerInfo.securityLevel, callerInfo.minutesLeft);
    // Nothing to change: the board's file stays as it is, links and all.
    if (newBytes == oldBytes) return true;
    int err = DosReplaceSameFile(resolved, newBytes, opened);
    if (err) DoorFileFailure(err, name);
    return true;
}
