#pragma once
// door.cfg, the command line and the local logon.
#include <cstdint>
#include <string>
#include <vector>

struct DoorConfig {
    std::string dropFilePath;  // always ends with a separator after loading
    int32_t lockedBaudRate = 0;
    int16_t nonstandardIrq = 0;
};

extern DoorConfig doorConfig;
extern std::vector<std::string> doorArgs;  // the command line parameters, without the program name

std::string UpperCase(const std::string& text);
void LoadDoorConfig();
// door.cfg line 2 as a directory to join file names to: a separator is added when it has none,
// so that "/srv/bbs/node1" and "/srv/bbs/node1/" both name DOOR.SYS inside node1.
std::string DropFileDirectory(const std::string& line2);
