#pragma once
// CALLINFO.BBS, SFDOORS.DAT, TRIBBS.SYS and the binary PCBOARD.SYS with its USERS file.
#include <cstdint>
#include <string>

#include "door/runtime/drop_files.h"

void ReadCallinfoBbs();
void ReadSfdoorsDat();
void ReadPcboardSys();
void ReadTribbsSys();

// Removes blanks (0x20 only) from the start, then from the end.
void TrimSpaces(std::string& text);

constexpr size_t kPcboardSysRecordSize = 128;
constexpr size_t kUsersRecordSize = 400;
