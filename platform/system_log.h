#pragma once
// The system log, for what the sysop must be told when standard error is the caller's
// connection: facility user, ident tavrin-door. TAVRIN_SYSLOG_SOCKET, when set, names a Unix
// datagram socket that gets the same lines in place of the system's (for tests and chroots).
#include <string>

enum PlatformLogLevel { kLogError, kLogNotice };

// One line of UTF-8 text; line ends and control bytes in it are replaced by blanks.
void PlatformSystemLog(PlatformLogLevel level, const std::string& text);
