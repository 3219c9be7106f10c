#pragma once
// Test API of the platform layer: virtual clock, injected input, captured
// message boxes, debugger output and frames, virtual desktop, failure
// injection and state queries. For tests only; the game never calls it.
//
// VIRTUAL CLOCK
// WinportTestSetVirtualClock(true, start) switches timeGetTime,
// GetTickCount(64) and QueryPerformanceCounter to a virtual millisecond
// clock that starts at `start`. It moves only by what the program does,
// never by how fast the machine runs it: real time plays no part.
//  - Threads that take part in the run: every thread made by CreateThread
//    (from its creation, or from ResumeThread when made suspended, until it
//    ends), the platform's own threads that wait on the clock (the movie
//    graph's streaming threads), the main thread of a program run with
//    WINPORT_HEADLESS_SCRIPT, and any thread that calls
//    WinportTestClockTakePart(true) (until WinportTestClockTakePart(false)
//    or its end). Other threads (a test's main thread, threads of
//    std::thread, a library's own threads) do not take part: they never
//    hold the clock still, except while they are themselves in a timed
//    wait (then they count as a blocked thread with a deadline until the
//    wait returns).
//  - A thread that takes part counts as running unless it is blocked in
//    the platform: a timed wait (WaitForSingleObject /
//    WaitForMultipleObjects with a time-out other than 0, or Sleep(n) with
//    n > 0, which is a timed wait on nothing), an INFINITE wait, a message
//    wait (GetMessageW, WaitMessage, SendMessageW to another thread waiting
//    for the answer), or EnterCriticalSection of a section another thread
//    holds. It counts as running again from the moment something ends the
//    wait (SetEvent, ReleaseMutex, a thread's end, a message posted or
//    sent, an answer, the section left), not from when it is scheduled. A
//    thread blocked outside the platform (a library's lock, a read, a
//    std::thread join) counts as running until it returns.
//  - When every counted thread is blocked, the clock's own thread lets go
//    the timed wait whose deadline (start of the wait + its time-out) is
//    the earliest, if it has come; else it moves the clock to that
//    deadline. Waits due at the same time are let go one at a time, each
//    once every counted thread is blocked again, by deadline and then by
//    rank (the order in which the threads began to take part), so the
//    order of events is the same on every run. A wait let go returns
//    WAIT_TIMEOUT, having consumed exactly its time-out of virtual time.
//  - An object that can satisfy only one of its waits (an auto-reset event
//    set, a mutex released) goes to the wait that began first on the
//    virtual clock, and among waits begun at the same virtual instant to
//    the thread of lowest rank, whichever thread the host ran first. Not
//    so a critical section: among threads blocked on one, the one the host
//    wakes first takes it when it is left.
//  - After each move of the clock, and before any wait it makes due is let
//    go, the null audio device mixes up to the new time (sounds end and
//    buffer notifications are set at that move) and the headless input
//    script fires the events whose time has come. A move, these listeners
//    and the release of the waits it makes due are one ordered step: moves
//    never overlap (one asked for during another waits for it), and no
//    wait is let go while a move is in progress.
//  - A test moves the clock itself with WinportTestAdvanceTime(ms) or
//    WinportTestSetTime(ms) (on the calling thread, which then runs the
//    same audio and input-script catch-up); the timed waits this makes due
//    are let go as above. After WinportTestHoldClock(true) (until
//    WinportTestHoldClock(false) or WinportTestReset) only a test moves the
//    clock: the waits due are still let go in order, but the clock is never
//    moved to a deadline. Waits with time-out 0 and Sleep(0) never move
//    the clock. When nothing counted has a deadline, the clock stays still
//    until something outside signals a waiting thread or a test moves it.
//  - A thread blocked forever on something outside the platform must not
//    take part (a thread made by CreateThread that waits so calls
//    WinportTestClockTakePart(false) first), or the clock stops.
// Switching the virtual clock on reaches the waits already in progress on
// the real clock (kernel waits, Sleep, critical sections of threads that
// take part, the platform's own): they count as blocked from the switch,
// a timed one with what was left of its time-out (a message wait looks
// again within a tenth of a second of real time). Switching it off returns
// to the real clock: waits parked on the virtual clock carry on in real
// time. The end of the process (the main thread's end, exit) ends the run:
// from then on the clock's thread neither moves the clock nor lets a wait
// go, no listener runs, and waits begun afterwards take real time.
//
// INPUT
// The injection functions produce exactly the messages the SDL backend
// produces for the same physical input, posted to the window's thread
// queue (a null HWND means the active window, else the first visible
// top-level window). Coordinates are client coordinates of that window;
// the wheel message carries screen coordinates as Windows does. Mouse
// wParam is the MK_ mask after the event; keys have the Windows lParam
// (repeat count 1, scan code, bit 24 extended, bit 29 Alt held, bit 30
// previous state, bit 31 transition); keys with Alt held (without Control)
// and F10 become WM_SYSKEYDOWN / WM_SYSKEYUP; press VK_MENU for Alt.
// Shift, Control and Alt are held per key: VK_LSHIFT / VK_RSHIFT (and
// VK_LCONTROL / VK_RCONTROL, VK_LMENU / VK_RMENU) name a side, VK_SHIFT
// (VK_CONTROL, VK_MENU) the left one; the message names VK_SHIFT
// (VK_CONTROL, VK_MENU) and the scan code tells the side. Mouse positions
// left of or above the client area (a drag that left the window) are
// negative, packed as signed 16-bit values. The focus leaving the
// application forgets the keys held.
// KEY REPEAT: as on Windows, the last key pressed (WinportTestKeyDown, a
// script's keydown or a real key) repeats while it is held: a WM_KEYDOWN
// (WM_SYSKEYDOWN with Alt) with the previous-state bit 30 set and repeat
// count 1, first 500 ms after the press, then every 33 ms, on the platform
// clock (the virtual clock in tests). The repeats are made when the thread
// of the key's window retrieves its messages (GetMessageW / PeekMessageW),
// at most one per retrieval: a retrieval that comes late gives one repeat,
// and the next comes an interval after it. The key's release, another key
// going down (that key repeats instead; a release of another key changes
// nothing), the focus leaving and WinportTestReset stop the repeat.
// autoRepeat = true injects one repeat by hand (it also restarts the delay).
// The messages are then retrieved by the window thread's GetMessageW /
// PeekMessageW (GetKeyState follows the retrieved messages).
//
// CAPTURE
// After WinportTestReset() message boxes and debugger output are captured
// (not shown, not written to stderr) until WinportTestSetCapture(false).
#include <cstdint>
#include <string>
#include <vector>

#include "winport/types.h"

// ---- State ----
// Back to a clean state: destroys every window (without messages),
// unregisters every class, empties every message queue, forgets quit
// requests, key and button state, captured boxes, output and frames,
// failure injections; restores the default desktop (1920x1080x32 and the
// default mode list), the cursor (shown, counter 0, at (0,0), not clipped),
// the real clock (no input script armed, no clock hook); turns capture on.
// Threads and kernel objects are kept.
WINAPI_EXPORT void WinportTestReset();
WINAPI_EXPORT void WinportTestSetCapture(bool capture);
// "sdl" or "headless".
WINAPI_EXPORT const char* WinportTestBackendName();

// ---- Clock ----
WINAPI_EXPORT void WinportTestSetVirtualClock(bool enabled, DWORD startMs = 0);
WINAPI_EXPORT bool WinportTestIsVirtualClock();
WINAPI_EXPORT void WinportTestSetTime(DWORD ms);
WINAPI_EXPORT void WinportTestAdvanceTime(DWORD ms);
// The calling thread takes part in the run on the virtual clock, or no
// longer (see VIRTUAL CLOCK).
WINAPI_EXPORT void WinportTestClockTakePart(bool takesPart);
// Only the test moves the clock while held (see VIRTUAL CLOCK).
WINAPI_EXPORT void WinportTestHoldClock(bool hold);
// Kept for source compatibility: does nothing (the virtual clock no longer
// moves on its own after a stall in real time).
WINAPI_EXPORT void WinportTestSetWaitStall(DWORD realMs);
// Seams for the tests of the clock itself. The hook runs at named points,
// on the thread at the point and with no lock held: a test holds a thread
// there to force an order that otherwise depends on which thread the host
// runs first. Null (the default) removes it. The points:
//   "move"     a thread moving the clock (a test's move, a switch, the
//              clock's thread), after it stored the time, before the
//              listeners run;
//   "section"  a thread that takes part, blocked on a critical section
//              another thread holds, before it tries to take it;
//   "start"    a platform thread that takes part from its start (the movie
//              graph's streaming threads), before it runs anything;
//   "unpark"   a thread whose wait of the platform ended (signalled, let go,
//              the clock switched off), before it counts as running again
//              (or, not taking part, no longer counts).
WINAPI_EXPORT void WinportTestSetClockHook(void (*hook)(const char* point));
// The clock's own thread has nothing to look at: nothing asked it to look
// again since it last did, and it is not looking now.
WINAPI_EXPORT bool WinportTestClockIdle();
// Thread `threadId` counts as blocked (see VIRTUAL CLOCK): parked in a wait
// that nothing has ended yet, or blocked on a critical section another
// thread holds.
WINAPI_EXPORT bool WinportTestClockBlocked(DWORD threadId);

// ---- Input ----
WINAPI_EXPORT void WinportTestMouseMove(HWND hwnd, int x, int y);
// button: VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2.
WINAPI_EXPORT void WinportTestMouseButton(HWND hwnd, int button, bool down, int x, int y);
// delta: 120 per notch away from the user, negative toward the user.
WINAPI_EXPORT void WinportTestMouseWheel(HWND hwnd, int delta, int x, int y);
// autoRepeat: a repeated key-down of a key already held (bit 30 set).
WINAPI_EXPORT void WinportTestKeyDown(HWND hwnd, int vk, bool autoRepeat = false);
WINAPI_EXPORT void WinportTestKeyUp(HWND hwnd, int vk);
// The close box of the window: WM_CLOSE is posted.
WINAPI_EXPORT void WinportTestCloseWindow(HWND hwnd);
// Focus moving away from / back to the application: WM_ACTIVATEAPP and
// WM_ACTIVATE are sent (the procedure runs at once when the caller is the
// window's thread, else at the window thread's next message retrieval).
WINAPI_EXPORT void WinportTestSetFocus(HWND hwnd, bool focused);

// Timed input (the headless backend reads the same script from the file
// named by WINPORT_HEADLESS_SCRIPT when it starts). One event a line,
// "#" starts a comment:
//   <ms> move <x> <y>                    <ms> wheel <delta> <x> <y>
//   <ms> down|up|click left|right|middle <x> <y>
//   <ms> keydown|keyup|key <key>         (key: enter, escape, space, shift,
//        control, alt, tab, back, left, up, right, down, f1-f12, a letter or
//        digit, or a virtual-key number; "key" presses and releases)
//   <ms> close                           (the window's close box)
//   <ms> png <file>                      (the last presented frame as PNG)
// A key held by "keydown" repeats until its "keyup" (see KEY REPEAT above).
// Loading a valid script switches the clock to the virtual clock at 0 and
// replaces the events armed before (an empty script disarms them). An event
// fires when the virtual clock reaches its time (events of one time in
// their order), on the thread that moved the clock; input goes to the first
// visible top-level window as the injection functions above post it (leave
// a few frames between an input and a frame that should show it). A bad script
// arms nothing and returns false with the line and the fault in `error`.
WINAPI_EXPORT bool WinportTestLoadInputScript(const char* text, std::string* error = nullptr);

// ---- Message boxes ----
struct WinportTestMessageBox {
  HWND owner;
  std::u16string caption;
  std::u16string text;
  UINT type;
};
WINAPI_EXPORT std::vector<WinportTestMessageBox> WinportTestMessageBoxes();
WINAPI_EXPORT void WinportTestClearMessageBoxes();
// The answer given to every captured box; 0 (the default) answers the
// box's default button (MB_DEFBUTTON1..3 of its buttons).
WINAPI_EXPORT void WinportTestSetMessageBoxAnswer(int answer);

// ---- Debugger output ----
WINAPI_EXPORT std::u16string WinportTestDebugOutput();
WINAPI_EXPORT void WinportTestClearDebugOutput();

// ---- Virtual desktop (headless backend) ----
struct WinportTestDisplayMode {
  int width;
  int height;
  int bitsPerPixel;
};
// Sets the desktop's own mode (also the current mode) and keeps it in the
// mode list.
WINAPI_EXPORT void WinportTestSetDesktop(int width, int height, int bitsPerPixel);
WINAPI_EXPORT void WinportTestSetDisplayModes(const std::vector<WinportTestDisplayMode>& modes);
WINAPI_EXPORT WinportTestDisplayMode WinportTestCurrentDisplayMode();

// ---- Failure injection ----
// The next `count` calls of the named function fail as the system would
// report it: "RegisterClassExW" (0, ERROR_NOT_ENOUGH_MEMORY),
// "CreateWindowExW" (NULL, ERROR_NOT_ENOUGH_MEMORY), "CreateThread" (NULL,
// ERROR_NOT_ENOUGH_MEMORY), "LoadLibraryExW" (NULL, ERROR_MOD_NOT_FOUND; also
// LoadLibraryW/A), "ChangeDisplaySettingsExW" (DISP_CHANGE_FAILED; also
// ChangeDisplaySettingsW), "SetWindowPos" (FALSE, ERROR_ACCESS_DENIED),
// "CreateMutexW", "CreateEventW" (NULL, ERROR_NOT_ENOUGH_MEMORY),
// "MessageBoxW" (0), "SetCursorPos", "ClipCursor" (FALSE), "ClockThread"
// (the virtual clock's thread cannot start: WinportTestSetVirtualClock(true)
// says so on stderr, or in the captured debugger output, and leaves the
// clock real). Other helpers of the platform layer may check their own
// names through the same table.
WINAPI_EXPORT void WinportTestFailNext(const char* function, int count = 1);
WINAPI_EXPORT void WinportTestClearFailures();
// Internal check used by the platform layer: true (and one count used) when
// the call should fail.
WINAPI_EXPORT bool WinportTestShouldFail(const char* function);

// ---- Kernel objects ----
// The waits sleeping on the object behind `handle` right now (-1 for a
// handle that is not open). A change of an object wakes only the waits it
// completes; WinportTestObjectWakeups counts those wake-ups since the
// process started.
WINAPI_EXPORT int WinportTestWaiterCount(HANDLE handle);
WINAPI_EXPORT uint64_t WinportTestObjectWakeups();

// ---- Files ----
// Folder listings read to find a mis-cased name since the process started
// (a kept listing is used again while its folder is unchanged).
WINAPI_EXPORT uint64_t WinportTestFolderScans();

// ---- Queries ----
struct WinportTestWindowState {
  bool exists;
  bool visible;
  bool minimized;
  bool topmost;
  bool active;
  DWORD style;
  DWORD exStyle;
  RECT windowRect;   // screen coordinates
  RECT clientRect;   // screen coordinates of the client area
  std::u16string title;
  std::u16string className;
};
WINAPI_EXPORT WinportTestWindowState WinportTestGetWindowState(HWND hwnd);
// Top-level windows in creation order.
WINAPI_EXPORT std::vector<HWND> WinportTestWindows();

struct WinportTestCursorState {
  int showCounter;  // ShowCursor's display counter (shown while >= 0)
  POINT position;   // screen coordinates
  bool clipped;
  RECT clip;        // the confining rectangle (the desktop when not clipped)
};
WINAPI_EXPORT WinportTestCursorState WinportTestGetCursorState();

// ---- Frames ----
struct WinportTestFrame {
  HWND hwnd;
  int width;
  int height;
  std::vector<uint32_t> pixels;  // width*height, 0xAARRGGBB (BGRA bytes), rows top-down
  uint64_t serial;               // counts presents since the last reset (1 = first)
};
// The last frame presented (any window); false when none yet.
WINAPI_EXPORT bool WinportTestGetLastFrame(WinportTestFrame* frame);
WINAPI_EXPORT uint64_t WinportTestPresentCount();
// Writes the last presented frame as a PNG file (opaque RGB); false when
// there is no frame or the file cannot be written.
WINAPI_EXPORT bool WinportTestSaveLastFramePng(const char* path);
