/*
 * Hands the command-line arguments and IntakeMain to DoorRunProgram and returns its result.
 */
#include <string>
#include <vector>

#include "door/app/intake.h"
#include "door/runtime/door_startup.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return DoorRunProgram(args, IntakeMain);
}
