/*
 * Takes the caller's changed security level and minutes back to the board. LevelWriteBackStart
 * keeps the starting values and the parsed write-back list in atStart, and LevelWriteBack later
 * compares callerInfo with them. It must run before anything alters callerInfo, because both the
 * test for a change and the added minutes are measured from that snapshot. At exit DOOR.SYS comes
 * first, then MODUSER.DAT, then the sysop's command, and the names gathered on the way form one
 * line for the sysop and the caller log.
 */
#include "door/app/level_writeback.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "door/app/app_files.h"
#include "door/app/level_command.h"
#include "door/app/moduser.h"
#include "door/app/sysop_control.h"
#include "door/app/write_back.h"
#include "door/app/writeback_list.h"
#include "door/runtime/caller_info.h"
#include "door/runtime/door_config.h"
#include "door/runtime/door_exit.h"
#include "door/term/console.h"
#include "platform/dos_files.h"

namespace {

// Given both to the run and to the failure text, so the time reported is the time waited.
constexpr int kCommandTimeoutMs = 10000;
constexpr size_t kShownOutputLines = 10;
constexpr size_t kShownLineBytes = 200;

// The baseline for the exit comparison; taken tells a real snapshot from the zeros the struct
// begins with.
struct LevelAtStart {
    bool taken = false;
    int level = 0;
    int minutes = 0;
    WriteBackList list;
};
LevelAtStart atStart;

// An unset variable and an empty one read the same, so either means no command; building a string
// from getenv's null would be undefined.
std::string Environment(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

// The program's output may reach the sysop's terminal only where the console is not drawing on
// it, and never the caller's connection.
int CommandOutput() {
    // F_GETFD fails on a closed descriptor, so a door started without standard error sends the
    // output to /dev/null.
    if (!DoorStderrUsable() || fcntl(2, F_GETFD) < 0) return kLevelOutputNull;
    // Capturing is needed only when standard error is itself a terminal beside the console;
    // redirected to a file, it goes to the program directly.
    if (ConsoleHasTerminal() && isatty(2)) return kLevelOutputCapture;
    return 2;
}

// The program's own words, held for the sysop's standard error like the door's own lines, so
// they do not land in the middle of the console's picture.
void ShowCommandOutput(const std::string& command, const std::string& output) {
    size_t start = 0;
    // With "a\r\nb" the first pass finds the newline at 2, shows "a" and moves to 3; the second
    // finds none, shows "b" and jumps to the end. Blank lines count towards the limit too.
    for (size_t shown = 0; start < output.size() && shown < kShownOutputLines; ++shown) {
        size_t end = output.find('\n', start);
        std::string line = output.substr(start, end == std::string::npos ? end : end - start);
        start = end == std::string::npos ? output.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > kShownLineBytes) line.resize(kShownLineBytes);
        DoorTellSysop(command + ": " + line);
    }
}

bool RunCommand(const std::string& command, int level, int minutesAdded) {
    std::string dir = DosResolvePath(DropFileDirectory(doorCfgLines[2]));
    LevelCommandCall call;
    call.command = command;
    // The order is what the sysop's program relies on: name, alias, drop file directory, new
    // level, old level, minutes added. The environment carries the same six values by name.
    call.args = {
        callerInfo.userName,   callerInfo.userAlias,          dir,
        std::to_string(level), std::to_string(atStart.level), std::to_string(minutesAdded)};
    call.env = {"TAVRIN_USER_NAME=" + callerInfo.userName,
                "TAVRIN_USER_ALIAS=" + callerInfo.userAlias,
                "TAVRIN_NEW_LEVEL=" + std::to_string(level),
                "TAVRIN_OLD_LEVEL=" + std::to_string(atStart.level),
                "TAVRIN_MINUTES_ADDED=" + std::to_string(minutesAdded),
                "TAVRIN_NODE_DIR=" + dir};
    call.timeoutMs = kCommandTimeoutMs;
    call.outputFd = CommandOutput();
    LevelCommandResult result = RunLevelCommand(call);
    ShowCommandOutput(command, result.output);
    // An empty text is the one sign of success, so a bad exit status, a signal or a timeout is
    // reported here and returns false.
    std::string failure = LevelCommandFailure(command, result, kCommandTimeoutMs);
    if (failure.empty()) return true;
    DoorLocalMessage("\xFE " + failure + ".");
    LogCaller(failure + ".");
    return false;
}

}  // namespace

std::string LevelWentText(int securityLevel, int minutesAdded,
                          const std::vector<std::string>& targets) {
    std::string text = "Security level " + std::to_string(securityLevel);
    // Level 50 with 30 minutes gives "Security level 50 (+30 minutes) sent to DOOR.SYS."; a
    // negative count brings its own minus sign, so only the plus is added.
    if (minutesAdded != 0)
        text += std::string(" (") + (minutesAdded > 0 ? "+" : "") + std::to_string(minutesAdded) +
                " minutes)";
    text += " sent to ";
    for (size_t i = 0; i < targets.size(); ++i) text += (i ? ", " : "") + targets[i];
    return text + ".";
}

void LevelWriteBackStart() {
    std::string badWord;
    WriteBackList list;
    if (!ParseWriteBackList(getenv("TAVRIN_WRITEBACK"), list, badWord))
        DoorStartupFailure("\xFE ERROR: TAVRIN_WRITEBACK: no write-back is called \"" + badWord +
                           "\" (doorsys, moduser)");
    atStart = {true, callerInfo.securityLevel, callerInfo.minutesLeft, list};
}

void LevelWriteBack() {
    // Without a start call the present values become the baseline, so nothing counts as changed
    // and neither MODUSER.DAT nor the command is tried.
    if (!atStart.taken) atStart = {true, callerInfo.securityLevel, callerInfo.minutesLeft, {}};
    int level = callerInfo.securityLevel;
    // Signed: 60 minutes at the start and 45 now give -15.
    int minutesAdded = callerInfo.minutesLeft - atStart.minutes;
    bool changed = level != atStart.level || minutesAdded != 0;
    std::vector<std::string> reached;
    std::string command = Environment("TAVRIN_LEVEL_COMMAND");
    // Where MODUSER.DAT or a command takes the level, a DOOR32.SYS call without a DOOR.SYS is
    // as expected, and saying the level was not written back would be untrue.
    bool otherWay = atStart.list.modUser || !command.empty();
    // Not tied to changed: a listed DOOR.SYS is attempted on every call of this function.
    if (atStart.list.doorSys && WriteBackDropFile(!otherWay)) reached.push_back("DOOR.SYS");
    if (changed && atStart.list.modUser) {
        std::string dir = DropFileDirectory(doorCfgLines[2]);
        int err = WriteModUserFile(dir, ModUserText(level, minutesAdded));
        if (err) DoorFileFailure(err, dir + "MODUSER.DAT");
        reached.push_back("MODUSER.DAT");
    }
    // A command that fails has already been reported by RunCommand, so it is just left out of the
    // list.
    if (changed && !command.empty() && RunCommand(command, level, minutesAdded))
        reached.push_back(command);
    // An unchanged caller gets no line, even if DOOR.SYS was written.
    if (!changed || reached.empty()) return;
    std::string went = LevelWentText(level, minutesAdded, reached);
    DoorLocalMessage("\xFE " + went);
    LogCaller(went);
}
