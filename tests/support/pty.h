#pragma once
// The one pseudo-terminal helper: a pty whose slave side the door is given while the test holds
// the master as the caller's end, and a reader for what arrives on a descriptor.
#include <cstddef>
#include <string>

struct PseudoTerminal {
    int master = -1;
    int slave = -1;
    std::string slavePath;
    // The master only; the door opens slavePath itself.
    bool OpenMaster();
    // Both sides.
    bool Open();
    void CloseMaster();
    ~PseudoTerminal();
};

// What arrives on fd until want bytes came, the other end closed or waitMs passed.
std::string ReadArriving(int fd, size_t want, int waitMs = 2000);
