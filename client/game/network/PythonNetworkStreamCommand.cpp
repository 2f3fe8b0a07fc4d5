// Server commands: lines of text the server sends as chat of the command type. The scripts see each
// line first; what they leave is split into tokens and matched against the built-in commands.
#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "EffectManager.h"
#include "NerimPrintable.h"
#include "NerimTrace.h"
#include "PythonNetworkStream.h"
#include "Utils.h"

// Takes one line of server text and turns it into an action: a call into a script window, a call
// on the player or character singletons, or an effect placed in the world. ServerCommand offers
// the line to the scripts, and only a line they leave is split at spaces and compared with the
// built-in names, ending in the emotion tables. Token 0 is the command name, so every expected
// count is one more than the number of arguments. The cube and stone detection helpers index the
// tokens without checking the minimum themselves and rely on ServerCommand having done so. A
// missing singleton makes its part of a command do nothing.
bool SplitToken(const char* line, std::vector<std::string>* tokens, const char* delimiters) {
  return SplitLine(line, delimiters, tokens);
}

namespace {

// The emotions a character plays by command name; matched exactly, unlike the other commands.
const std::map<std::string, int>& EmotionTable() {
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid.
  static const std::map<std::string, int> kTable = {
      {"dance3", 328},  {"dance4", 329}, {"dance5", 330},     {"dance6", 331}, {"congratulation", 343},
      {"forgive", 344}, {"angry", 345},  {"attractive", 346}, {"sad", 347},    {"shy", 348},
      {"cheerup", 349}, {"banter", 350}, {"joy", 351},
  };
  return kTable;
}

// The commands whose single argument is a character that plays an emotion.
struct SSingleEmotionCommand {
  const char* name;
  WORD motion;
};
const SSingleEmotionCommand kSingleEmotionCommands[] = {
    {"clap", 306}, {"cheer1", 307}, {"cheer2", 308}, {"dance1", 326}, {"dance2", 327}, {"dig_motion", 325},
};
// The commands whose two arguments are characters that play an emotion together: the partner's
// motion, then the first character's.
struct SDualEmotionCommand {
  const char* name;
  WORD partnerMotion;
  WORD ownMotion;
};
// For "slap" the character named second plays 321 and the one named first plays 317; the other two
// pairs use one motion for both.
const SDualEmotionCommand kDualEmotionCommands[] = {{"french_kiss", 313, 313}, {"kiss", 309, 309}, {"slap", 321, 317}};

// The effect that shows how far the stone is, by distance.
const char* const kStoneDetectEffects[] = {
    "d:/tolv work/effect/etc/firecracker/find_out.mse",
    "d:/tolv work/effect/etc/compass/appear_small.mse",
    "d:/tolv work/effect/etc/compass/appear_middle.mse",
    "d:/tolv work/effect/etc/compass/appear_large.mse",
};

// Ignores case, so "Quit" and "QUIT" both match "quit".
bool Is(const std::string& token, const char* name) {
  return strcasecmp(token.c_str(), name) == 0;
}

// The server's command line as the log takes it.
std::string LoggedCommand(const char* line) {
  return nerim::updater::Printable(line);
}

// Only logs; the caller still has to return by itself. The cast to int matches the %d in the
// format.
void TraceParameterCount(const char* line, size_t count) {
  TraceError("CPythonNetworkStream::ServerCommand(c_szCommand=%s) - Strange Parameter Count : %d",
             LoggedCommand(line).c_str(), static_cast<int>(count));
}

}  // namespace

bool CPythonNetworkStream::ClientCommand(const char*) {
  return false;
}

void CPythonNetworkStream::ServerCommand(const char* command) {
  if (!command) return;
  // Dropped before the scripts are asked, so they never see this command.
  if (strcasecmp(command, "ConsoleEnable") == 0) return;

  // The scripts first: a handler whose answer is true has taken the line (None, a handler that
  // answers nothing, leaves it to the built-in commands).
  const unsigned scriptWindow = m_apoPhaseWnd[PHASE_WINDOW_GAME]
                                    ? static_cast<unsigned>(PHASE_WINDOW_GAME)
                                    : static_cast<unsigned>(SERVER_COMMAND_PARSER_WINDOW);
  // The game window is preferred, and the parser window is used only while the game window's slot
  // is empty. With neither set, the line goes straight to the built-in commands.
  if (m_apoPhaseWnd[scriptWindow]) {
    // Our own reference for the call: the method may take the window out of its slot.
    CScriptObjectRef held(m_apoPhaseWnd[scriptWindow]);
    PyObject* result = nullptr;
    if (__PyCallClassMemberFunc_ByCString(held.Get(), "BINARY_ServerCommand_Run",
                                          ZibarPy_BuildValue("(s)", command), &result)) {
      const int taken = PyObject_IsTrue(result);
      // The result is our own reference and is released once its truth value has been read.
      Py_DECREF(result);
      // A negative answer means the truth test itself raised an error. It is cleared so that it
      // does not surface in a later Python call, and the line counts as not taken.
      if (taken < 0) PyErr_Clear();
      if (taken > 0) return;
    }
  }

  std::vector<std::string> tokens;
  // A line without tokens ends here, which makes reading tokens[0] below valid.
  if (!SplitToken(command, &tokens, " ") || tokens.empty()) return;
  const std::string& name = tokens[0];
  const size_t count = tokens.size();
  // Text that is not a number reads as 0. The index must be below count, so check the count before
  // calling this.
  auto arg = [&](size_t i) { return std::atoi(tokens[i].c_str()); };
  // The commands whose argument count is wrong are refused with the count traced.
  auto needs = [&](size_t wanted) {
    // The wanted number includes the command name: needs(2) accepts "setblockmode 1" and refuses
    // "setblockmode" alone.
    if (count == wanted) return true;
    TraceParameterCount(command, count);
    return false;
  };

  if (Is(name, "quit")) {
    // Only posts the quit message and returns at once; the program ends when its message loop
    // picks it up.
    PostQuitMessage(0);
  } else if (Is(name, "BettingMoney")) {
    needs(2);
  } else if (Is(name, "gift")) {
    __CallWindow(PHASE_WINDOW_GAME, "Gift_Show", "()");
  } else if (Is(name, "auto_hunt")) {
    // The handler gets the whole line, command name included, not the tokens.
    if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) player->AutoHuntSettings(command);
  } else if (Is(name, "cube")) {
    // The helper reads tokens[1] without a check, so the subcommand must be known to exist here.
    if (count < 2) {
      TraceParameterCount(command, count);
      return;
    }
    __ServerCommandCube(command, tokens);
  } else if (Is(name, "ObserverCount")) {
    if (needs(2))
      __CallWindow(PHASE_WINDOW_GAME, "BINARY_BettingGuildWar_UpdateObserverCount", "(i)", arg(1));
  } else if (Is(name, "ObserverMode")) {
    if (!needs(2)) return;
    if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) player->SetObserverMode(arg(1) != 0);
    __CallWindow(PHASE_WINDOW_GAME, "BINARY_BettingGuildWar_SetObserverMode", "(i)", arg(1));
  } else if (Is(name, "ObserverTeamInfo")) {
  } else if (Is(name, "RefineFailedType")) {
    if (needs(2))
      __CallWindow(PHASE_WINDOW_GAME, "BINARY_RefineFailedTypeMessage", "(i)", static_cast<BYTE>(arg(1)));
  } else if (Is(name, "language_change")) {
    __CallWindow(PHASE_WINDOW_GAME, "LanguageChange", "()");
  } else if (Is(name, "StoneDetect")) {
    if (needs(4)) __ServerCommandStoneDetect(command, tokens);
  } else if (Is(name, "StartStaminaConsume")) {
    if (!needs(3)) return;
    if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton)
      player->StartStaminaConsume(static_cast<DWORD>(arg(1)), static_cast<DWORD>(arg(2)));
  } else if (Is(name, "StopStaminaConsume")) {
    if (!needs(2)) return;
    if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton)
      player->StopStaminaConsume(static_cast<DWORD>(arg(1)));
  } else if (Is(name, "messenger_auth")) {
    if (needs(2)) __CallWindow(PHASE_WINDOW_GAME, "OnMessengerAddFriendQuestion", "(s)", tokens[1].c_str());
  } else if (Is(name, "ZididoroEffectRemove")) {
    // Other argument counts do nothing.
    if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton; player && count == 2)
      player->RemoveZididoroEffect(static_cast<DWORD>(arg(1)));
  } else if (Is(name, "ZididoroEffectAdd")) {
    auto real = [&](size_t i) { return static_cast<float>(std::atof(tokens[i].c_str())); };
    // Nine tokens are the name and eight arguments: three integers, four real numbers and a
    // switch.
    if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton; player && count == 9)
      player->AddZididoroEffect(static_cast<DWORD>(arg(1)), static_cast<DWORD>(arg(2)), static_cast<BYTE>(arg(3)),
                                real(4), real(5), real(6), real(7), arg(8) != 0);
  } else if (Is(name, "combo")) {
    if (!needs(2)) return;
    const int flag = arg(1);
    if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) player->SetComboSkillFlag(flag);
    // The player gets the number as sent, while the stream keeps only whether it was nonzero. The
    // stream's copy is updated even when there is no player object.
    m_bComboSkillFlag = flag != 0;
  } else if (Is(name, "setblockmode")) {
    if (needs(2)) __CallWindow(PHASE_WINDOW_GAME, "OnBlockMode", "(i)", arg(1));
  } else {
    IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton;
    auto character = [&](size_t i) {
      // Null when there is no manager or it returns no instance. A non-null result therefore
      // proves that the manager exists, which the calls through characters below depend on.
      return characters ? characters->GetInstancePtr(static_cast<DWORD>(arg(i))) : nullptr;
    };
    for (const SDualEmotionCommand& dual : kDualEmotionCommands) {
      if (!Is(name, dual.name)) continue;
      // Both characters play the emotion together.
      if (!needs(3)) return;
      CInstanceBase* first = character(1);
      CInstanceBase* second = character(2);
      // If either character is missing, neither plays and nothing is logged.
      if (first && second) characters->ActDualEmotion(first, second, dual.partnerMotion, dual.ownMotion);
      return;
    }
    for (const SSingleEmotionCommand& single : kSingleEmotionCommands) {
      if (!Is(name, single.name)) continue;
      if (!needs(2)) return;
      if (CInstanceBase* instance = character(1)) characters->ActEmotion(instance, single.motion);
      return;
    }
    // This lookup is case sensitive: "Joy" is not found and ends as an unknown command, while
    // "Clap" was already matched by the loop above.
    const auto emotion = EmotionTable().find(name);
    if (emotion != EmotionTable().end()) {
      if (!needs(2)) return;
      if (CInstanceBase* instance = character(1))
        characters->ActEmotion(instance, static_cast<WORD>(emotion->second));
      return;
    }
    TraceError("Unknown Server Command %s | %s", LoggedCommand(command).c_str(),
               LoggedCommand(name.c_str()).c_str());
  }
}

// Needs at least two tokens. Subcommands are compared with case, unlike the command name, and an
// unknown one is ignored without a trace.
void CPythonNetworkStream::__ServerCommandCube(const char* command, const std::vector<std::string>& tokens) {
  const std::string& sub = tokens[1];
  const size_t count = tokens.size();
  auto arg = [&](size_t i) { return std::atoi(tokens[i].c_str()); };
  if (sub == "open") {
    // The counts here include both "cube" and the subcommand, so "cube open 5" has three tokens.
    // Further tokens are accepted and ignored.
    if (count < 3) {
      TraceParameterCount(command, count);
      return;
    }
    __CallWindow(PHASE_WINDOW_GAME, "BINARY_Cube_Open", "(i)", arg(2));
  } else if (sub == "close") {
    __CallWindow(PHASE_WINDOW_GAME, "BINARY_Cube_Close", "()");
  } else if (sub == "info") {
    if (count != 5) {
      TraceParameterCount(command, count);
      return;
    }
    __CallWindow(PHASE_WINDOW_GAME, "BINARY_Cube_UpdateInfo", "(iii)", arg(2), arg(3), arg(4));
  } else if (sub == "success") {
    if (count != 4) {
      TraceParameterCount(command, count);
      return;
    }
    __CallWindow(PHASE_WINDOW_GAME, "BINARY_Cube_Succeed", "(ii)", arg(2), arg(3));
  } else if (sub == "fail") {
    __CallWindow(PHASE_WINDOW_GAME, "BINARY_Cube_Failed", "()");
  } else if (sub == "r_list" || sub == "m_info") {
    // These two report the count they want, as the server's tools expect.
    if (count != 5) {
      TraceParameterCount(command, 5);
      return;
    }
    // Both forms carry five tokens, but the result list passes on only the third and fifth; the
    // fourth is used for the material info alone.
    if (sub == "r_list")
      __CallWindow(PHASE_WINDOW_GAME, "BINARY_Cube_ResultList", "(is)", arg(2), tokens[4].c_str());
    else
      __CallWindow(PHASE_WINDOW_GAME, "BINARY_Cube_MaterialInfo", "(iis)", arg(2), arg(3), tokens[4].c_str());
  }
}

// Expects the four tokens the caller has checked: the name, the character, the distance step and
// the angle.
void CPythonNetworkStream::__ServerCommandStoneDetect(const char* command,
                                                      const std::vector<std::string>& tokens) {
  const DWORD vid = static_cast<DWORD>(std::atoi(tokens[1].c_str()));
  const BYTE distance = static_cast<BYTE>(std::atoi(tokens[2].c_str()));
  // Turns the angle by half a circle and reverses its direction: 0 becomes 180, 90 stays 90 (450
  // less 360) and 180 becomes 0. Inputs from 0 to 540 give a result from 0 up to but not including
  // 360.
  const float angle = std::fmod(540.0f - static_cast<float>(std::atof(tokens[3].c_str())), 360.0f);
  Tracef("StoneDetect [VID:%d] [Distance:%d] [Angle:%d->%f]\n", static_cast<int>(vid), distance,
         std::atoi(tokens[3].c_str()), angle);

  IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton;
  CInstanceBase* instance = characters ? characters->GetInstancePtr(vid) : nullptr;
  if (!instance) {
    TraceError("CPythonNetworkStream::ServerCommand(c_szCommand=%s) - Not Exist Instance",
               LoggedCommand(command).c_str());
    return;
  }
  // The distance is used directly as an index, so only 0 to 3 pass. A sent -1 becomes 255 as a
  // BYTE and is refused here too.
  if (distance >= std::size(kStoneDetectEffects)) {
    TraceError("CPythonNetworkStream::ServerCommand(c_szCommand=%s) - Strange Distance",
               LoggedCommand(command).c_str());
    return;
  }
  // At the character's position in the world's axes, turned by the angle.
  D3DXVECTOR3 position;
  characters->GetPixelPosition(instance, &position);
  // The pixel position has y with the opposite sign from the world axes the effect is placed in.
  position.y = -position.y;
  if (CEffectManager* effects = CEffectManager::ms_singleton) {
    // Registered under the same path just before it is created, so this command does not depend on
    // the effect having been loaded earlier.
    effects->RegisterEffect(kStoneDetectEffects[distance], false, false);
    effects->CreateEffect(kStoneDetectEffects[distance], position, D3DXVECTOR3(0.0f, 0.0f, angle));
  }
}
