/*
 * Flattens a message to one line, then sends it to the Unix socket the environment names, or else
 * through syslog(3).
 */
#include "platform/system_log.h"

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr char kIdent[] = "tavrin-door";

std::string OneLine(const std::string& text) {
    std::string line = text;
    // Without the cast, a signed char holding UTF-8 byte 0xC3 would be -61 and get blanked.
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return line;
}

// The same datagram syslog(3) sends, without a time stamp (the receiver adds one).
void SendToSocket(const char* path, int priority, const std::string& line) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero that strcpy copies; a longer one drops the
    // message.
    if (strlen(path) >= sizeof address.sun_path) return;
    strcpy(address.sun_path, path);
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // LOG_USER is 8, so an error (3) is sent as 11 and a notice (5) as 13.
    std::string datagram = "<" + std::to_string(LOG_USER | priority) + ">" + kIdent + "[" +
                           std::to_string(getpid()) + "]: " + line;
    sendto(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL,
           reinterpret_cast<const sockaddr*>(&address), sizeof address);
    close(fd);
}

}  // namespace

void PlatformSystemLog(PlatformLogLevel level, const std::string& text) {
    const int priority = level == kLogError ? LOG_ERR : LOG_NOTICE;
    const std::string line = OneLine(text);
    const char* path = getenv("TAVRIN_SYSLOG_SOCKET");
    if (path && *path) {
        SendToSocket(path, priority, line);
        return;
    }
    openlog(kIdent, LOG_PID, LOG_USER);
    // Passed as an argument, a percent sign in the text is not read as a format.
    syslog(priority, "%s", line.c_str());
    closelog();
}
