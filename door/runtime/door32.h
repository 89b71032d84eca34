#pragma once
// DOOR32.SYS, the drop file of today's boards: eleven lines, the caller's connection given as a
// comm type and an open handle rather than a COM port.
#include <cstdint>
#include <string>

// Type 0 is "local" in the format; on Linux boards it is a remote caller on standard I/O.
enum Door32CommType : int32_t { kDoor32Local = 0, kDoor32Serial = 1, kDoor32Telnet = 2 };

// What DOOR32.SYS said beyond CallerInfo.
struct Door32Info {
    bool used = false;  // the caller came from DOOR32.SYS
    int32_t commType = kDoor32Local;
    int32_t commHandle = 0;
    int32_t emulation = 0;  // 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 max graphics
};

extern Door32Info door32Info;

// Highest descriptor number taken as a handle; anything above is no descriptor of this process.
constexpr int32_t kDoor32MaxHandle = 1 << 20;

// The caller's line for a comm type and handle: "fd:N", "telnet:fd:N", or "" for a local caller.
std::string Door32LineName(int32_t commType, int32_t handle);

// Fills callerInfo from DOOR32.SYS, or ends the program. The caller is always remote; the line
// (Door32ChooseLine) is standard I/O or the handle, unless TAVRIN_LINE names another.
void ReadDoor32Sys();
