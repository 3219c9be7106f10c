#pragma once
// The ending credits (mode 32), started by scenario command 178 with a route
// number: the route's ending music plays once while its credit pictures
// cross-fade one into the next, then fade to black, and the scenario goes on
// with the command after the one that started them. Credits of a route the
// player has finished before can be cut short.
#include <cstdint>

struct GameContext;
struct ScenarioContext;
struct ScenarioCommand;
struct ScreenObject;

// The screen's states (ScreenObject::state).
enum : uint8_t {
  kCreditsLoad = 0,
  kCreditsFadeIn = 1,
  kCreditsHold = 2,
  kCreditsFadeOut = 3,
  kCreditsSkipped = 5,
};

constexpr int kCreditRoutes = 4;
// A picture fades in over one fade time and is held for seven.
constexpr uint32_t kCreditFadeMs = 892;
constexpr uint32_t kLastRouteCreditFadeMs = 1718;  // route 4
constexpr uint32_t kCreditHoldFades = 7;
constexpr uint32_t kCreditBlackFadeMs = 2000;
constexpr int kCreditFrameWidth = 800, kCreditFrameHeight = 600;

// Whether `route` has credits (1-4).
bool IsCreditRoute(int route);
// The route's last picture number (pictures run from 0 to it); 0 for a
// route without credits.
int LastCreditPicture(int route);
// "system/k_credit_%d.bmp" (route 1), "m_" (2), "r_" (3), "t_" (4); false
// for a route without credits or a picture past the route's last.
bool CreditPicturePath(int route, int picture, char* path, int size);
// "bgm22a" for routes 1-3, "bgm23" for route 4; null for a route without credits.
const char* CreditMusic(int route);

// Scenario command 178: creditsRoute = B and the credits of that route; a
// route without credits shows nothing and the scenario goes on.
void OpCredits(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
               uint32_t offset);

// Made with the mode-32 screen object: the route from the scenario context,
// its fade time, and its music started.
void CreateCreditRoll();
void UpdateCreditRoll(GameContext* game, ScreenObject* screen);
void DrawCreditRoll(GameContext* game, ScreenObject* screen);
// Frees both picture layers when the mode is left.
void DestroyCreditRoll();

// What tests look at.
struct CreditRollView {
  int route;
  int picture;
  int alpha;
  uint32_t fadeMs;
};
CreditRollView CreditRollState();
