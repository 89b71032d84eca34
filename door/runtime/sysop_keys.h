#pragma once
// The sysop at the local keyboard: ordinary keys go back to whoever is reading, the function
// keys are acted on here.
#include <cstdint>

// Reads one waiting local key: an ordinary key comes back as its byte; an extended key is acted
// on (or ignored) and gives 0.
char HandleLocalKey();

// PC scan codes of the keys the sysop has.
constexpr uint8_t kScanAltD = 0x20;
constexpr uint8_t kScanF6 = 0x40;
constexpr uint8_t kScanF7 = 0x41;
constexpr uint8_t kScanF9 = 0x43;
constexpr uint8_t kScanF10 = 0x44;
constexpr uint8_t kScanHome = 0x47;
