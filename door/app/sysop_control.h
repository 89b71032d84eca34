#pragma once
// sysop.ctl, the door's own settings, and the second read of door.cfg.
#include <cstdint>
#include <string>

struct SysopControl {
    std::string sysopName;
    std::string allowComments;
    std::string allowUpgrades;
    int16_t newUserLevel = 0;
    int16_t visitingSysopLevel = 0;
    std::string newUserPassword;
    std::string useDisclaimer;
    std::string compareWithDropFile;
    std::string usePhoneLockout;
    std::string runsTriBbs;
    std::string useSysdefForm;
    std::string useInternalForms;
    int16_t visitingSysopMinutes = 0;
};

extern SysopControl sysopControl;
// doorCfgLines[1] to doorCfgLines[5]; index 0 is unused.
extern std::string doorCfgLines[6];
extern std::string callerLog;
// Back to an unread sysop.ctl and door.cfg copy.
void SysopControlReset();
extern const char* const doorVersion;

// Parses the bytes of sysop.ctl. Returns 0, or 106 when a number line holds no number.
int ParseSysopControl(const std::string& bytes, SysopControl& control);
// Reads sysop.ctl from the current directory; a failure is the run-time failure stop.
void ReadSysopControl();
// Reads the first five lines of door.cfg in the current directory into doorCfgLines.
void ReadDoorCfgLines();
