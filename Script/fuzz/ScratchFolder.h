#pragma once
// The script module's fuzzers run the game in a private temporary folder,
// removed at exit, so that the settings and save files the game writes stay
// away from the caller's folder.
#include <string>

namespace fuzzscratch {

// Makes the paths of the command line absolute (libFuzzer reads them after
// this), then moves into a new temporary folder named after `fuzzer`.
// Gives the first corpus folder of the command line, or an empty string.
std::string EnterScratchFolder(const char* fuzzer, int* argc, char*** argv);

// Ends the process with a message when `condition` does not hold.
void Check(bool condition, const char* fuzzer, const char* what);

}  // namespace fuzzscratch
