#pragma once
// The sysop at the local keyboard.

// Reads one waiting local key: an ordinary key comes back as its byte; an extended key is acted
// on (or ignored) and gives 0.
char HandleLocalKey();
