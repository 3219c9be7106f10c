#pragma once
// The game executable's shell: single instance, main window, message loop,
// and the start-up and shut-down of the engine.
#include <initializer_list>
#include <locale>

#include <windows.h>

// Window class name, also the name of the single-instance mutex.
inline constexpr const WCHAR* kMainWindowClass = u"systemω";
inline constexpr const WCHAR* kMainWindowTitle = u"DAWN LACE";
inline constexpr DWORD kMainWindowStyle = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
inline constexpr int kClientWidth = 800;
inline constexpr int kClientHeight = 600;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);

ATOM RegisterMainWindowClass();
HWND CreateMainWindow();
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Pumps messages until WM_QUIT (returns its wParam) or until GetMessageW
// fails (returns -1).
using GetMessageProc = BOOL(WINAPI*)(LPMSG, HWND, UINT, UINT);
int RunMessageLoop(GetMessageProc getMessage = &GetMessageW);

// Whether the script module runs: when it does not, a close request ends
// the program itself instead of asking the script.
void SetScripterRunning(bool running);

// Run-time library locale: Japanese when the system has it, else unchanged.
void SetGameLocale();
// Makes the first of these locales that the system has the global one (as
// ApplyGameLocale does); false, and nothing changed, when it has none.
bool SetGameLocaleFrom(std::initializer_list<const char*> names);
// The global locale: every category of `named`, the numeric punctuation of
// the classic locale.
void ApplyGameLocale(const std::locale& named);

// Engine loading (EngineImports.cpp): installs the delay-load hook that
// loads the engine from "./plugin/", and tells whether the engine or one of
// its exports could not be had.
void InstallEngineLoader();
bool EngineLoadFailed();
const WCHAR* EngineLoadFailureText();
