#pragma once

// The "Hit Space To Continue" prompt on row 22; waits for the space bar, leaves the cursor after
// the prompt and writes no line end.
void PauseForSpace();
