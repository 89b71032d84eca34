/*
 * Makes the setup program's exit code the process's exit status.
 */
#include "setup/setup.h"

int main() {
    return SetupRunProgram();
}
