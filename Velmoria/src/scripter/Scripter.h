#pragma once
// The scripter: one worker thread that runs the script module's frame loop,
// and the engine's bindings of the script and sound modules.
#include <atomic>

#include <windows.h>

#include "layer/LayerRegistry.h"  // VELMORIA_TESTABLE
#include "services/EntryTable.h"
#include "velmoria/Modules.h"
#include "velmoria/Services.h"

// How long a join at shut-down or restart waits for the scripter thread
// before giving up with a report, unless a test sets another bound.
constexpr DWORD kThreadJoinTimeoutMs = 5000;
VELMORIA_TESTABLE void SetThreadJoinTimeout(DWORD timeoutMs);
DWORD ThreadJoinTimeout();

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
  // Asks the thread to stop and waits for it, at most ThreadJoinTimeout().
  // 0 after it ended (or when none ran); 1 when the wait ran out (the thread
  // is then reported through ThrowErrorMessage and kept: its handle stays
  // held, JoinTimedOut() is true) or when asked from the thread itself (it
  // ends after its current pass).
  virtual int Stop();
  // OnBegin, Run, OnEnd on the calling thread.
  virtual int RunInline();
  virtual void RequestStop();
  virtual bool IsAlive() const;
  virtual bool KeepRunning() const;
  virtual void OnBegin();
  virtual void OnEnd();

  bool HasThread() const { return handle_ != nullptr; }
  // A join ran out and the thread still runs: whatever it may use stays.
  bool JoinTimedOut() const { return joinTimedOut_.load() && alive_.load(); }

  static DWORD WINAPI ThreadProc(LPVOID object);

 protected:
  // OnBegin, Run and OnEnd: the body of the thread and of RunInline.
  void RunWithHooks();

  // Shared between the thread and the threads that start and stop it.
  std::atomic<bool> alive_{false};
  std::atomic<bool> keepRunning_{false};
  // The id of the thread running Run, 0 when none.
  std::atomic<DWORD> runningOn_{0};
  std::atomic<bool> joinTimedOut_{false};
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
  // Loads path and resolves the fourteen entry points (null for each one
  // missing); false when the module does not load.
  bool Bind(const WCHAR* path);

  EntryPoint<ScriptInitializeProc> Initialize;
  EntryPoint<ScriptTerminateProc> Terminate;
  EntryPoint<ScriptUpdateFrameProc> UpdateFrame;
  EntryPoint<ScriptOnMouseButtonProc> OnMouseDown;
  EntryPoint<ScriptOnMouseButtonProc> OnMouseUp;
  EntryPoint<ScriptOnMouseMoveProc> OnMouseMove;
  EntryPoint<ScriptOnMouseWheelProc> OnMouseWheel;
  EntryPoint<ScriptOnKeyProc> OnKeyDown;
  EntryPoint<ScriptOnKeyProc> OnKeyUp;
  EntryPoint<ScriptOnExitProc> OnExit;
  EntryPoint<ScriptSaveLoadProc> Save;
  EntryPoint<ScriptSaveLoadProc> Load;
  EntryPoint<ScriptCanProc> CanSave;
  EntryPoint<ScriptCanProc> CanLoad;

 private:
  void RunFramePass(Layer* overlay, int frameWidth, int frameHeight);

  // The fourteen entry points by name, in the order they are resolved.
  const EntrySlot entries_[14] = {
      {u"Initialize", &Initialize.address},   {u"Terminate", &Terminate.address},
      {u"UpdateFrame", &UpdateFrame.address}, {u"OnMouseDown", &OnMouseDown.address},
      {u"OnMouseUp", &OnMouseUp.address},     {u"OnMouseMove", &OnMouseMove.address},
      {u"OnMouseWheel", &OnMouseWheel.address}, {u"OnKeyDown", &OnKeyDown.address},
      {u"OnKeyUp", &OnKeyUp.address},         {u"OnExit", &OnExit.address},
      {u"Save", &Save.address},               {u"Load", &Load.address},
      {u"CanSave", &CanSave.address},         {u"CanLoad", &CanLoad.address},
  };
};

// The sound module's binding.
class SoundModule : public ModuleLoader {
 public:
  SoundModule() = default;
  // At process end a scripter thread that would not stop may still be
  // inside the sound module: it then stays mapped.
  ~SoundModule();

  // As ScripterModule's, for the five entry points.
  bool Bind(const WCHAR* path);
  void UnbindAll();

  EntryPoint<SoundInitializeProc> Initialize;
  EntryPoint<SoundTerminateProc> Terminate;
  EntryPoint<SoundUpdateFrameProc> UpdateFrame;
  EntryPoint<SoundCreateInstanceProc> CreateSoundInstance;
  EntryPoint<SoundDestroyInstanceProc> DestroySoundInstance;

 private:
  const EntrySlot entries_[5] = {
      {u"Initialize", &Initialize.address},
      {u"Terminate", &Terminate.address},
      {u"UpdateFrame", &UpdateFrame.address},
      {u"CreateSoundInstance", &CreateSoundInstance.address},
      {u"DestroySoundInstance", &DestroySoundInstance.address},
  };
};

bool BindScripterModule(const WCHAR* path);
bool BindSoundModule(const WCHAR* path);
