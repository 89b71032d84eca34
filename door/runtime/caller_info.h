#pragma once
// Who the caller is and how the caller is connected; filled once at start-up.
#include <cstdint>
#include <string>

struct CallerInfo {
    std::string userName;
    std::string userAlias;
    std::string userPhone;
    int16_t securityLevel = 0;
    int16_t minutesLeft = 60;
    bool ansiGraphics = true;
    int32_t baudRate = 0;  // 0: a local caller
    int16_t comPort = 0;
    // The rate a drop file gives beside port 0, which makes the caller local; used only for a
    // caller handed over on a connection (TAVRIN_LINE), who is remote whatever the port.
    int32_t portZeroRate = 0;
};

extern CallerInfo callerInfo;

// True when name is not empty and the file opens for reading (closed again at once).
bool FileReadable(const std::string& name);
// The fourth character of a "COMn" line as a decimal digit; anything else gives 0.
int16_t PortCharacter(const std::string& line);
// A port line: a lone digit (blanks around it allowed), as some boards write it, is that port;
// anything else is read as "COMn" by its fourth character.
int16_t PortLine(const std::string& line);
// Cuts a byte string to its first 255 bytes.
std::string CutTo255(const std::string& text);
