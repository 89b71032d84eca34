#pragma once
#include <string>
#include <vector>

void DoorStartup(const std::vector<std::string>& args);
// Runs once; a second call does nothing.
void DoorExitHandler();
// The whole program around an application body: start-up, body, exit handler, exit code.
int DoorRunProgram(const std::vector<std::string>& args, void (*application)());
