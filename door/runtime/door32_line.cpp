#include "door/runtime/door32_line.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>

#include "door/runtime/door32.h"

namespace {

// A board that pumps a socket into pipes or a pseudo-terminal still lets the door inherit that
// socket; reading it would take the caller's keys from the board. Standard input wins wherever
// it can be the caller.
bool CallerOnStdio(SerialInputKind input) {
    return input == kInputTerminal || input == kInputPipe || input == kInputSocket;
}

const char* HandleFailure(Door32HandleState state) {
    if (state == kHandleNone) return "not a descriptor";
    if (state == kHandleClosed) return strerror(EBADF);
    return "not a socket";
}

}  // namespace

Door32LineChoice Door32ChooseLine(int32_t commType, int32_t handle, SerialInputKind input,
                                  Door32HandleState state) {
    const bool noHandle = state == kHandleNone;
    if (commType == kDoor32Local || (commType == kDoor32Telnet && noHandle)) {
        if (CallerOnStdio(input)) return {"stdio", ""};
        if (state == kHandleSocket) return {Door32LineName(kDoor32Telnet, handle), ""};
        return {"", HandleFailure(state)};
    }
    if (state == kHandleNone || state == kHandleClosed) return {"", HandleFailure(state)};
    return {Door32LineName(commType, handle), ""};
}

Door32HandleState Door32StateOfHandle(int32_t handle) {
    if (handle < 0 || handle > kDoor32MaxHandle) return kHandleNone;
    if (fcntl(handle, F_GETFD) < 0) return kHandleClosed;
    return SerialIsSocket(handle) ? kHandleSocket : kHandleOpen;
}
