#include "door/runtime/line_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

// Real descriptors, judged by what they are: a board's pty, a second one for the sysop, a pipe
// pair and a socket pair.
struct LineGuardTest : ::testing::Test {
    std::vector<int> fds;
    int Keep(int fd) {
        fds.push_back(fd);
        return fd;
    }
    void Pty(int& master, int& slave) {
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        Keep(master);
        Keep(slave);
    }
    void TearDown() override {
        for (int fd : fds) close(fd);
    }
    static SerialEndpoint E(int fd) { return SerialEndpointOfFd(fd); }
};

TEST_F(LineGuardTest, TheLineAgainstTheDoorsOwnTerminals) {
    int master = -1, slave = -1, otherMaster = -1, otherSlave = -1;
    Pty(master, slave);
    Pty(otherMaster, otherSlave);
    int byPath = Keep(open(ttyname(slave), O_RDWR | O_NOCTTY));
    int pipeIn[2], pipeOut[2], sockets[2];
    ASSERT_EQ(pipe(pipeIn), 0);
    ASSERT_EQ(pipe(pipeOut), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    for (int fd : {pipeIn[0], pipeIn[1], pipeOut[0], pipeOut[1], sockets[0], sockets[1]}) Keep(fd);
    int slaveCopy = Keep(dup(slave));
    int masterCopy = Keep(dup(master));
    int socketCopy = Keep(dup(sockets[1]));
    SerialEndpoint controlling = E(otherSlave);
    controlling.controllingTerminal = true;
    SerialEndpoint controllingToo = E(-1);
    controllingToo.valid = true;
    controllingToo.controllingTerminal = true;  // the same terminal opened as /dev/tty

    const DoorOwnEndpoints onPty = {{E(slave), E(slave), E(slave)}, false, {}};
    const DoorOwnEndpoints onPipes = {{E(pipeIn[0]), E(pipeOut[1]), E(pipeOut[1])}, false, {}};
    const DoorOwnEndpoints namedConsole = {{E(slave), E(slave), E(slave)}, true, E(otherSlave)};
    const DoorOwnEndpoints namedIsLine = {{E(slave), E(slave), E(otherSlave)}, true, E(byPath)};
    const DoorOwnEndpoints onMaster = {{E(master), E(master), E(pipeOut[1])}, false, {}};
    const DoorOwnEndpoints onSocket = {{E(sockets[1]), E(sockets[1]), E(pipeOut[1])}, false, {}};
    const DoorOwnEndpoints withTty = {{controllingToo, controllingToo, E(pipeOut[1])}, false, {}};
    struct Case {
        const char* what;
        SerialEndpoint in, out;
        const DoorOwnEndpoints& own;
        bool console, stderrToo;
    } cases[] = {
        {"fd:N, a copy of descriptor 0", E(slaveCopy), E(slaveCopy), onPty, true, true},
        {"the pty's path", E(byPath), E(byPath), onPty, true, true},
        {"stdio on the pty", E(slave), E(slave), onPty, true, true},
        {"another pty", E(otherSlave), E(otherSlave), onPty, false, false},
        {"stdio on pipes, stderr the output pipe", E(pipeIn[0]), E(pipeOut[1]), onPipes, true,
         true},
        {"a pipe of its own", E(pipeIn[1]), E(pipeIn[1]), onSocket, false, false},
        {"stdio, the sysop's terminal named", E(slave), E(slave), namedConsole, false, true},
        {"the named terminal is the line", E(slaveCopy), E(slaveCopy), namedIsLine, true, false},
        {"a copy of the master", E(masterCopy), E(masterCopy), onMaster, true, false},
        {"another pty's master", E(otherMaster), E(otherMaster), onMaster, false, false},
        {"the socket copied", E(socketCopy), E(socketCopy), onSocket, true, false},
        {"the socket's other end", E(sockets[0]), E(sockets[0]), onSocket, false, false},
        {"the controlling terminal", controlling, controlling, onPipes, true, false},
        {"/dev/tty for the terminal on 0", controlling, controlling, withTty, true, false},
        {"a closed descriptor", E(-1), E(-1), onPty, false, false},
    };
    for (const Case& c : cases) {
        SerialEndpoint line[2] = {c.in, c.out};
        DoorLineVerdict v = DoorJudgeLine(line, c.own);
        EXPECT_EQ(v.consoleIsLine, c.console) << c.what;
        EXPECT_EQ(v.stderrIsLine, c.stderrToo) << c.what;
    }
}

}  // namespace
