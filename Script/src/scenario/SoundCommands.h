#pragma once
// The scenario's sound opcodes, one function per opcode, called by the
// interpreter's dispatch with the command in the loaded scenario (byte 0
// opcode, byte 1 L, byte 2 A, byte 3 B, D1 and D2 after the first dword,
// then the name). The caller has checked that the command and its text lie
// inside the buffer and passes the scenario context the names are kept
// in; the text length is the top byte of D1 (34, 39, 40) or
// the low byte of D2 (37, 45).
//
// Each gives true and sets the mode to 2 (next command next frame). Opcodes
// 40, 41, 44 and 45 give false, and change nothing, for a sound-effect
// channel other than 0 or 1: the caller reports the bad command.
struct GameContext;
struct ScenarioContext;
struct ScenarioCommand;

bool OpPlayBgm(GameContext* game, ScenarioContext* scenario, const ScenarioCommand* command);     // 34
bool OpStopBgm(GameContext* game, ScenarioContext* scenario, const ScenarioCommand* command);     // 35
bool OpFadeOutBgm(GameContext* game, ScenarioContext* scenario, const ScenarioCommand* command);  // 36
bool OpFadeInBgm(GameContext* game, ScenarioContext* scenario, const ScenarioCommand* command);   // 37
bool OpPlayVoice(GameContext* game, ScenarioContext* scenario, const ScenarioCommand* command);   // 39
bool OpPlaySe(GameContext* game, ScenarioContext* scenario, const ScenarioCommand* command);      // 40
bool OpStopSe(GameContext* game, ScenarioContext* scenario, const ScenarioCommand* command);      // 41
bool OpFadeOutSe(GameContext* game, ScenarioContext* scenario, const ScenarioCommand* command);   // 44
bool OpFadeInSe(GameContext* game, ScenarioContext* scenario, const ScenarioCommand* command);    // 45
