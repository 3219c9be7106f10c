#include "Shell.h"

#include <atomic>

#include "Velmoria.h"

namespace {

HINSTANCE Instance = nullptr;
HWND MainWindowHandle = nullptr;
std::atomic<bool> ScripterRunning{false};

constexpr int kIconResource = 101;

void MinimizeIfGdiFullScreen(HWND window) {
  if (GetWindowMode() == kFullScreen && GetBufferingMode() == kBufferingGDI) {
    ShowWindow(window, SW_MINIMIZE);
  }
}

// The script module decides when the game ends (it confirms and saves
// first). Without a running script there is nobody to ask: the window goes
// and the program ends.
void RequestClose(HWND window) {
  if (ScripterRunning.load() && Exit() != 0) return;
  DestroyWindow(window);
}

// Signed, as Windows packs them: a drag that leaves the window to the left
// or above gives negative coordinates (a slider goes to its minimum).
int MouseX(LPARAM lParam) { return GET_X_LPARAM(lParam); }
int MouseY(LPARAM lParam) { return GET_Y_LPARAM(lParam); }

void Warn(const WCHAR* text) { MessageBoxW(nullptr, text, nullptr, MB_ICONWARNING); }

}  // namespace

void SetScripterRunning(bool running) { ScripterRunning.store(running); }

ATOM RegisterMainWindowClass() {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = &MainWindowProc;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = Instance;
  windowClass.hIcon = LoadIconW(Instance, MAKEINTRESOURCEW(kIconResource));
  windowClass.hIconSm = windowClass.hIcon;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = kMainWindowClass;
  return RegisterClassExW(&windowClass);
}

HWND CreateMainWindow() {
  RECT frame = {0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, kMainWindowStyle, FALSE, 0);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  return CreateWindowExW(0, kMainWindowClass, kMainWindowTitle, kMainWindowStyle, x, y, width,
                         height, nullptr, nullptr, Instance, nullptr);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) MinimizeIfGdiFullScreen(window);
      break;
    case WM_ACTIVATEAPP:
      if (wParam == 0) MinimizeIfGdiFullScreen(window);
      break;
    case WM_CLOSE:
      RequestClose(window);
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_RETURN) {
        // Alt+Enter: one toggle per press; auto-repeated key-downs (bit 30
        // of lParam, the previous key state) do not toggle again.
        if ((static_cast<uint32_t>(lParam) & (1u << 30)) == 0) {
          ChangeWindowMode(GetWindowMode() == kWindowed ? kFullScreen : kWindowed);
        }
        return 0;
      }
      if (wParam == VK_F4) {
        RequestClose(window);
        return 0;
      }
      break;
    case WM_ERASEBKGND:
    case WM_SYSCHAR:
      return 0;
    case WM_KEYDOWN:
      KeyDown(static_cast<int>(wParam));
      return 0;
    case WM_KEYUP:
      KeyUp(static_cast<int>(wParam));
      return 0;
    case WM_MOUSEMOVE:
      MouseMove(MouseX(lParam), MouseY(lParam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      MouseDown(static_cast<int>(wParam), MouseX(lParam), MouseY(lParam));
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      MouseUp(static_cast<int>(wParam), MouseX(lParam), MouseY(lParam));
      return 0;
    case WM_MOUSEWHEEL:
      MouseWheel(static_cast<SHORT>(HIWORD(wParam)));
      return 0;
    case WM_USER:
      NotifyFrameBuffer();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

int RunMessageLoop(GetMessageProc getMessage) {
  MSG message = {};
  for (;;) {
    const BOOL result = getMessage(&message, nullptr, 0, 0);
    if (result == 0) return static_cast<int>(message.wParam);
    if (result == -1) {
      OutputDebugStringW(u"Dawnlace: GetMessageW failed; the program ends.\n");
      return -1;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  Instance = instance;

  HANDLE mutex = CreateMutexW(nullptr, TRUE, kMainWindowClass);
  if (mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    if (HWND running = FindWindowW(kMainWindowClass, kMainWindowTitle)) {
      SetForegroundWindow(running);
    }
    return 0;
  }
  auto closeMutex = [&mutex] {
    if (mutex != nullptr) CloseHandle(mutex);
    mutex = nullptr;
  };
  // A start-up step failed: say why, let the instance go and end.
  auto fail = [&closeMutex](const WCHAR* text) {
    Warn(text);
    closeMutex();
    return -1;
  };

  SetGameLocale();

  if (RegisterMainWindowClass() == 0) return fail(u"ウィンドウクラスの登録に失敗しました。");
  MainWindowHandle = CreateMainWindow();
  if (MainWindowHandle == nullptr) return fail(u"ウィンドウの生成に失敗しました。");

  InstallEngineLoader();
  SetScripterModule(u"Script.dll");
  if (EngineLoadFailed()) return fail(EngineLoadFailureText());
  SetSoundModule(u"Sound.dll");
  InitializeStream();
  InitializeDesplay(MainWindowHandle, kBufferingDirect3D);
  SetEnlargeMode(kEnlargeFit);
  SetWindowMode(kWindowed);
  SetScripterRunning(InitializeScripter(0) != 0);
  SetMaxFPS(240);
  if (EngineLoadFailed()) {
    // An engine without the exports this program calls cannot run the game.
    Warn(EngineLoadFailureText());
    TerminateScripter();
    closeMutex();
    return -1;
  }

  timeBeginPeriod(1);
  const int exitCode = RunMessageLoop();
  SetScripterRunning(false);

  timeEndPeriod(1);
  TerminateScripter();
  TerminateDesplay();
  TerminateStream();
  closeMutex();
  return exitCode;
}
