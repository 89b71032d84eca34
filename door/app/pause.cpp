#include "door/app/pause.h"

#include "door/term/door_input.h"
#include "door/term/door_output.h"

void PauseForSpace() {
    // Every other key redraws the prompt; a plain caller, who cannot be positioned, gets it
    // again right after the last one.
    for (;;) {
        DoorGotoXY(23, 22);
        DoorSetColor(11, 0);
        DoorWrite("-=*> ");
        DoorSetColor(3, 0);
        DoorWrite("Hit Space To Continue ");
        DoorSetColor(11, 0);
        DoorWrite("<*=-");
        if (DoorReadKey() == ' ') return;
    }
}
