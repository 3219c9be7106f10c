// The effect sprites on the recording fake engine and the virtual clock:
// commands 176 and 175 assembled in the test and run by the interpreter,
// then the scene draw frame after frame (every 10 ms), with each kind's slot
// values and its balloon or twin draws checked at set times; chat mode, a
// missing sheet and the quake; hostile operands.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>
#include <winport/test_core.h>

#include "scene/EffectSprites.h"
#include "FakeEngine.h"
#include "core/GameContext.h"
#include "host/Host.h"
#include "core/LayerRules.h"
#include "scenario/Scenario.h"
#include "host/CommandTable.h"
#include "scenario/ScenarioContext.h"
#include "fixtures/ScenarioScript.h"
#include "story/SceneDraw.h"
#include "core/Settings.h"

namespace {

constexpr DWORD kStart = 5000;
constexpr DWORD kFrame = 10;

using Script = scenetest::ScenarioScript;
using scenetest::Halves;

// 176: slot, kind, position, L, A, P.
Script& SetEffect(Script& s, int slot, int kind, int x, int y, int32_t loop, int32_t alpha, uint32_t period) {
  return s.Op(176, slot, kind, {Halves(x, y), loop, alpha, int32_t(period)});
}

// The values of a slot a check names.
enum Field { X, Y, W, H, SX, SY, SW, SH, A, EX, EY, EW, EH };
const char* const kFieldNames[] = {"X", "Y", "W", "H", "SX", "SY", "SW", "SH", "A", "EX", "EY", "EW", "EH"};

std::string Num(long v) { return std::to_string(v); }

class EffectTest : public testing::Test {
 protected:
  void SetUp() override {
    fakeengine::Reset(kStart);
    fakeengine::PutPicture(u"system/t_icon_cg.png", 892, 918);
    ResetConfig();
    game = std::make_unique<GameContext>();
    ConstructGameContext(game.get());
    scenario = CreateScenarioContext();
    ASSERT_NE(scenario, nullptr);
    ASSERT_NE(scenario->effectSheetLayer, nullptr);
    Host().rootLayer = fakeengine::RootLayer();
    sheet = fakeengine::NameOf(scenario->effectSheetLayer);
    last = 0;
  }
  void TearDown() override {
    DestroyScenarioContext(scenario);
    Host().rootLayer = nullptr;
    EXPECT_EQ(fakeengine::Misuses(), 0);
  }
  void Fresh() {
    TearDown();
    SetUp();
  }
  // Runs the commands and an end command at the current time.
  void Exec(Script script) {
    script.Op(1).Put(u"effects.s");
    LoadScenario(game.get(), scenario, "effects.s");
    game->mode = kModeScenario;
    for (int i = 0; i < 100 && game->mode == kModeScenario; ++i) StepScenario(game.get(), scenario);
  }
  // Scene draws every 10 ms from the last one up to `ms` after the start;
  // the draw calls of the last frame are kept.
  void RunTo(DWORD ms) {
    while (last < ms) {
      last += kFrame;
      WinportTestSetTime(kStart + last);
      fakeengine::ClearCalls();
      DrawScene(game.get(), scenario);
    }
  }
  std::vector<std::string> Draws() const { return fakeengine::CallsWith("DrawLayerXYWHAlpha root " + sheet + " "); }
  std::string Sheet(int x, int y, int w, int h, int sx, int sy, int sw, int sh, int alpha) const {
    return "DrawLayerXYWHAlpha root " + sheet + " " + Num(x) + " " + Num(y) + " " + Num(w) + " " + Num(h) + " " +
           Num(sx) + " " + Num(sy) + " " + Num(sw) + " " + Num(sh) + " " + Num(alpha);
  }
  // The slot's own draw by the compositor, from its fields, quake offset q.
  std::string SlotDraw(int slot, int q = 0) const {
    const GameContext* g = game.get();
    return Sheet(g->effectX[slot] - q, g->effectY[slot] + q, g->effectWork[0][slot], g->effectWork[1][slot],
                 g->effectWork[2][slot], g->effectWork[3][slot], g->effectWork[4][slot], g->effectWork[5][slot],
                 g->effectParam2[slot]);
  }
  long Value(int slot, Field f) const {
    const GameContext* g = game.get();
    switch (f) {
      case X: return g->effectX[slot];
      case Y: return g->effectY[slot];
      case W: case H: case SX: case SY: case SW: case SH: return g->effectWork[f - W][slot];
      case A: return g->effectParam2[slot];
      default: return scenario->effectState[2 + (f - EX)][slot];
    }
  }

  std::unique_ptr<GameContext> game;
  ScenarioContext* scenario = nullptr;
  std::string sheet;
  DWORD last = 0;
};

// ---- The kinds ----

struct At {
  DWORD ms;  // after the command; the first frame is at 10 ms
  std::vector<std::pair<Field, int>> values;
};
enum Loop { kOnce, kRepeat, kEither };
struct KindCase {
  int kind;
  Loop loop;
  uint32_t period;
  std::vector<At> checks;
};

// Each kind at (100, 200) with A = 200 in the command; with P = 100 the
// first frame (10 ms) runs phase 0 and "after P" is first true at 120 ms.
const std::vector<KindCase>& KindCases() {
  static const std::vector<KindCase> cases = {
      // Frame strips.
      {0, kOnce, 100,
       {{10, {{X, 100}, {Y, 200}, {W, 80}, {H, 59}, {SX, 0}, {SY, 0}, {SW, 80}, {SH, 59}, {A, 200}}},
        {110, {{SY, 0}}}, {120, {{SY, 59}}}, {230, {{SY, 118}}}, {340, {{SY, 118}}}, {1000, {{SY, 118}}}}},
      {0, kRepeat, 100, {{120, {{SY, 59}}}, {230, {{SY, 118}}}, {340, {{SY, 0}}}, {450, {{SY, 59}}}}},
      {1, kOnce, 100, {{10, {{W, 82}, {H, 59}, {SX, 700}, {SW, 82}, {SY, 0}}}, {230, {{SY, 118}}}, {1000, {{SY, 118}}}}},
      {1, kRepeat, 100, {{230, {{SY, 118}}}, {340, {{SY, 0}}}}},
      {9, kOnce, 100,
       {{10, {{W, 84}, {H, 78}, {SX, 584}, {SY, 0}, {SW, 84}, {SH, 78}, {A, 200}}}, {120, {{SY, 78}}},
        {230, {{SY, 156}}}, {1000, {{SY, 156}}}}},
      {9, kRepeat, 100, {{120, {{SY, 78}}}, {230, {{SY, 156}}}, {340, {{SY, 78}}}, {450, {{SY, 156}}}, {560, {{SY, 78}}}}},
      {10, kOnce, 100, {{10, {{SX, 808}, {W, 84}}}, {230, {{SY, 156}}}, {1000, {{SY, 156}}}}},
      {10, kRepeat, 100, {{340, {{SY, 78}}}, {450, {{SY, 156}}}}},
      // Grow and shrink, ending invisible.
      {2, kEither, 100,
       {{10, {{X, 100}, {Y, 200}, {W, 30}, {H, 52}, {SX, 91}, {SY, 42}, {SW, 30}, {SH, 52}, {A, 0}}},
        {60, {{W, 15}, {H, 26}, {X, 93}, {Y, 187}, {A, 127}}},
        {110, {{W, 30}, {H, 52}, {X, 85}, {Y, 174}, {A, 255}}},
        {160, {{W, 15}, {H, 26}, {X, 93}, {Y, 187}, {A, 128}}},
        {210, {{W, 0}, {H, 0}, {X, 100}, {Y, 200}, {A, 0}}},
        {1000, {{W, 0}, {H, 0}, {A, 0}}}}},
      // Balloons: the balloon opens from its bottom corner, the symbol grows in.
      {3, kEither, 100,
       {{10, {{EX, 100}, {EY, 200}, {EW, 0}, {EH, 0}, {W, 0}, {H, 0}, {SX, 135}, {SY, 203}, {SW, 26}, {SH, 76}, {A, 0}}},
        {20, {{EX, 100}, {EY, 310}, {EW, 14}, {EH, 12}}},
        {110, {{EX, 100}, {EY, 200}, {EW, 146}, {EH, 122}, {W, 0}}},
        {130, {{W, 2}, {H, 7}, {X, 181}, {Y, 290}, {A, 25}}},
        {170, {{W, 13}, {H, 38}, {X, 176}, {Y, 259}, {A, 127}}},
        {220, {{W, 26}, {H, 76}, {X, 169}, {Y, 221}, {A, 255}}},
        {1000, {{W, 26}, {H, 76}, {X, 169}, {Y, 221}, {A, 255}, {EX, 100}, {EY, 200}, {EW, 146}, {EH, 122}}}}},
      {4, kEither, 100,
       {{10, {{SX, 135}, {SY, 203}}}, {20, {{EX, 232}, {EY, 310}, {EW, 14}, {EH, 12}}},
        {220, {{W, 26}, {H, 76}, {X, 155}, {Y, 221}, {A, 255}}}, {1000, {{EX, 100}, {EY, 200}, {EW, 146}}}}},
      {5, kEither, 100,
       {{10, {{SX, 174}, {SY, 0}, {SW, 62}, {SH, 64}}}, {170, {{W, 31}, {H, 32}, {X, 165}, {Y, 246}}},
        {220, {{W, 62}, {H, 64}, {X, 149}, {Y, 230}, {A, 255}}}}},
      {6, kEither, 100,
       {{10, {{SX, 174}, {SY, 140}}}, {20, {{EX, 232}}}, {220, {{W, 62}, {H, 64}, {X, 135}, {Y, 230}}}}},
      {7, kEither, 100,
       {{10, {{SX, 320}, {SY, 0}, {SW, 58}, {SH, 72}}}, {220, {{W, 58}, {H, 72}, {X, 151}, {Y, 223}, {A, 255}}}}},
      {8, kEither, 100,
       {{10, {{SX, 320}, {SY, 178}}}, {20, {{EX, 232}}}, {220, {{W, 58}, {H, 72}, {X, 137}, {Y, 223}}}}},
      // Drifts: down and sideways, fading in and out.
      {11, kEither, 100,
       {{10, {{W, 66}, {H, 54}, {SX, 772}, {SY, 442}, {SW, 66}, {SH, 54}, {A, 0}}},
        {40, {{X, 114}, {Y, 207}, {A, 206}}}, {60, {{X, 124}, {Y, 212}, {A, 255}}},
        {110, {{X, 148}, {Y, 224}, {A, 0}}}, {1000, {{X, 148}, {Y, 224}, {A, 0}}}}},
      {12, kEither, 100, {{10, {{SX, 580}, {SY, 442}}}, {60, {{X, 76}, {Y, 212}}}, {1000, {{X, 52}, {Y, 224}, {A, 0}}}}},
      // Pops.
      {13, kOnce, 100,
       {{10, {{W, 0}, {H, 0}, {SX, 515}, {SY, 464}, {SW, 42}, {SH, 48}, {A, 255}}},
        {60, {{W, 21}, {H, 24}, {X, 90}, {Y, 188}}}, {120, {{W, 42}, {H, 48}, {X, 79}, {Y, 176}}},
        {1000, {{W, 42}, {H, 48}, {X, 79}, {Y, 176}}}}},
      {13, kRepeat, 100,
       {{40, {{W, 33}, {H, 38}, {X, 84}, {Y, 181}}}, {60, {{W, 42}, {H, 48}, {X, 79}, {Y, 176}}},
        {120, {{W, 0}, {H, 0}, {X, 100}, {Y, 200}}}, {170, {{W, 42}, {H, 48}}}, {230, {{W, 0}, {H, 0}}}}},
      {14, kOnce, 100, {{10, {{SX, 390}, {SY, 398}}}, {1000, {{W, 42}, {H, 48}, {X, 79}, {Y, 176}}}}},
      // Drop.
      {15, kEither, 100,
       {{10, {{W, 18}, {H, 32}, {SX, 334}, {SY, 278}, {SW, 18}, {SH, 32}, {A, 0}}},
        {60, {{X, 100}, {Y, 216}, {A, 180}}}, {110, {{Y, 224}, {A, 255}}}, {1000, {{X, 100}, {Y, 224}, {A, 255}}}}},
      // Twin pulses: the slot's own picture stays 0 x 0.
      {16, kOnce, 100,
       {{10, {{EX, 100}, {EY, 200}, {EW, 0}, {EH, 0}, {W, 0}, {H, 0}, {SX, 0}, {SY, 0}, {SW, 0}, {SH, 0}, {A, 0}}},
        {60, {{EW, 29}, {EH, 22}, {EX, 86}, {EY, 189}}}, {120, {{EW, 58}, {EH, 44}, {EX, 71}, {EY, 178}}},
        {1000, {{EW, 58}, {EH, 44}, {EX, 71}, {EY, 178}, {W, 0}}}}},
      {16, kRepeat, 100,
       {{120, {{EW, 58}, {EH, 44}}}, {170, {{EW, 29}, {EH, 22}, {EX, 86}, {EY, 189}}},
        {220, {{EW, 58}, {EH, 44}, {EX, 71}, {EY, 178}}}, {230, {{EW, 56}, {EH, 42}, {EX, 72}, {EY, 179}}}}},
      {17, kOnce, 100, {{1000, {{EW, 58}, {EH, 44}, {EX, 71}, {EY, 178}}}}},
      {17, kRepeat, 100,
       {{170, {{EW, 49}, {EH, 37}, {EX, 76}, {EY, 182}}}, {220, {{EW, 29}, {EH, 22}, {EX, 86}, {EY, 189}}},
        {230, {{EW, 57}, {EH, 43}}}}},
      // Unroll.
      {18, kEither, 500,
       {{10, {{W, 58}, {H, 0}, {SX, 362}, {SY, 246}, {SW, 58}, {SH, 102}, {A, 255}}}, {260, {{H, 51}}},
        {510, {{H, 102}}}, {2000, {{H, 102}, {W, 58}}}}},
      // Frame strips that loop over two rows.
      {19, kOnce, 100,
       {{10, {{W, 54}, {H, 106}, {SX, 254}, {SY, 0}, {SW, 54}, {SH, 106}, {A, 255}}}, {120, {{SY, 111}}},
        {230, {{SY, 222}}}, {1000, {{SY, 222}}}}},
      {19, kRepeat, 100, {{120, {{SY, 111}}}, {230, {{SY, 0}}}, {340, {{SY, 111}}}, {450, {{SY, 0}}}}},
      {30, kOnce, 100,
       {{10, {{W, 216}, {H, 136}, {SX, 0}, {SY, 510}, {SW, 216}, {SH, 136}, {A, 200}}}, {120, {{SY, 646}}},
        {230, {{SY, 782}}}, {1000, {{SY, 782}}}}},
      {30, kRepeat, 100, {{230, {{SY, 510}}}, {340, {{SY, 646}}}}},
      // Floats.
      {20, kOnce, 1000,
       {{10, {{W, 40}, {H, 42}, {SX, 340}, {SY, 602}, {SW, 40}, {SH, 42}, {A, 0}, {EW, 100}, {EH, 200}}},
        {760, {{X, 127}, {Y, 170}, {A, 180}}}, {1010, {{X, 130}, {Y, 175}, {A, 0}}},
        {1520, {{X, 130}, {Y, 175}, {A, 0}}}}},
      // Each sine product is truncated by itself: 200 - trunc(25.98) is 175,
      // where truncating the whole difference would give 174.
      {20, kRepeat, 1000, {{760, {{X, 127}, {Y, 170}}}, {1520, {{X, 121}, {Y, 175}, {A, 255}}}, {1780, {{X, 127}, {Y, 171}}}}},
      {21, kOnce, 1000, {{10, {{SX, 340}, {SY, 646}}}, {760, {{X, 73}, {Y, 170}, {A, 180}}}}},
      {22, kOnce, 1000,
       {{10, {{W, 66}, {H, 64}, {SX, 340}, {SY, 532}, {SW, 66}, {SH, 64}}}, {760, {{X, 119}, {Y, 173}, {A, 180}}}}},
      {23, kOnce, 1000, {{10, {{SX, 274}, {SY, 532}}}, {760, {{X, 65}, {Y, 173}}}}},
      // Sways.
      {24, kOnce, 100,
       {{10, {{W, 16}, {H, 36}, {SX, 394}, {SY, 12}, {SW, 16}, {SH, 32}, {A, 0}}},
        {60, {{X, 111}, {Y, 195}, {A, 255}}}, {110, {{X, 116}, {Y, 192}, {A, 0}}}, {1000, {{X, 116}, {Y, 192}, {A, 0}}}}},
      {24, kRepeat, 100, {{170, {{X, 111}, {Y, 195}, {A, 255}}}}},
      {25, kOnce, 100, {{10, {{SY, 130}}}, {60, {{X, 89}, {Y, 195}}}}},
      // Blinks: off, on, off, on, off, then on.
      {26, kEither, 100,
       {{10, {{W, 26}, {H, 46}, {SX, 92}, {SY, 300}, {SW, 26}, {SH, 46}, {A, 0}}}, {110, {{A, 0}}}, {120, {{A, 255}}},
        {230, {{A, 0}}}, {340, {{A, 255}}}, {450, {{A, 0}}}, {560, {{A, 255}}}, {2000, {{A, 255}}}}},
      {27, kEither, 100, {{10, {{SY, 254}}}, {120, {{A, 255}}}, {230, {{A, 0}}}, {2000, {{A, 255}}}}},
      // Pops that fade.
      {28, kOnce, 100,
       {{10, {{W, 36}, {H, 46}, {SX, 88}, {SY, 44}, {SW, 36}, {SH, 46}, {A, 0}}},
        {60, {{W, 25}, {H, 32}, {X, 88}, {Y, 184}, {A, 180}}}, {120, {{W, 36}, {H, 46}, {X, 82}, {Y, 177}, {A, 255}}},
        {1000, {{W, 36}, {H, 46}, {A, 255}}}}},
      {28, kRepeat, 100,
       {{60, {{W, 36}, {H, 46}, {X, 82}, {Y, 177}, {A, 255}}}, {120, {{W, 0}, {H, 0}, {A, 0}}},
        {170, {{W, 36}, {H, 46}, {A, 255}}}}},
      {29, kOnce, 100, {{60, {{W, 36}, {A, 255}}}, {120, {{W, 0}, {H, 0}, {A, 0}}}, {1000, {{W, 0}, {A, 0}}}}},
      {29, kRepeat, 100, {{60, {{W, 36}, {A, 255}}}, {120, {{W, 0}, {A, 0}}}, {170, {{W, 36}, {A, 255}}}}},
      // Balloons whose symbol is a frame strip.
      {31, kOnce, 100,
       {{10, {{W, 74}, {H, 82}, {SX, 8}, {SY, 190}, {SW, 74}, {SH, 82}, {A, 0}, {EX, 100}, {EY, 200}, {EW, 0}}},
        {20, {{EX, 100}, {EY, 310}}}, {120, {{X, 150}, {Y, 212}, {A, 255}, {EW, 146}, {EH, 122}}},
        {230, {{SY, 273}}}, {340, {{SY, 356}}}, {1000, {{SY, 356}, {X, 150}}}}},
      {31, kRepeat, 100, {{230, {{SY, 273}}}, {340, {{SY, 190}}}, {450, {{SY, 273}}}}},
      {32, kOnce, 100,
       {{10, {{SX, 540}, {SY, 610}}}, {20, {{EX, 232}}}, {120, {{X, 126}, {Y, 214}}}, {230, {{SY, 692}}},
        {1000, {{SY, 774}}}}},
      {32, kRepeat, 100, {{340, {{SY, 610}}}}},
      {34, kOnce, 100,
       {{10, {{W, 78}, {H, 64}, {SX, 172}, {SY, 291}}}, {120, {{X, 148}, {Y, 228}, {A, 255}}}, {230, {{SY, 355}}},
        {340, {{SY, 419}}}, {450, {{SY, 419}, {A, 255}}}, {1000, {{SY, 419}}}}},
      {34, kRepeat, 100, {{340, {{SY, 419}}}, {450, {{SY, 291}}}, {560, {{SY, 355}}}}},
      {35, kOnce, 100, {{20, {{EX, 232}}}, {120, {{X, 136}, {Y, 226}}}, {1000, {{SY, 419}}}}},
      // Twin pulse 33.
      {33, kOnce, 100,
       {{10, {{W, 0}, {H, 0}, {SX, 0}, {SW, 0}, {A, 0}, {EX, 100}, {EY, 200}}},
        {60, {{EW, 19}, {EH, 19}, {EX, 91}, {EY, 191}}}, {120, {{EW, 38}, {EH, 38}, {EX, 81}, {EY, 181}}},
        {1000, {{EW, 38}, {EH, 38}}}}},
      {33, kRepeat, 100,
       {{170, {{EW, 0}, {EH, 0}, {EX, 100}, {EY, 200}}}, {220, {{EW, 38}, {EX, 81}}}, {230, {{EW, 36}, {EX, 82}}}}},
  };
  return cases;
}

TEST_F(EffectTest, EffectKinds) {
  for (const KindCase& c : KindCases()) {
    for (int32_t loop : {0, 1}) {
      if ((c.loop == kOnce && loop != 0) || (c.loop == kRepeat && loop == 0)) continue;
      SCOPED_TRACE("kind " + Num(c.kind) + " L " + Num(loop));
      Fresh();
      Script s;
      SetEffect(s, 4, c.kind, 100, 200, loop, 200, c.period);
      Exec(s);
      for (const At& at : c.checks) {
        RunTo(at.ms);
        SCOPED_TRACE("at " + Num(at.ms) + " ms");
        for (const auto& [field, value] : at.values) EXPECT_EQ(Value(4, field), value) << kFieldNames[field];
        // The compositor draws the slot from its fields after the step.
        const std::vector<std::string> draws = Draws();
        ASSERT_FALSE(draws.empty());
        EXPECT_EQ(draws.back(), SlotDraw(4));
      }
      EXPECT_EQ(game->effectActive[4], 1);
      EXPECT_EQ(game->effectKind[4], c.kind);
    }
  }
}

// The balloon (or the pair of pictures) is drawn before the slot, from the
// extra rectangle the last step left, alpha 255, whatever the command's alpha.
TEST_F(EffectTest, BalloonAndTwinDraws) {
  const struct {
    int kind;
    int32_t loop;
    DWORD ms;
    std::vector<std::vector<int>> before;  // x y w h sx sy sw sh of each draw
  } cases[] = {
      {3, 0, 10, {{0, 0, 0, 0, 424, 248, 146, 122}}},
      {3, 0, 30, {{100, 310, 14, 12, 424, 248, 146, 122}}},
      {3, 0, 1000, {{100, 200, 146, 122, 424, 248, 146, 122}}},
      {4, 0, 30, {{232, 310, 14, 12, 424, 120, 146, 122}}},
      {6, 1, 1000, {{100, 200, 146, 122, 424, 120, 146, 122}}},
      {31, 0, 1000, {{100, 200, 146, 122, 424, 248, 146, 122}}},
      {35, 1, 1000, {{100, 200, 146, 122, 424, 120, 146, 122}}},
      {16, 0, 1000, {{71, 178, 58, 44, 428, 0, 58, 44}, {129, 178, 58, 44, 428, 0, 58, 44}}},
      {17, 0, 70, {{86, 189, 29, 22, 428, 0, 58, 44}, {144, 189, 29, 22, 428, 0, 58, 44}}},
      {33, 0, 1000, {{81, 181, 38, 38, 20, 390, 38, 38}, {127, 181, 38, 38, 20, 390, 38, 38}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("kind " + Num(c.kind) + " at " + Num(c.ms));
    Fresh();
    Script s;
    SetEffect(s, 7, c.kind, 100, 200, c.loop, 90, 100);
    Exec(s);
    RunTo(c.ms);
    std::vector<std::string> expected;
    for (const auto& d : c.before) expected.push_back(Sheet(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], 255));
    expected.push_back(SlotDraw(7));
    EXPECT_EQ(Draws(), expected);
  }
}

// ---- The commands ----

TEST_F(EffectTest, SetReadsItsOperandsAndClearEmptiesTheSlot) {
  // A busy slot with a picture and a balloon from an earlier kind.
  Script first;
  SetEffect(first, 2, 3, 100, 200, 0, 200, 100);
  Exec(first);
  RunTo(1000);
  ASSERT_EQ(scenario->effectState[4][2], 146);
  // 176 restarts it: negative halves of D1, the extra rectangle zeroed, the
  // size and source kept until the first frame of the new kind.
  Script second;
  SetEffect(second, 2, 13, -5, -32768, -1, 77, 400);
  Exec(second);
  const GameContext* g = game.get();
  EXPECT_EQ(g->effectKind[2], 13);
  EXPECT_EQ(g->effectX[2], -5);
  EXPECT_EQ(g->effectY[2], -32768);
  EXPECT_EQ(g->effectParam1[2], -1);
  EXPECT_EQ(g->effectParam2[2], 77);
  EXPECT_EQ(g->effectParam3[2], 400);
  EXPECT_EQ(g->effectActive[2], 1);
  EXPECT_EQ(g->effectRun[2], 0);
  EXPECT_EQ(g->effectRunA[2], 0);
  for (int row = 2; row < 6; ++row) EXPECT_EQ(scenario->effectState[row][2], 0) << row;
  EXPECT_EQ(g->effectWork[0][2], 26);
  EXPECT_EQ(g->effectWork[2][2], 135);
  RunTo(1010);
  EXPECT_EQ(g->effectWork[2][2], 515);  // kind 13's source
  // 175 clears it; nothing is drawn any more.
  Exec(Script().Op(175, 2));
  EXPECT_EQ(g->effectActive[2], 0);
  EXPECT_EQ(g->effectKind[2], 0);
  EXPECT_EQ(g->effectX[2], 0);
  EXPECT_EQ(g->effectY[2], 0);
  for (int row = 0; row < 6; ++row) EXPECT_EQ(g->effectWork[row][2], 0) << row;
  EXPECT_EQ(g->effectParam1[2], 0);
  EXPECT_EQ(g->effectParam2[2], 0);
  EXPECT_EQ(g->effectParam3[2], 0);
  RunTo(1020);
  EXPECT_TRUE(Draws().empty());
}

// A slot outside 0-9 changes nothing, and the scenario goes on.
TEST_F(EffectTest, SlotsOutsideTheTenAreIgnored) {
  for (int slot : {10, 11, 127, 128, 255}) {
    SCOPED_TRACE(slot);
    Fresh();
    Script busy;
    for (int i = 0; i < kEffectSlotCount; ++i) SetEffect(busy, i, 200, i, i, 1, 2, 3);
    Exec(busy);
    const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(game.get()),
                                      reinterpret_cast<uint8_t*>(game.get()) + sizeof(GameContext));
    int16_t state[6][10];
    std::memcpy(state, scenario->effectState, sizeof state);
    Script s;
    SetEffect(s, slot, 3, 1, 2, 3, 4, 5).Op(175, slot).Op(4, 9, 0, {77});
    Exec(s);
    EXPECT_EQ(game->variables[9], 77);  // the command after them ran
    game->variables[9] = 0;
    game->mode = before[0];
    const std::vector<uint8_t> after(reinterpret_cast<uint8_t*>(game.get()),
                                     reinterpret_cast<uint8_t*>(game.get()) + sizeof(GameContext));
    EXPECT_TRUE(before == after);
    EXPECT_EQ(std::memcmp(state, scenario->effectState, sizeof state), 0);
  }
}

// ---- Hostile values ----

// A period of 0 runs as a period of 1.
TEST_F(EffectTest, APeriodOfZeroRunsAsOne) {
  for (int kind = 0; kind < 36; ++kind) {
    SCOPED_TRACE(kind);
    Fresh();
    Script s;
    SetEffect(s, 0, kind, 300, 300, 1, 200, 0);
    SetEffect(s, 1, kind, 300, 300, 1, 200, 1);
    Exec(s);
    for (DWORD ms = 10; ms <= 100; ms += 10) {
      RunTo(ms);
      for (int f = X; f <= EH; ++f) EXPECT_EQ(Value(0, Field(f)), Value(1, Field(f))) << kFieldNames[f] << " " << ms;
    }
  }
}

// Long periods and positions near the ends of the 16-bit range: ramps do not
// wrap, and stored values are held at the ends of their range.
TEST_F(EffectTest, RampsDoNotWrapAndStoredValuesSaturate) {
  const struct {
    const char* what;
    int kind;
    int x, y;
    uint32_t period;
    DWORD ms;
    std::vector<std::pair<Field, int>> values;
  } cases[] = {
      {"a long grow", 2, 100, 200, 100000000u, 50000010u, {{W, 15}, {H, 26}, {A, 127}}},
      {"a long drift", 11, 100, 200, 100000000u, 50000010u, {{X, 124}, {Y, 212}, {A, 255}}},
      {"a long float", 20, 100, 200, 4000000000u, 3000000010u, {{Y, 170}, {A, 180}}},
      {"a drift past the right end", 11, 32760, 32760, 100, 60, {{X, 32767}, {Y, 32767}}},
      {"a drift past the left end", 12, -32760, 0, 100, 60, {{X, -32768}}},
      {"a balloon near the bottom end", 3, 0, 32700, 100, 20, {{EY, 32767 - 12}, {EH, 12}}},
      {"a drop past the bottom end", 15, 0, 32760, 100, 110, {{Y, 32767}}},
      {"a float past the right end", 22, 32767, 0, 1000, 760, {{X, 32767}}},
      {"a symbol offset past the end", 31, 32760, 32760, 100, 120, {{X, 32767}, {Y, 32767}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    Script s;
    SetEffect(s, 5, c.kind, c.x, c.y, 0, 200, c.period);
    Exec(s);
    RunTo(10);
    WinportTestSetTime(kStart + c.ms);
    DrawScene(game.get(), scenario);
    for (const auto& [field, value] : c.values) EXPECT_EQ(Value(5, field), value) << kFieldNames[field];
  }
}

// Kinds 36-255 have no step: the slot keeps what it holds and is drawn so.
TEST_F(EffectTest, KindsWithoutAStepKeepTheirValues) {
  for (int kind : {36, 100, 200, 255}) {
    SCOPED_TRACE(kind);
    Fresh();
    Script s;
    SetEffect(s, 6, 7, 100, 200, 0, 200, 100);
    Exec(s);
    RunTo(1000);
    // After a kind's last picture ...
    SetEffect(s = Script(), 6, kind, 40, 50, 1, 99, 100);
    Exec(s);
    RunTo(2000);
    const GameContext* g = game.get();
    const int expected[] = {58, 72, 320, 0, 58, 72};
    for (int row = 0; row < 6; ++row) EXPECT_EQ(g->effectWork[row][6], expected[row]) << row;
    EXPECT_EQ(Draws(), std::vector<std::string>{Sheet(40, 50, 58, 72, 320, 0, 58, 72, 99)});
    // ... and after a clear: nothing to see.
    Exec(Script().Op(175, 6));
    SetEffect(s = Script(), 6, kind, 40, 50, 1, 99, 100);
    Exec(s);
    RunTo(3000);
    EXPECT_EQ(Draws(), std::vector<std::string>{Sheet(40, 50, 0, 0, 0, 0, 0, 0, 99)});
  }
}

// ---- The compositor ----

// The quake moves the slot by (-q, +q) but not its balloon.
TEST_F(EffectTest, TheQuakeMovesTheSlotButNotItsBalloon) {
  Script s;
  SetEffect(s, 0, 3, 100, 200, 0, 200, 100);
  Exec(s);
  RunTo(990);
  scenario->quakeOn = 1, scenario->quakeKind = 1, scenario->quakeRepeat = 1;
  scenario->quakeAmplitude = 12, scenario->quakePeriod = 400;
  scenario->quakeStartTime = kStart + 1000 - 100;  // q = 12 at 1000 ms
  RunTo(1000);
  EXPECT_EQ(Draws(), (std::vector<std::string>{Sheet(100, 200, 146, 122, 424, 248, 146, 122, 255),
                                                Sheet(169 - 12, 221 + 12, 26, 76, 135, 203, 26, 76, 255)}));
}

// With chat mode on, or without the sheet, the slots are neither animated
// nor drawn; they start where they are when it ends.
TEST_F(EffectTest, ChatModeAndAMissingSheetStopTheSlots) {
  for (bool chat : {true, false}) {
    SCOPED_TRACE(chat ? "chat mode" : "no sheet");
    Fresh();
    Layer* sheetLayer = scenario->effectSheetLayer;
    if (chat) game->chatMode = 1;
    else scenario->effectSheetLayer = nullptr;
    Script s;
    SetEffect(s, 0, 0, 100, 200, 0, 200, 100);
    SetEffect(s, 9, 3, 100, 200, 0, 200, 100);
    Exec(s);
    RunTo(500);
    EXPECT_TRUE(fakeengine::CallsWith(" " + sheet + " ").empty());
    EXPECT_EQ(game->effectRun[0], 0);
    EXPECT_EQ(game->effectWork[0][0], 0);
    EXPECT_EQ(scenario->effectState[2][9], 0);
    game->chatMode = 0;
    scenario->effectSheetLayer = sheetLayer;
    RunTo(510);
    EXPECT_EQ(game->effectWork[0][0], 80);
    EXPECT_EQ(game->effectRun[0], 1);
    RunTo(620);
    EXPECT_EQ(game->effectWork[3][0], 59);  // its first row change, P after the start
  }
}

}  // namespace
