#pragma once

// The intake application, run once DoorStartup has set up the caller and the screens.
void IntakeMain();
void ShowStartupChecks();
