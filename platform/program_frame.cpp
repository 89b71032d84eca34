#include "platform/program_frame.h"

#include <exception>

void ProgramEnd(int code) {
    throw ProgramExitRequest{code};
}

std::string ProgramRunTimeErrorLine(int dosError, const std::string& what) {
    return "Runtime error " + std::to_string(dosError) + ": " + what;
}

int ProgramRun(const std::function<void()>& body, PlatformSignalHook signalHook,
               void (*exitHandler)(), std::string& unexpected) {
    PlatformInstallSignals();
    PlatformSetSignalHook(signalHook);
    int code = 0;
    try {
        body();
    } catch (const ProgramExitRequest& request) {
        code = request.code;
    } catch (const std::exception& e) {
        // Nothing should get here; the program still ends as orderly as it can and says why.
        unexpected = e.what();
        code = 1;
    }
    exitHandler();
    return code;
}
