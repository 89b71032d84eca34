#include "door/app/sysop_control.h"

#include <errno.h>

#include "door/runtime/door_config.h"
#include "door/runtime/door_exit.h"
#include "door/runtime/text_reader.h"
#include "platform/dos_files.h"

SysopControl sysopControl;
std::string doorCfgLines[6];
std::string callerLog;
const char* const doorVersion = "v5.0";

namespace {

// A number line; an empty line counts as 0 rather than taking the number from the next line.
bool TakeNumber(TextReader& reader, int16_t& field) {
    int32_t value = 0;
    if (!TextReaderAtEnd(reader) && !ParseNumberLine(ReadTextLine(reader), value)) return false;
    field = static_cast<int16_t>(value);
    return true;
}

}  // namespace

int ParseSysopControl(const std::string& bytes, SysopControl& c) {
    TextReader reader;
    TextReaderFromBytes(reader, bytes);
    std::string* textLines1to3[] = {&c.sysopName, &c.allowComments, &c.allowUpgrades};
    for (std::string* field : textLines1to3) *field = ReadTextLine(reader);
    if (!TakeNumber(reader, c.newUserLevel)) return 106;
    if (!TakeNumber(reader, c.visitingSysopLevel)) return 106;
    std::string* textLines6to12[] = {&c.newUserPassword, &c.useDisclaimer, &c.compareWithDropFile,
                                     &c.usePhoneLockout, &c.runsTriBbs,    &c.useSysdefForm,
                                     &c.useInternalForms};
    for (std::string* field : textLines6to12) *field = ReadTextLine(reader);
    if (!TakeNumber(reader, c.visitingSysopMinutes)) return 106;
    return 0;
}

void ReadSysopControl() {
    std::string bytes;
    if (!TextFileRead("sysop.ctl", bytes))
        DoorFileFailure(DosErrorForPath("sysop.ctl", errno, false), "sysop.ctl");
    int err = ParseSysopControl(bytes, sysopControl);
    if (err) DoorFileFailure(err, "sysop.ctl");
}

// The file the door was started with: with one configuration file per node in one directory,
// a fixed name would take another node's drop-file directory and write its DOOR.SYS.
void ReadDoorCfgLines() {
    const std::string name = doorArgs.empty() ? "door.cfg" : doorArgs[0];
    TextReader reader;
    if (!TextReaderOpen(reader, name)) DoorFileFailure(DosErrorForPath(name, errno, false), name);
    if (reader.failed) DoorFileFailure(DosErrorFromErrno(errno, false), name);
    for (int i = 1; i <= 5; ++i) doorCfgLines[i] = ReadTextLine(reader);
}
