#include "door/app/app_files.h"

#include "door/app/sysop_control.h"
#include "door/runtime/caller_info.h"
#include "door/runtime/door_exit.h"
#include "platform/dos_files.h"

bool FileExists(const std::string& name) {
    return DosFileOpensReadWrite(name);
}

void AppendOrStop(const std::string& name, const std::string& bytes, bool create) {
    int err = DosAppendFile(name, bytes, create);
    if (err) DoorFileFailure(err, name);
}

void LogCaller(const std::string& line) {
    if (sysopControl.runsTriBbs != "Y") return;
    // One write per line, so lines of several nodes sharing the log never interleave.
    AppendOrStop(callerLog, CutTo255(line) + "\r\n", false);
}
