#pragma once
// Dropping the caller's line: DTR first, then the Hayes escape and ATH0 if carrier stays.
#include <string>

void DoorHangUp();
// Sends a modem command: "~" pauses 500 ms, "^X" sends the control character of X, every item
// is followed by 50 ms.
void ModemCommand(const std::string& command);
