#pragma once
// Every subsystem's state back to how the programs start, through each one's reset routine. A
// fixture derives from FreshDoorState (first, so that it runs before the fixture's own setup)
// instead of clearing records field by field.
#include "door/app/forms_log.h"
#include "door/app/menus.h"
#include "door/app/new_user_form.h"
#include "door/app/sysop_control.h"
#include "door/runtime/caller_info.h"
#include "door/runtime/door32.h"
#include "door/runtime/door_config.h"
#include "door/runtime/door_exit.h"
#include "door/runtime/drop_files.h"
#include "door/runtime/status_line.h"
#include "door/serial/host_services.h"
#include "door/serial/serial.h"
#include "door/serial/serial_layers.h"
#include "door/term/chat.h"
#include "door/term/door_input.h"
#include "door/term/door_output.h"
#include "door/term/local_ansi.h"
#include "setup/setup_exit.h"

inline void ResetDoorState() {
    SerialReset();
    SerialLayersReset();
    HostServicesReset();
    CallerInfoReset();
    StatusLineReset();
    DoorExitReset();
    DoorConfigReset();
    Door32Reset();
    DropFilesReset();
    LocalAnsiReset();
    DoorInputReset();
    DoorOutputReset();
    ChatReset();
    MenusReset();
    SysopControlReset();
    FormsLogReset();
    NewUserFormReset();
    SetupClearFailure();
}

struct FreshDoorState {
    FreshDoorState() { ResetDoorState(); }
    ~FreshDoorState() { ResetDoorState(); }
    FreshDoorState(const FreshDoorState&) = delete;
    FreshDoorState& operator=(const FreshDoorState&) = delete;
};
