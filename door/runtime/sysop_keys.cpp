#include "door/runtime/sysop_keys.h"

#include "door/term/console.h"

char HandleLocalKey() {
    uint8_t key = ConsoleReadKey();
    if (key != 0) return static_cast<char>(key);
    ConsoleReadKey();  // the scan code; no function key is acted on yet
    return 0;
}
