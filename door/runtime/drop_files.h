#pragma once
// The drop-file readers. Each finds its file in doorConfig.dropFilePath (names matched whatever
// their letter case), fills callerInfo and ends the program with its message on any failure.
#include <string>

#include "door/runtime/text_reader.h"

// The messages of one text reader, each after "■ " and the upper-cased drop-file directory.
struct DropFileTexts {
    const char* fileName;    // as asked for on disk, e.g. "door.sys"
    const char* notFound;    // e.g. "DOOR.SYS not found!"
    const char* openFailed;  // e.g. "DOOR.SYS!" after "ERROR opening file:  "
    const char* readFailed;  // whole tail after the path, e.g. "DOOR.SYS"
    const char* readPrefix;  // e.g. "ERROR: Could not read from file: "
};

// The shape every text reader shares: test that the file is readable, open it, let take() read
// the lines, then report a failed read after the whole file was read.
void ReadTextDropFile(const DropFileTexts& texts, void (*take)(TextReader& reader));
// Which file the text reader read at start-up, so that what is written back later goes to that
// file and no other put in its place.
extern DosFileId dropFileRead;
extern std::string dropFileReadName;  // as asked for on disk, e.g. "door.sys"
// A flag line holds value exactly, blanks after it aside (boards pad these lines).
bool FlagLineIs(const std::string& line, const char* value);
// Full path of a drop file in the configured directory, resolved regardless of case.
std::string DropFilePath(const std::string& fileName);
// The configured directory as messages show it: as door.cfg spells it.
std::string DropFileShownPath();

void ReadDoorSys();
void ReadDorinfoDef();
void ReadChainTxt();
