/*
 * Answers --help and --version itself and otherwise runs the setup program, whose result becomes
 * the exit code. Only the first argument is looked at; one that is neither option starts the
 * questions as if it were absent.
 */
#include <stdio.h>

#include <string>

#include "setup/setup.h"

namespace {

constexpr const char kUsage[] =
    "Usage: tavrin-setup\n"
    "       tavrin-setup --help | --version\n"
    "\n"
    "Asks the sysop the door's questions on this terminal and writes door.cfg and\n"
    "sysop.ctl in the current directory (run it in the door's directory). Where the\n"
    "files exist, each question shows the current value and Enter keeps it.\n"
    "Ctrl-C, or Esc at the start of an answer, leaves without writing the file\n"
    "being asked for.\n"
    "\n"
    "  --help    this text;  --version  the program's name and version\n"
    "\n"
    "Environment:\n"
    "  TERM      the type of the terminal (colours and palette fades where it can)\n"
    "\n"
    "Manual: man tavrin-setup.  README: " TAVRIN_DOC_DIR "/README.md\n";

}  // namespace

int main(int argc, char** argv) {
    std::string first = argc > 1 ? argv[1] : "";
    if (first == "--help") {
        fputs(kUsage, stdout);
        // fputs may only fill the buffer, so the flush is what reveals a failed write and turns it
        // into exit code 1.
        return fflush(stdout) == 0 ? 0 : 1;
    }
    if (first == "--version") {
        fputs("tavrin-setup " TAVRIN_VERSION "\n", stdout);
        return fflush(stdout) == 0 ? 0 : 1;
    }
    return SetupRunProgram();
}
