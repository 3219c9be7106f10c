#pragma once
// The scripter: one worker thread that runs the script module's frame loop,
// and the engine's bindings of the script and sound modules.
#include <atomic>

#include <windows.h>

#include "velmoria/Modules.h"
#include "velmoria/Services.h"

// How long a join at shut-down or restart waits for the scripter thread
// before giving up with a report.
constexpr DWORD kThreadJoinTimeoutMs = 5000;

// A worker thread object: Run is the work; Start and Stop manage the thread.
class Thread {
 public:
  Thread() = default;
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  virtual void Run() = 0;
  // Stops a running thread, then starts a new one. 0 when started, 1 when
  // not (a previous thread that would not stop, or a failed start).
  virtual int Start();
  // Asks the thread to stop and waits for it, at most timeoutMs. 0 after it
  // ended (or when none ran); 1 when the wait ran out (the thread is then
  // reported through ThrowErrorMessage and kept: its handle stays held) or
  // when asked from the thread itself (it ends after its current pass).
  virtual int Stop(DWORD timeoutMs = kThreadJoinTimeoutMs);
  // OnBegin, Run, OnEnd on the calling thread.
  virtual int RunInline();
  virtual void RequestStop();
  virtual bool IsAlive() const;
  virtual bool KeepRunning() const;
  virtual void OnBegin();
  virtual void OnEnd();

  bool HasThread() const { return handle_ != nullptr; }

  static DWORD WINAPI ThreadProc(LPVOID object);

 protected:
  // Shared between the thread and the threads that start and stop it.
  std::atomic<bool> alive_{false};
  std::atomic<bool> keepRunning_{false};
  // The id of the thread running Run, 0 when none.
  std::atomic<DWORD> runningOn_{0};
  // Only the threads that start and stop this one touch the handle.
  HANDLE handle_ = nullptr;
};

// The script module's binding and the frame loop.
class ScripterModule : public Thread, public ModuleLoader {
 public:
  ScripterModule() = default;
  ~ScripterModule() override;

  void Run() override;
  // Frees the module whatever freeOnDestroy says and clears the entries.
  void UnbindAll();
  // Resolves the fourteen entry points (null for each one missing).
  void BindEntries();

  ScriptInitializeProc Initialize = nullptr;
  ScriptTerminateProc Terminate = nullptr;
  ScriptUpdateFrameProc UpdateFrame = nullptr;
  ScriptOnMouseButtonProc OnMouseDown = nullptr;
  ScriptOnMouseButtonProc OnMouseUp = nullptr;
  ScriptOnMouseMoveProc OnMouseMove = nullptr;
  ScriptOnMouseWheelProc OnMouseWheel = nullptr;
  ScriptOnKeyProc OnKeyDown = nullptr;
  ScriptOnKeyProc OnKeyUp = nullptr;
  ScriptOnExitProc OnExit = nullptr;
  ScriptSaveLoadProc Save = nullptr;
  ScriptSaveLoadProc Load = nullptr;
  ScriptCanProc CanSave = nullptr;
  ScriptCanProc CanLoad = nullptr;

 private:
  void RunFramePass(Layer* overlay, int frameWidth, int frameHeight);
};

// The sound module's binding.
class SoundModule : public ModuleLoader {
 public:
  void BindEntries();
  void UnbindAll();

  SoundInitializeProc Initialize = nullptr;
  SoundTerminateProc Terminate = nullptr;
  SoundUpdateFrameProc UpdateFrame = nullptr;
  SoundCreateInstanceProc CreateSoundInstance = nullptr;
  SoundDestroyInstanceProc DestroySoundInstance = nullptr;
};

bool BindScripterModule(const WCHAR* path);
bool BindSoundModule(const WCHAR* path);

// Copies a module name of at most 259 characters into its 260-character
// buffer; 0 when it fit, 1 when it was cut. A null name is ignored (1).
int CopyModuleName(WCHAR (&buffer)[MAX_PATH], const WCHAR* name);

// Builds plug-in folder + module name into a 260-character buffer.
void BuildModulePath(WCHAR (&path)[MAX_PATH], const WCHAR* moduleName);
