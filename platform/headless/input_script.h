#pragma once
// Timed input for the headless backend: a script of events that fire as the
// virtual clock reaches their times (see WinportTestLoadInputScript in
// winport/test_core.h for the format).
#include <string>

namespace winport {

// Parses the script and, when it is valid, switches the platform clock to
// the virtual clock at 0 and arms the events (replacing any armed before).
// On an error nothing is armed and `error` names the line and the fault.
bool LoadInputScript(const std::string& text, std::string* error);

// Disarms the events of the script loaded before (WinportTestReset).
void ResetInputScript();

// Reads the file named by WINPORT_HEADLESS_SCRIPT, when set, and arms it;
// a file that cannot be read or parsed is reported on stderr and ignored.
void LoadInputScriptFromEnvironment();

}  // namespace winport
