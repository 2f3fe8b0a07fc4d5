// The quest script's commands, by their index in the command table.
#include <Python.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AbstractApplication.h"
#include "AbstractMiniMap.h"
#include "CameraManager.h"
#include "ItemData.h"
#include "ItemManager.h"
#include "PythonEventManager.h"
#include "PythonNonPlayer.h"
#include "PythonUtils.h"
#include "Timer.h"
#include "Utils.h"
#include "WindowManager.h"

namespace python_event_commands {

// "조각난 용혼석?....", EUC-KR: the one quest whose button is highlighted.
const char kHighlightedQuestName[] = "\xC1\xB6\xB0\xA2\xB3\xAD \xBF\xEB\xC8\xA5\xBC\xAE?....";

// Reads the leading whole number of the argument's text: "12abc" gives 12, and text with no number
// at its start gives 0. Callers can't tell that 0 from a written one.
int ArgInt(const char* name, const script::TArgList& args) {
  return std::atoi(GetArgumentString(name, args).c_str());
}

// Like ArgInt, but keeps the fraction: "0.5" gives 0.5, and text that starts with no number gives
// 0.
float ArgFloat(const char* name, const script::TArgList& args) {
  return static_cast<float>(std::atof(GetArgumentString(name, args).c_str()));
}

// The pointer is borrowed from the argument's string, not a copy. Callers use it within the
// command they are running and none stores it.
const char* ArgText(const char* name, const script::TArgList& args) {
  return GetArgumentString(name, args).c_str();
}

// Each value goes through ArgInt before it becomes a float, so fractions are cut off: a "pitch" of
// "12.7" arrives as 12.0.
IAbstractApplication::SCameraSetting GetCameraSettingFromArgList(const script::TArgList& args) {
  IAbstractApplication::SCameraSetting setting;
  setting.x = static_cast<float>(ArgInt("x", args));
  setting.y = static_cast<float>(ArgInt("y", args));
  setting.z = static_cast<float>(ArgInt("z", args));
  setting.up = static_cast<float>(ArgInt("up", args));
  setting.view = static_cast<float>(ArgInt("view", args));
  setting.cross = static_cast<float>(ArgInt("cross", args));
  setting.rot = static_cast<float>(ArgInt("rot", args));
  setting.pitch = static_cast<float>(ArgInt("pitch", args));
  setting.distance = static_cast<float>(ArgInt("distance", args));
  return setting;
}

// Blocking passes the current millisecond time along with the flag, and unblocking passes 0.
// Without a window manager nothing happens.
void SetInputBlock(bool block) {
  if (UI::CWindowManager* windows = UI::CWindowManager::ms_singleton)
    windows->SetInputBlock(block, block ? ELTimer_GetMSec() : 0);
}

// Calls a method of a held object; the arguments are built only when there is one.
template <typename... T>
void CallObject(const CScriptObjectRef& held, const char* method, const char* format, T... values) {
  if (!held) return;
  PyCallClassMemberFunc(held.Get(), method, ZibarPy_BuildValue(format, values...));
}

// A call on the set's dialogue window while it lives, held for the call.
template <typename... T>
void CallHandler(const CPythonEventManager::SEventSet& set, const char* method, const char* format,
                 T... values) {
  CallObject(set.poEventHandler.Lock(), method, format, values...);
}

// A call on the interface window, held for the call: the call may replace it.
template <typename... T>
void CallInterface(const CScriptObjectRef& window, const char* method, const char* format, T... values) {
  CallObject(CScriptObjectRef(window), method, format, values...);
}

// The dialogue window's method for a fade command.
const char* FadeMethod(int command) {
  switch (command) {
    case CPythonEventManager::EVENT_TYPE_FADE_OUT:
      return "FadeOut";
    case CPythonEventManager::EVENT_TYPE_FADE_IN:
      return "FadeIn";
    case CPythonEventManager::EVENT_TYPE_WHITE_OUT:
      return "WhiteOut";
    // Stands for EVENT_TYPE_WHITE_IN: __RunWindowCommand calls this for the four fade commands
    // alone, so a fifth one added there needs its own case here.
    default:
      return "WhiteIn";
  }
}

// Sets the colour that later letters are typed in. The scale brings both colour commands to the
// same range: with 255, an "r" of 51 becomes 0.2, and with 1 the value is taken as written.
// Nothing is clamped. A closing command ignores its arguments and goes back to white, not to the
// colour used before, so colours don't nest. Alpha is 1 either way.
void SetColour(CPythonEventManager::SEventSet& set, bool closing, float scale, const script::TArgList& args) {
  if (closing) {
    set.CurrentColor[0] = set.CurrentColor[1] = set.CurrentColor[2] = 1.0f;
  } else {
    set.CurrentColor[0] = ArgFloat("r", args) / scale;
    set.CurrentColor[1] = ArgFloat("g", args) / scale;
    set.CurrentColor[2] = ArgFloat("b", args) / scale;
  }
  set.CurrentColor[3] = 1.0f;
}

void SetApplicationCamera(const IAbstractApplication::SCameraSetting& setting) {
  if (IAbstractApplication* application = IAbstractApplication::ms_singleton)
    application->SetEventCamera(setting);
}

void RestoreApplicationCamera() {
  if (IAbstractApplication* application = IAbstractApplication::ms_singleton) application->SetDefaultCamera();
}

}  // namespace python_event_commands

using namespace python_event_commands;

// Tries the groups in turn. Each returns true once it has recognised the command, even if it could
// do nothing with it, and that ends the search. The last result is dropped because nothing follows
// it, so a command no group knows is silently skipped. Only the text group is told about closing;
// the other groups act the same for an opening and a closing command.
void CPythonEventManager::__RunCommand(SEventSet& set, int command, bool closing,
                                       const script::TArgList& args) {
  if (__RunTextCommand(set, command, closing, args)) return;
  if (__RunWindowCommand(set, command, args)) return;
  if (__RunInterfaceCommand(command, args)) return;
  __RunSceneCommand(set, command, args);
}

bool CPythonEventManager::__RunTextCommand(SEventSet& set, int command, bool closing,
                                           const script::TArgList& args) {
  switch (command) {
    case EVENT_TYPE_LETTER: {
      const std::string& value = GetArgumentString("value", args);
      // The letter count is passed apart from the text because visible_len need not equal the
      // number of bytes, unlike in __AddName, which passes the byte size.
      __AddLetters(set, value, visible_len(value), set.CurrentColor);
      return true;
    }
    case EVENT_TYPE_ITEM_NAME:
    case EVENT_TYPE_MONSTER_NAME:
      __AddName(set, command, args);
      return true;
    case EVENT_TYPE_COLOR:
      SetColour(set, closing, 1.0f, args);
      return true;
    case EVENT_TYPE_COLOR256:
      SetColour(set, closing, 255.0f, args);
      return true;
    case EVENT_TYPE_DELAY:
      // Closing returns to DEFAULT_DELAY, not to the delay that was set before this one.
      set.lDelay = closing ? DEFAULT_DELAY : ArgInt("value", args);
      return true;
    case EVENT_TYPE_SLEEP:
      // Only lLastDelay changes here; the lDelay set by the delay command stays as it was.
      set.lLastDelay = ArgInt("value", args);
      return true;
    case EVENT_TYPE_ENTER:
      __InsertLine(set, FALSE, 0);
      return true;
    case EVENT_TYPE_WAIT:
      // Drops the button heights that __MakeNextButton has added to iyLocal, so the count starts
      // again from 0.
      set.iyLocal = 0;
      set.isLock = true;
      return true;
    case EVENT_TYPE_CLEAR:
    case EVENT_TYPE_CLEAR_TEXT:
      __ClearLine(set);
      return true;
    case EVENT_TYPE_TEXT_HORIZONTAL_ALIGN_CENTER:
      // The flag stays on the set, while the line already begun has to be aligned directly. With
      // no current line, only the flag is set.
      set.isTextCenterMode = true;
      if (set.pCurrentTextLine)
        set.pCurrentTextLine->SetHorizonalAlign(CGraphicTextInstance::HORIZONTAL_ALIGN_CENTER);
      return true;
    case EVENT_TYPE_CONFIRM_WAIT:
      __StartConfirmWait(set, args);
      return true;
    case EVENT_TYPE_END_CONFIRM_WAIT:
      __EndConfirmWait();
      return true;
    // Reported as handled with nothing done, so that __RunCommand doesn't go on to the other
    // groups.
    case EVENT_TYPE_SET_MESSAGE_POSITION:
    case EVENT_TYPE_ADJUST_MESSAGE_POSITION:
    case EVENT_TYPE_RUN_CINEMA:  // only as a text's first command, at registration
      return true;
    default:
      return false;
  }
}

// Commands for the set's dialogue window. When that window is gone CallHandler does nothing, but
// the changes to the set itself, such as the two lines added to iAdjustLine, are still made.
bool CPythonEventManager::__RunWindowCommand(SEventSet& set, int command, const script::TArgList& args) {
  switch (command) {
    case EVENT_TYPE_QUESTION:
      __MakeQuestion(set, args);
      return true;
    case EVENT_TYPE_NEXT:
      __MakeNextButton(set, BUTTON_TYPE_NEXT);
      set.iAdjustLine += 2;
      return true;
    case EVENT_TYPE_DONE:
      __MakeNextButton(set, BUTTON_TYPE_DONE);
      // Sent after the button has been asked for, so the window gets MakeNextButton before
      // DoneEvent.
      CallHandler(set, "DoneEvent", "()");
      set.iAdjustLine += 2;
      return true;
    case EVENT_TYPE_LEFT_IMAGE:
      CallHandler(set, "OnLeftImage", "(s)", ArgText("src", args));
      return true;
    case EVENT_TYPE_TOP_IMAGE:
      CallHandler(set, "OnTopImage", "(s)", ArgText("src", args));
      return true;
    case EVENT_TYPE_BACKGROUND_IMAGE:
      CallHandler(set, "OnBackgroundImage", "(s)", ArgText("src", args));
      return true;
    case EVENT_TYPE_TITLE_IMAGE:
      CallHandler(set, "OnTitleImage", "(s)", ArgText("src", args));
      return true;
    case EVENT_TYPE_IMAGE:
      CallHandler(set, "OnImage", "(iis)", ArgInt("x", args), ArgInt("y", args), ArgText("src", args));
      return true;
    case EVENT_TYPE_INSERT_IMAGE:
    case EVENT_TYPE_INSERT_MULTIPLE_IMAGES:
      __InsertImage(set, command, args);
      return true;
    case EVENT_TYPE_INSERT_IMAGE_SHOW_ITEM_TOOLTIP:
      CallHandler(set, "OnInsertImageShowItemToolTip", "(iii)", ArgInt("vnum", args), ArgInt("index", args),
                  ArgInt("total", args));
      set.iAdjustLine += 2;
      return true;
    case EVENT_TYPE_FADE_OUT:
    case EVENT_TYPE_FADE_IN:
    case EVENT_TYPE_WHITE_OUT:
    case EVENT_TYPE_WHITE_IN:
      // The fade lock holds the clock until the window ends the fade.
      CallHandler(set, FadeMethod(command), "(f)", ArgFloat("speed", args));
      set.isWaitFrame = true;
      return true;
    case EVENT_TYPE_WINDOW_SIZE:
      CallHandler(set, "OnSize", "(ii)", ArgInt("width", args), ArgInt("height", args));
      return true;
    case EVENT_TYPE_INPUT:
      // The line is started before the window hears of the input, so text typed earlier stays on a
      // line of its own.
      __InsertLine(set, FALSE, 0);
      CallHandler(set, "OnInput", "()");
      return true;
    default:
      return false;
  }
}

// These commands go to the one interface window, not to a set's dialogue, which is why no set is
// passed in.
bool CPythonEventManager::__RunInterfaceCommand(int command, const script::TArgList& args) {
  switch (command) {
    case EVENT_TYPE_QUEST_BUTTON:
      __AddQuestButton(args);
      return true;
    case EVENT_TYPE_QUEST_BUTTON_CLOSE:
      CallInterface(m_poInterface, "BINARY_ClearQuest", "(i)", ArgInt("idx", args));
      return true;
    case EVENT_TYPE_DUNGEON_RESULT:
      // The nine values are matched to the format by position alone, so the receiver depends on
      // this order. Adding or removing one means changing the letters in the format as well.
      CallInterface(m_poInterface, "ShowDungeonResult", "(iiiiiiiii)", ArgInt("killstone_count", args),
                    ArgInt("killmob_count", args), ArgInt("find_hidden", args), ArgInt("hidden_total", args),
                    ArgInt("use_potion", args), ArgInt("is_revived", args), ArgInt("killallmob", args),
                    ArgInt("total_time", args), ArgInt("bonus_exp", args));
      return true;
    case EVENT_TYPE_SELECT_ITEM:
      CallInterface(m_poInterface, "BINARY_OpenSelectItemWindow", "()");
      return true;
    default:
      return false;
  }
}

// Commands for the map, the camera and the input lock. When the mini map or the application is
// absent the command still counts as handled and has no effect.
bool CPythonEventManager::__RunSceneCommand(SEventSet& set, int command, const script::TArgList& args) {
  IAbstractMiniMap* miniMap = IAbstractMiniMap::ms_singleton;
  switch (command) {
    case EVENT_TYPE_ADD_MAP_SIGNAL:
      if (miniMap) {
        miniMap->AddSignalPoint(ArgFloat("x", args), ArgFloat("y", args));
        miniMap->OpenAtlasWindow();
      }
      return true;
    case EVENT_TYPE_CLEAR_MAP_SIGNAL:
      if (miniMap) miniMap->ClearAllSignalPoint();
      return true;
    case EVENT_TYPE_SET_CENTER_MAP_POSITION:
      if (miniMap) miniMap->SetAtlasCenterPosition(ArgInt("x", args), ArgInt("y", args));
      return true;
    case EVENT_TYPE_SET_CAMERA:
      SetApplicationCamera(GetCameraSettingFromArgList(args));
      return true;
    case EVENT_TYPE_BLEND_CAMERA:
      if (IAbstractApplication* application = IAbstractApplication::ms_singleton)
        application->BlendEventCamera(GetCameraSettingFromArgList(args),
                                      static_cast<float>(ArgInt("blendtime", args)));
      return true;
    case EVENT_TYPE_RESTORE_CAMERA:
      RestoreApplicationCamera();
      return true;
    case EVENT_TYPE_RESTORE_CAMERA_EXCEPT_POSITION: {
      // Starts from the command's own values, then replaces x, y and z with the current camera's
      // eye, so the view changes without the eye jumping. With no current camera, the position
      // given in the arguments is used.
      IAbstractApplication::SCameraSetting setting = GetCameraSettingFromArgList(args);
      CCamera* camera =
          CCameraManager::ms_singleton ? CCameraManager::Instance().GetCurrentCamera() : nullptr;
      if (camera) {
        const D3DXVECTOR3& eye = camera->GetEye();
        setting.x = eye.x;
        setting.y = eye.y;
        setting.z = eye.z;
      }
      SetApplicationCamera(setting);
      return true;
    }
    case EVENT_TYPE_SET_KEYBOARD_MOUSE_LOCK:
      SetInputBlock(ArgInt("value", args) != 0);
      return true;
    case EVENT_TYPE_CLOSE_CINEMA:
      // Input and the default camera come back first, whether or not the script had changed them,
      // and the dialogue window is told last, when both are already restored.
      SetInputBlock(false);
      RestoreApplicationCamera();
      CallHandler(set, "DoneEvent", "()");
      return true;
    default:
      return false;
  }
}

// An item's name, red, or a monster's, in the line's colour; an unknown number types nothing. The
// name's bytes count as its letters.
void CPythonEventManager::__AddName(SEventSet& set, int command, const script::TArgList& args) {
  // A negative number wraps to a large one, "-1" to 4294967295, and is then looked up like any
  // other.
  const DWORD number = static_cast<DWORD>(ArgInt("value", args));
  if (command == EVENT_TYPE_ITEM_NAME) {
    CItemData* item = nullptr;
    CItemManager* items = CItemManager::ms_singleton;
    if (!items || !items->GetItemDataPointer(number, &item) || !item) return;
    static const float kItemColor[4] = {1.0f, 0.2f, 0.2f, 1.0f};
    // Typed from a copy, so the letters don't depend on the item table's own string.
    const std::string name = item->GetName();
    __AddLetters(set, name, static_cast<int>(name.size()), kItemColor);
    return;
  }
  const char* name = nullptr;
  CPythonNonPlayer* monsters = CPythonNonPlayer::ms_singleton;
  if (!monsters || !monsters->GetName(number, &name) || !name) return;
  const std::string text = name;
  __AddLetters(set, text, static_cast<int>(text.size()), nullptr);
}

// The current line shows the count-down from now on, a new line below it and a cancel button.
void CPythonEventManager::__StartConfirmWait(SEventSet& set, const script::TArgList& args) {
  set.isConfirmWait = true;
  // Must come before __InsertLine below: the count-down belongs to the line that is current now,
  // not to the new one.
  set.pConfirmTimeTextLine = set.pCurrentTextLine;
  // The end is kept in whole seconds on the timeGetTime clock: at 5,000,999 ms with a timeout of
  // 30 it is 5000 + 30 = 5030. The sum is made in 64 bits and then held to the int range, so a
  // huge timeout ends at INT_MAX instead of wrapping to a negative time.
  const int64_t end = static_cast<int64_t>(timeGetTime() / 1000) + ArgInt("timeout", args);
  set.iConfirmEndTime = static_cast<int>(std::min<int64_t>(std::max<int64_t>(end, INT_MIN), INT_MAX));
  __InsertLine(set, TRUE, 0);
  __MakeNextButton(set, BUTTON_TYPE_CANCEL);
}

// Takes no set because it ends the wait of every set that has one, not just of the set whose
// script gave the command.
void CPythonEventManager::__EndConfirmWait() {
  // Every waiting set first: a "CloseSelf" may clear sets, this one among them.
  std::vector<CScriptObjectRef> handlers;
  for (SEventSet* set : m_EventSetVector) {
    if (!set || !set->isConfirmWait) continue;
    set->isConfirmWait = false;
    set->pConfirmTimeTextLine = nullptr;
    set->iConfirmEndTime = 0;
    // Locking here keeps each window alive until the second loop is through, even if an earlier
    // "CloseSelf" drops it. A window already gone gives an empty reference, which CallObject
    // skips.
    handlers.push_back(set->poEventHandler.Lock());
  }
  for (const CScriptObjectRef& handler : handlers) CallObject(handler, "CloseSelf", "()");
}

// A picture by file name, else an item's icon; a single one takes two lines, one of several none.
void CPythonEventManager::__InsertImage(SEventSet& set, int command, const script::TArgList& args) {
  // The file name decides which of the two methods is called. Their formats differ: an icon is
  // named by its type text and a number, a picture by its file name alone.
  const std::string& imageName = GetArgumentString("image_name", args);
  const char* title = ArgText("title", args);
  const char* desc = ArgText("desc", args);
  const int index = ArgInt("index", args), total = ArgInt("total", args);
  if (!imageName.empty())
    CallHandler(set, "OnInsertImage", "(ssssii)", imageName.c_str(), title, title, desc, index, total);
  else
    CallHandler(set, "OnInsertItemIcon", "(sissii)", ArgText("image_type", args), ArgInt("idx", args), title,
                desc, index, total);
  if (command == EVENT_TYPE_INSERT_IMAGE) set.iAdjustLine += 2;
}

void CPythonEventManager::__MakeNextButton(SEventSet& set, int type) {
  // The button's height is added even when there is no window to show it. The sum is made in 64
  // bits and stops at INT_MAX, since overflowing an int is undefined.
  set.iyLocal =
      static_cast<int>(std::min<int64_t>(static_cast<int64_t>(set.iyLocal) + BUTTON_HEIGHT, INT_MAX));
  CallHandler(set, "MakeNextButton", "(i)", type);
}

void CPythonEventManager::__MakeQuestion(SEventSet& set, const script::TArgList& args) {
  // Every argument counts as an answer, whatever its name. With none, the window isn't called at
  // all, so it never gets a question without answers.
  if (args.empty()) return;
  // Copied: a callback may clear the set, never the command it was given.
  const std::vector<std::string> answers = [&args] {
    std::vector<std::string> values;
    for (const script::SArgumet& argument : args) values.push_back(argument.strValue);
    return values;
  }();
  // The window learns the number of answers first, then gets each with its position from 0: "Yes"
  // and "No" give MakeQuestion(2), AppendQuestion("Yes", 0) and AppendQuestion("No", 1).
  CallHandler(set, "MakeQuestion", "(i)", static_cast<int>(answers.size()));
  for (size_t i = 0; i < answers.size(); ++i)
    CallHandler(set, "AppendQuestion", "(si)", answers[i].c_str(), static_cast<int>(i));
}

// One quest's button on the interface window: the highlighted quest's, one with its own icon, or a
// plain one.
void CPythonEventManager::__AddQuestButton(const script::TArgList& args) {
  const int idx = ArgInt("idx", args);
  const std::string& name = GetArgumentString("name", args);
  const std::string& iconName = GetArgumentString("icon_name", args);
  // Compared byte for byte, so the name must arrive in the same encoding as the constant. This
  // test comes first: the highlighted quest is sent with the type "highlight" and no icon name,
  // even if the command gives an icon.
  if (name == kHighlightedQuestName)
    CallInterface(m_poInterface, "BINARY_RecvQuest", "(isss)", idx, name.c_str(), "highlight", "");
  else if (!iconName.empty())
    CallInterface(m_poInterface, "BINARY_RecvQuest", "(isss)", idx, name.c_str(), ArgText("icon_type", args),
                  iconName.c_str());
  else
    CallInterface(m_poInterface, "RecvQuest", "(is)", idx, name.c_str());
}
