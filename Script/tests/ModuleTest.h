#pragma once
// The script module on the recording fake engine and the virtual clock: the
// game and scenario contexts as a new game has them (the host pointing at
// them), scenarios assembled in the test, whole frames of the module (draw,
// then the mode's update) at set times, and input as the engine reports it.
// A suite puts the pictures and sounds its screens load (PutAssets) and sets
// what it needs of the settings and the pointer (Configure) before the
// contexts are made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>
#include <winport/test_core.h>

#include "FakeEngine.h"
#include "GameContext.h"
#include "Host.h"
#include "Input.h"
#include "LayerRules.h"
#include "ModeNumbers.h"
#include "Scenario.h"
#include "ScenarioContext.h"
#include "ScenarioScript.h"
#include "ScreenObjects.h"
#include "Settings.h"
#include "SoundChannel.h"

namespace scenetest {

class ModuleTest : public testing::Test {
 public:  // case tables hand the fixture to lambdas
  static constexpr DWORD kModuleStart = 5000;  // the virtual clock at the first frame's base
  static constexpr DWORD kModuleFrameMs = 10;

  virtual void PutAssets() {}
  virtual void Configure() {}

  // The game folder is a temporary one: the settings file the title writes
  // when a story ends goes there.
  ModuleTest() {
    char pattern[] = "/tmp/scripttest-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      ADD_FAILURE() << "no temporary folder";
      return;
    }
    gameFolder_ = pattern;
    home_ = std::filesystem::current_path();
    std::filesystem::current_path(gameFolder_);
  }
  ~ModuleTest() override {
    if (gameFolder_.empty()) return;
    std::filesystem::current_path(home_);
    std::error_code ignored;
    std::filesystem::remove_all(gameFolder_, ignored);
  }

  void SetUp() override {
    fakeengine::Reset(start);
    PutAssets();
    ResetConfig();
    ClearInput();
    MoveTo(0, 0);
    Configure();
    game = std::make_unique<GameContext>();
    ConstructGameContext(game.get());
    scenario = CreateScenarioContext();
    ASSERT_NE(scenario, nullptr);
    Host().rootLayer = fakeengine::RootLayer();
    Host().game = game.get();
    Host().scenario = scenario;
    ResetScene(game.get(), scenario);  // as a new game starts: the window shown
    now = 0;
  }
  void TearDown() override {
    for (Layer*& slot : LayerSlots) DestroyLayerPointer(&slot);
    Host().game = nullptr;
    Host().scenario = nullptr;
    Host().rootLayer = nullptr;
    DeleteAllSoundChannels();
    FreeAllScreenObjects();
    DestroyScenarioContext(scenario);
    scenario = nullptr;
    ClearInput();
    EXPECT_EQ(fakeengine::Misuses(), 0);
  }
  // Everything made again, the clock starting at `startMs`.
  void Fresh(DWORD startMs = kModuleStart) {
    TearDown();
    start = startMs;
    SetUp();
  }

  // The script as the scenario file `name`, run from the next frame on.
  void LoadScript(const ScenarioScript& script, const std::u16string& name) {
    script.Put(name);
    const std::string narrow(name.begin(), name.end());
    LoadScenario(game.get(), scenario, narrow.c_str());
    game->mode = kModeScenario;
  }

  // One whole frame of the module at `ms` after the start.
  void FrameAt(DWORD ms) {
    now = ms;
    WinportTestSetTime(start + now);
    HostUpdateFrame();
  }
  void Frame(DWORD step = kModuleFrameMs) { FrameAt(now + step); }
  // Frames until `done` holds (true) or the bound, which only catches a
  // hang, passes (false).
  bool RunUntil(const std::function<bool()>& done, int frames = 3000) {
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }

  // A press as the engine reports it; the release comes after the frame.
  void Click(int buttons = kButtonLeft) {
    Stored().buttons.store(buttons);
    Frame();
    Stored().buttons.store(0);
  }
  void Wheel(int delta) {
    Stored().wheel.store(delta);
    Frame();
  }
  static void MoveTo(int x, int y) {
    Stored().x.store(x);
    Stored().y.store(y);
  }
  static void MoveTo(POINT p) { MoveTo(p.x, p.y); }

  // Each character drawn into the font layer as "x y text", in order.
  static std::vector<std::string> CharacterDraws(const Layer* layer) {
    const std::string name = fakeengine::NameOf(layer);
    std::vector<std::string> out;
    std::string pen;
    for (const std::string& call : fakeengine::Calls()) {
      const std::string setPos = "Invoke " + name + " SetTextPos ";
      const std::string add = "Invoke " + name + " AddText \"";
      if (call.rfind(setPos, 0) == 0) pen = call.substr(setPos.size());
      if (call.rfind(add, 0) == 0) {
        const std::string rest = call.substr(add.size());
        out.push_back(pen + " " + rest.substr(0, rest.rfind('"')));
      }
    }
    return out;
  }
  // A NUL-padded text field of the contexts.
  static std::string Field(const char* field) { return std::string(field, strnlen(field, kTextField)); }
  // Text a font layer holds, as UTF-8 for readable expectations.
  static std::string Utf8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
      if (c < 0x80) {
        out += char(c);
      } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
      } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
      }
    }
    return out;
  }

  std::unique_ptr<GameContext> game;
  ScenarioContext* scenario = nullptr;
  DWORD start = kModuleStart;
  DWORD now = 0;

 private:
  std::filesystem::path gameFolder_, home_;
};

}  // namespace scenetest
