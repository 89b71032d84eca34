#pragma once

// Entry screens and gates, the menu until "!", and the exit sequence; ends the program.
void CallerFlow();
