#pragma once
// Where the caller's raised level goes when the caller leaves: the ways TAVRIN_WRITEBACK lists
// (DOOR.SYS, MODUSER.DAT) and the sysop's TAVRIN_LEVEL_COMMAND, and the line that says which
// of them took it.
#include <string>
#include <vector>

// Reads TAVRIN_WRITEBACK (a misspelt list is a start-up failure) and remembers the level and
// minutes the drop file gave, before anything in the call can change them.
void LevelWriteBackStart();
// At the caller's exit, where the DOOR.SYS write-back belongs: runs each write-back listed and,
// when the level or the minutes changed, MODUSER.DAT and the level command.
void LevelWriteBack();

// The line for the caller log, without a leading marker: the level, the minutes added when
// there are any, and the names of the write-backs that took them.
std::string LevelWentText(int securityLevel, int minutesAdded,
                          const std::vector<std::string>& targets);
