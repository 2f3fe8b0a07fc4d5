/*
 * Gives scripts the "app" module, a thin layer over the application singleton and the camera,
 * locale, pack, font, cipher and voice chat code. A call reads its arguments from the tuple, looks
 * for the object it needs, does the work and packs the answer as a Python value, so bad arguments
 * end it before anything changes. The module itself keeps only the open text files and their
 * handle counter; other state belongs to the objects called or to global switches written
 * directly. initapp registers the methods first, then the constants.
 */
#include "PythonApplicationModule.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AngleHelpers.h"
#include "Camera.h"
#include "CameraManager.h"
#include "DefaultFont.h"
#include "GameSwitches.h"
#include "GameType.h"
#include "GrannyMaterial.h"
#include "GraphicText.h"
#include "GuildMarkManager.h"
#include "ImageInfo.h"
#include "LocaleAddr.h"
#include "LocaleService.h"
#include "ObfuscationKeys.h"
#include "PythonApplication.h"
#include "PythonLauncher.h"
#include "PythonUtils.h"
#include "TextCipher.h"
#include "TextLineLoader.h"
#include "Util.h"
#include "Utils.h"
#include "VoiceChat.h"
#include "VornPackManager.h"

namespace {

// One row of a constant table: the name a script sees on the module and its number. The three
// tables share this shape so that AddConstants can walk each of them.
struct SIntConstant {
  const char* name;
  long value;
};

// The cursor rows take their numbers from the application's enumeration and follow it when it
// changes; the other rows are plain numbers. The VK_ rows are Windows virtual key codes and differ
// from the DIK_ scan codes of the next table: left is 37 here but 203 there, where 37 is DIK_K.
const SIntConstant kAppConstants[] = {
    {"INFO_ACTOR", 0},
    {"INFO_EFFECT", 1},
    {"INFO_ITEM", 2},
    {"INFO_TEXTTAIL", 3},
    {"DEGREE_DIRECTION_SAME", 0},
    {"DEGREE_DIRECTION_RIGHT", 1},
    {"DEGREE_DIRECTION_LEFT", 2},
    {"VK_LEFT", 37},
    {"VK_RIGHT", 39},
    {"VK_UP", 38},
    {"VK_DOWN", 40},
    {"VK_HOME", 36},
    {"VK_END", 35},
    {"VK_DELETE", 46},
    {"NORMAL", CPythonApplication::CURSOR_SHAPE_NORMAL},
    {"ATTACK", CPythonApplication::CURSOR_SHAPE_ATTACK},
    {"TARGET", CPythonApplication::CURSOR_SHAPE_TARGET},
    {"TALK", CPythonApplication::CURSOR_SHAPE_TALK},
    {"CANT_GO", CPythonApplication::CURSOR_SHAPE_CANT_GO},
    {"PICK", CPythonApplication::CURSOR_SHAPE_PICK},
    {"DOOR", CPythonApplication::CURSOR_SHAPE_DOOR},
    {"CHAIR", CPythonApplication::CURSOR_SHAPE_CHAIR},
    {"MAGIC", CPythonApplication::CURSOR_SHAPE_MAGIC},
    {"BUY", CPythonApplication::CURSOR_SHAPE_BUY},
    {"SELL", CPythonApplication::CURSOR_SHAPE_SELL},
    {"CAMERA_ROTATE", CPythonApplication::CURSOR_SHAPE_CAMERA_ROTATE},
    {"HSIZE", CPythonApplication::CURSOR_SHAPE_HSIZE},
    {"VSIZE", CPythonApplication::CURSOR_SHAPE_VSIZE},
    {"HVSIZE", CPythonApplication::CURSOR_SHAPE_HVSIZE},
    {"CAMERA_TO_POSITIVE", 1},
    {"CAMERA_TO_NEGATIVE", -1},
    {"CAMERA_STOP", 0},
    {"VOICE_CHAT_TYPE_NONE", 0},
    {"VOICE_CHAT_TYPE_LOCAL", 1},
    {"VOICE_CHAT_TYPE_PARTY", 2},
    {"VOICE_CHAT_TYPE_GUILD", 3},
    {"VOICE_CHAT_TYPE_MAX_NUM", 4},
    {"PLAYER_PER_ACCOUNT", 4},
};

// DirectInput scan codes.
const SIntConstant kKeyConstants[] = {
    {"DIK_ESCAPE", 1},
    {"DIK_ESC", 1},
    {"DIK_1", 2},
    {"DIK_2", 3},
    {"DIK_3", 4},
    {"DIK_4", 5},
    {"DIK_5", 6},
    {"DIK_6", 7},
    {"DIK_7", 8},
    {"DIK_8", 9},
    {"DIK_9", 10},
    {"DIK_0", 11},
    {"DIK_MINUS", 12},
    {"DIK_EQUALS", 13},
    {"DIK_BACK", 14},
    {"DIK_TAB", 15},
    {"DIK_Q", 16},
    {"DIK_W", 17},
    {"DIK_E", 18},
    {"DIK_R", 19},
    {"DIK_T", 20},
    {"DIK_Y", 21},
    {"DIK_U", 22},
    {"DIK_I", 23},
    {"DIK_O", 24},
    {"DIK_P", 25},
    {"DIK_LBRACKET", 26},
    {"DIK_RBRACKET", 27},
    {"DIK_RETURN", 28},
    {"DIK_LCONTROL", 29},
    {"DIK_A", 30},
    {"DIK_S", 31},
    {"DIK_D", 32},
    {"DIK_F", 33},
    {"DIK_G", 34},
    {"DIK_H", 35},
    {"DIK_J", 36},
    {"DIK_K", 37},
    {"DIK_L", 38},
    {"DIK_SEMICOLON", 39},
    {"DIK_APOSTROPHE", 40},
    {"DIK_GRAVE", 41},
    {"DIK_LSHIFT", 42},
    {"DIK_BACKSLASH", 43},
    {"DIK_Z", 44},
    {"DIK_X", 45},
    {"DIK_C", 46},
    {"DIK_V", 47},
    {"DIK_B", 48},
    {"DIK_N", 49},
    {"DIK_M", 50},
    {"DIK_COMMA", 51},
    {"DIK_PERIOD", 52},
    {"DIK_SLASH", 53},
    {"DIK_RSHIFT", 54},
    {"DIK_MULTIPLY", 55},
    {"DIK_LALT", 56},
    {"DIK_SPACE", 57},
    {"DIK_CAPITAL", 58},
    {"DIK_F1", 59},
    {"DIK_F2", 60},
    {"DIK_F3", 61},
    {"DIK_F4", 62},
    {"DIK_F5", 63},
    {"DIK_F6", 64},
    {"DIK_F7", 65},
    {"DIK_F8", 66},
    {"DIK_F9", 67},
    {"DIK_F10", 68},
    {"DIK_NUMLOCK", 69},
    {"DIK_SCROLL", 70},
    {"DIK_NUMPAD7", 71},
    {"DIK_NUMPAD8", 72},
    {"DIK_NUMPAD9", 73},
    {"DIK_SUBTRACT", 74},
    {"DIK_NUMPAD4", 75},
    {"DIK_NUMPAD5", 76},
    {"DIK_NUMPAD6", 77},
    {"DIK_ADD", 78},
    {"DIK_NUMPAD1", 79},
    {"DIK_NUMPAD2", 80},
    {"DIK_NUMPAD3", 81},
    {"DIK_NUMPAD0", 82},
    {"DIK_DECIMAL", 83},
    {"DIK_F11", 87},
    {"DIK_F12", 88},
    {"DIK_NEXTTRACK", 153},
    {"DIK_NUMPADENTER", 156},
    {"DIK_RCONTROL", 157},
    {"DIK_MUTE", 160},
    {"DIK_CALCULATOR", 161},
    {"DIK_PLAYPAUSE", 162},
    {"DIK_MEDIASTOP", 164},
    {"DIK_VOLUMEDOWN", 174},
    {"DIK_VOLUMEUP", 176},
    {"DIK_WEBHOME", 178},
    {"DIK_NUMPADCOMMA", 179},
    {"DIK_DIVIDE", 181},
    {"DIK_SYSRQ", 183},
    {"DIK_RALT", 184},
    {"DIK_PAUSE", 197},
    {"DIK_HOME", 199},
    {"DIK_UP", 200},
    {"DIK_PGUP", 201},
    {"DIK_LEFT", 203},
    {"DIK_RIGHT", 205},
    {"DIK_END", 207},
    {"DIK_DOWN", 208},
    {"DIK_PGDN", 209},
    {"DIK_INSERT", 210},
    {"DIK_DELETE", 211},
    {"DIK_LWIN", 219},
    {"DIK_RWIN", 220},
    {"DIK_APPS", 221},
};

// Which game features this client carries.
const SIntConstant kFeatureConstants[] = {
    {"ENABLE_LOCALE_COMMON", 1},
    {"ENABLE_TARGET_INFORMATION_SYSTEM", 1},
    {"ENABLE_MINIMAP_TELEPORT_CLICK", 1},
    {"ENABLE_SWITCHBOT", 1},
    {"ENABLE_SWITCHBOT_67TH", 1},
    {"ENABLE_QUIVER_SYSTEM", 1},
    {"ENABLE_LEVEL_IN_TRADE", 1},
    {"ENABLE_COSTUME_SYSTEM", 1},
    {"__BL_HYPERLINK_ITEM_ICON__", 1},
    {"__BL_SOUL_ROULETTE__", 1},
    {"ENABLE_FAST_INVENTORY", 1},
    {"BL_KILL_BAR", 1},
    {"__BL_OFFICIAL_LOOT_FILTER__", 1},
    {"ENABLE_EMOJI_SYSTEM", 1},
    {"ENABLE_RENEWAL_SHOPEX", 1},
    {"__BL_HIDE_EFFECT__", 1},
    {"ENABLE_WEAPON_COSTUME_SYSTEM", 1},
    {"ENABLE_MOUNT_COSTUME_SYSTEM", 1},
    {"ENABLE_ENERGY_SYSTEM", 1},
    {"ENABLE_DRAGON_SOUL_SYSTEM", 1},
    {"__BL_CLIP_MASK__", 1},
    {"__BL_MOUSE_WHEEL_TOP_WINDOW__", 1},
    {"ENABLE_NEW_EQUIPMENT_SYSTEM", 1},
    {"BL_MOVE_COSTUME_ATTR", 1},
    {"ENABLE_FOG_FIX", 1},
    {"ENABLE_EXTEND_INVEN_SYSTEM", 1},
    {"MAX_GOLD_LL", 1},
    {"ENABLE_ACCE_SYSTEM", 1},
    {"ENABLE_ACCE_COSTUME_SYSTEM", 1},
    {"ENABLE_HIDE_COSTUME_SYSTEM", 1},
    {"ENABLE_HIGHLIGHT_NEW_ITEM", 1},
    {"BL_ENABLE_PICKUP_ITEM_EFFECT", 1},
    {"__BL_ENABLE_PICKUP_ITEM_EFFECT__", 1},
    {"ENABLE_MOUSEWHEEL_EVENT", 1},
    {"ENBALE_EXTEND_ALIGNMENT", 1},
    {"WJ_ENABLE_TRADABLE_ICON", 1},
    {"ENABLE_PENDANT_SYSTEM", 1},
    {"ENABLE_GLOVE_SYSTEM", 1},
    {"ENABLE_RACE_HEIGHT", 1},
    {"ENABLE_ELEMENTAL_TARGET", 1},
    {"WJ_SHOW_MOB_INFO_EX", 1},
    {"ENABLE_DICE_SYSTEM", 1},
    {"ENABLE_CHEQUE_SYSTEM", 1},
    {"ENABLE_SPECIAL_INVENTORY_SYSTEM", 1},
    {"ENABLE_SLOT_WINDOW_EX", 1},
    {"ENABLE_USE_COSTUME_ATTR", 1},
    {"WJ_SHOW_MOB_INFO", 1},
    {"ENABLE_EVENT_MANAGER", 1},
    {"ENABLE_ITEMSHOP", 1},
    {"ENABLE_MONARCH_AFFECT", 1},
    {"ENABLE_RENDER_TARGET", 1},
    {"ENABLE_GAME_OPTION_ESCAPE", 1},
    {"__BL_SHADOW_RENDER_QUALITY_OPTION__", 1},
    {"ENABLE_FOV_OPTION", 1},
    {"ENABLE_PET_SYSTEM_EX", 1},
    {"ENABLE_NO_DSS_QUALIFICATION", 1},
    {"ENABLE_CONQUEROR_UI", 1},
    {"ENABLE_DS_GRADE_MYTH", 1},
    {"DISABLE_CHEQUE_DROP", 1},
    {"ENABLE_WON_EXCHANGE_WINDOW", 1},
    {"__BL_MULTI_LANGUAGE__", 1},
    {"__BL_MULTI_LANGUAGE_PREMIUM__", 1},
    {"ENABLE_AUTO_SELECT_SKILL", 1},
    {"NEW_SELECT_CHARACTER", 1},
    {"ENABLE_CREATE_RENEWAL", 1},
    {"ENABLE_SELECT_RENEWAL", 1},
    {"ENABLE_LOADING_PERFORMANCE", 1},
    {"__BL_SMOOTH_SCROLL__", 1},
    {"ENABLE_REFINE_MSG_ADD", 1},
    {"ENABLE_DS_CHANGE_ATTR", 1},
    {"ENABLE_CUBE_RENEWAL_WORLDARD", 1},
    {"ENABLE_EXTENDED_DRAGON_SOUL", 1},
    {"ENABLE_CHAMPIONS_LEAGUE", 1},
    {"CHAMPIONS_LEAGUE_AFFECT", 1},
    {"CHAMPIONS_LEAGUE_LASTWAR", 1},
    {"CHAMPIONS_LEAGUE_POINTS", 1},
    {"__AUTO_HUNT__", 1},
    {"ENABLE_AUTOMATIC_PICK_UP_SYSTEM", 1},
    {"ENABLE_EXTENDED_BLEND", 1},
    {"__RENEWAL_NOTICE__", 1},
    {"ENABLE_AGGREGATE_MONSTER_EFFECT", 1},
    {"ENABLE_REFINE_RENEWAL", 1},
    {"ENABLE_DSS_ACTIVE_EFFECT_BUTTON", 1},
    {"ENABLE_EXPANDED_MONEY_TASKBAR", 1},
    {"ENABLE_TRADE_24SLOT", 1},
    {"ENABLE_TOOLTIP_WIDTH_FIX", 1},
    {"ENABLE_RENEWAL_AFFECT_SHOWER", 1},
    {"ENABLE_CHAR_CONFIG", 1},
    {"ENABLE_OPTIMIZATION", 1},
    {"ENABLE_OPTIMIZATION_SHINING", 1},
    {"__DUNGEON_INFO__", 1},
    {"ENABLE_IMPROVED_GUILD_WAR_SYSTEM", 1},
    {"ENABLE_DESTORY_ITEM", 1},
    {"ENABLE_WIKI", 1},
    {"ENABLE_ATLAS_BOSS", 1},
    {"__AUTO_QUQUE_ATTACK__", 1},
    {"__ZIDIDORO__", 1},
    {"ENABLE_EXTRA_LOGIN_SECURITY_KEY", 1},
    {"ENABLE_CONQUEROR_SKILL", 1},
    {"LG_KILL_EFFECT", 1},
    {"ENABLE_OUTLINE_OPTIONS", 1},
    {"ENABLE_BADGE_NOTIFICATION_MANAGER", 1},
    {"ENABLE_CHEST_OPEN_RENEWAL", 1},
    {"ENABLE_SHOW_CHEST_DROP", 1},
    {"ENABLE_MANAGER_EVENTS_NERIM", 1},
    {"ENABLE_RANKING_SYSTEM_NERIM", 1},
    {"ENABLE_BATTLEPASS_RENEWAL", 1},
    {"ENABLE_SKILL_UPGRADE", 1},
    {"ENABLE_BIOLOG_RENEWAL", 1},
    {"EXTEND_HASKSHOP_PRO", 1},
    {"EXTEND_HASKSHOP_ULTIMATE", 1},
    {"ENABLE_HASKSHOP_RENEWAL", 1},
    {"ENABLE_HASKSHOP_RENEWAL_TITEL", 1},
    {"ENABLE_VIEW_TARGET_PLAYER_HP", 1},
    {"ENABLE_VIEW_TARGET_DECIMAL_HP", 1},
    {"ENABLE_VOICE_CHAT", 1},
    {"ENABLE_EXTENDED_SOCKETS", 1},
    {"ENABLE_CAPTCHA", 1},
    {"ENABLE_SHIP_DEFENSE", 1},
    {"ENABLE_MULTI_FARM_BLOCK", 1},
    {"ENABLE_ASLAN_BUFF_NPC_SYSTEM", 1},
    {"ASLAN_BUFF_NPC_ENABLE_EXPORT", 1},
    {"ASLAN_BUFF_NPC_ENABLE_EXPORT_COST", 1},
    {"ASLAN_BUFF_NPC_USE_SKILL_TECH_LEVEL", 1},
    {"ENABLE_QUICKSLOT_IMPROVE", 1},
    {"ENABLE_WINDOW_RESIZE", 0},
    {"ENABLE_SOULBIND_SYSTEM", 0},
    {"ENABLE_PLAYER_PER_ACCOUNT5", 0},
    {"ENABLE_WOLFMAN_CHARACTER", 0},
    {"DISABLE_WOLFMAN_ON_CREATE", 0},
    {"ENABLE_678TH_SKILL", 0},
    {"ENABLE_ANTI_MULTIPLE_FARM", 0},
    {"ENABLE_PREMIUM_LOOT_FILTER", 0},
    {"__BL_PICK_FILTER__", 0},
    {"SKILL_COOLTIME_UPDATE", 0},
    {"ENABLE_DETAILS_UI", 0},
    {"USE_OPENID", 0},
    {"OPENID_TEST", 0},
    {"ENABLE_CPP_PSM", 0},
    {"ENABLE_KINGDOMS_WAR", 0},
    {"ENABLE_BIOLOG_SYSTEM", 0},
    {"USE_ACCE_ABSORB_WITH_NO_NEGATIVE_BONUS", 0},
    {"ENABLE_OFFLINE_SHOP_SYSTEM", 0},
    {"__ENABLE_NEW_OFFLINESHOP__", 0},
    {"ENABLE_BATTLE_PASS", 0},
    {"ENABLE_ALIGNMENT_AFFECT", 0},
    {"ENABLE_GOLD_FIELD_AS_SELL_PRICE", 0},
    {"ENABLE_MOVE_CHANNEL", 0},
    {"ENABLE_SHOPEX_TAB4", 0},
    {"ENABLE_MAGIC_REDUCTION_SYSTEM", 0},
    {"__ENABLE_LARGE_DYNAMIC_PACKET__", 0},
    {"ENABLE_STONE_OF_BLESS", 0},
    {"ENABLE_IMAGE_CLIP_RECT", 0},
    {"ENABLE_GRAPHIC_ON_OFF", 0},
    {"ENABLE_PVP_TOURNAMENT", 0},
    {"ENABLE_PVP_CAMERA_MODE", 0},
    {"ENABLE_ENVIRONMENT_EFFECT_OPTION", 0},
    {"__PERMA_ACCESSORY__", 0},
    {"ENABLE_ITEM_SOCKET5", 0},
    {"ENABLE_PERF_OPTIONS", 0},
    {"ENABLE_GUILD_BATTLE", 0},
    {"ENABLE_NO_SELL_PRICE_DIVIDED_BY_5", 0},
    {"ENABLE_CONQUEROR_LEVEL", 0},
    {"__BL_MULTI_LANGUAGE_ULTIMATE__", 0},
    {"ENABLE_CHATTING_WINDOW_RENEWAL", 0},
    {"ENABLE_YOHARA_SYSTEM", 0},
    {"ENABLE_QUEST_WIDTH_EXPANSION", 0},
    {"ENABLE_SET_CUSTOM_ATTRIBUTE_SYSTEM", 0},
    {"ENABLE_IMPROVED_AUTOMATIC_HUNTING_SYSTEM", 0},
    {"ENABLE_SCROLL_ATLAS", 0},
    {"ENABLE_NEW_BLEND_AFFECT", 0},
    {"ENABLE_RANKING_SYSTEM", 0},
    {"TAMBRIK_BOT_KONTROL_SYSTEM", 0},
    {"ENABLE_AUTO_REFINE_DS", 0},
    {"ENABLE_DS_SET", 0},
    {"ENABLE_PLAYTIME_ICON", 0},
    {"ENABLE_RTT_STATISTICS", 0},
    {"ENABLE_FIX_MEMORY_LEAK_IMAGEBOX", 0},
    {"ENABLE_GEM_SYSTEM", 0},
    {"ENABLE_SAFEBOX_IMPROVING", 0},
    {"ENABLE_WINDOW_ANIMATION", 0},
    {"ENABLE_12ZI", 0},
    {"ENABLE_TARGET_RACE", 0},
    {"ENABLE_DEFENSAWESHIP", 0},
    {"ENABLE_CAPTCHA_V3", 0},
};

// Answers the application or null and creates nothing. The methods below test it before they go
// through it, and none keeps the pointer between calls.
CPythonApplication* App() {
  return CPythonApplication::ms_pInstance;
}

// ---- life cycle and main loop ----

PyObject* appCreate(PyObject*, PyObject* args) {
  // Name, width, height and windowed flag, read by position. They are checked before the
  // application is looked for, so a wrong call is answered as such even when there is no
  // application; the methods below that need both keep this order.
  char* name = nullptr;
  int width = 0, height = 0, windowed = 0;
  if (!PyTuple_GetString(args, 0, &name) || !PyTuple_GetInteger(args, 1, &width) ||
      !PyTuple_GetInteger(args, 2, &height) || !PyTuple_GetInteger(args, 3, &windowed))
    return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  // A failed creation returns to the script as an exception (the error it raised, if any).
  if (!App()->Create(nullptr, name, width, height, windowed)) return nullptr;
  return Py_BuildNone();
}

// The script stays inside this call for as long as Loop runs; None comes back once it returns.
PyObject* appLoop(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  App()->Loop();
  return Py_BuildNone();
}

PyObject* appProcess(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  return ZibarPy_BuildValue("i", App()->Process() ? 1 : 0);
}

PyObject* appUpdateGame(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  App()->UpdateGame();
  return Py_BuildNone();
}

PyObject* appRenderGame(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  App()->RenderGame();
  return Py_BuildNone();
}

PyObject* appExit(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  App()->Exit();
  return Py_BuildNone();
}

PyObject* appAbort(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  App()->Abort();
  return Py_BuildNone();
}

PyObject* appSetMouseHandler(PyObject*, PyObject* args) {
  PyObject* handler = nullptr;
  if (!PyTuple_GetObject(args, 0, &handler)) return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  // No reference is taken here, so how long the handler lives after this call rests on what
  // SetMouseHandler does with it.
  App()->SetMouseHandler(handler);
  return Py_BuildNone();
}

PyObject* appSetFPS(PyObject*, PyObject* args) {
  int fps = 0;
  if (!PyTuple_GetInteger(args, 0, &fps)) return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  App()->SetFPS(fps);
  return Py_BuildNone();
}

PyObject* appSetFrameSkip(PyObject*, PyObject* args) {
  int enable = 0;
  if (!PyTuple_GetInteger(args, 0, &enable)) return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  App()->SetFrameSkip(enable != 0);
  return Py_BuildNone();
}

// A picture of the frame this update leads to, as "Picture of frame N saved" logs it: 1 when asked,
// 0 when the file lies outside the data directory.
PyObject* appSavePicture(PyObject*, PyObject* args) {
  char* path = nullptr;
  if (!PyTuple_GetString(args, 0, &path)) return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  return ZibarPy_BuildValue("i", App()->RequestFramePicture(path) ? 1 : 0);
}

PyObject* appSleep(PyObject*, PyObject* args) {
  int milliseconds = 0;
  if (!PyTuple_GetInteger(args, 0, &milliseconds)) return Py_BuildException();
  // Blocks the calling thread for the whole time, and the interpreter lock is not released
  // meanwhile. Called from the game loop, it holds up updates and drawing alike.
  Sleep(static_cast<DWORD>(milliseconds));
  return Py_BuildNone();
}

// ---- statistics and time ----

PyObject* appGetUpdateFPS(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  return ZibarPy_BuildValue("i", App()->GetUpdateFPS());
}

PyObject* appGetRenderFPS(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  return ZibarPy_BuildValue("i", App()->GetRenderFPS());
}

PyObject* appGetRenderTime(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  // One call fills both values, and the script gets them as a pair: the average as a float, then
  // the current time as an integer.
  float average = 0.0f;
  DWORD current = 0;
  App()->GetRenderTime(&average, &current);
  return ZibarPy_BuildValue("fi", average, current);
}

PyObject* appGetUpdateTime(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  return ZibarPy_BuildValue("i", App()->GetUpdateTime());
}

PyObject* appGetLoad(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  return ZibarPy_BuildValue("i", App()->GetLoad());
}

PyObject* appGetInfo(PyObject*, PyObject* args) {
  int kind = 0;
  if (!PyTuple_GetInteger(args, 0, &kind)) return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  std::string text;
  // The text stays empty if the application writes none. The kind goes over as unsigned, so a
  // negative number arrives as a very large one: -1 becomes 4294967295.
  App()->GetInfo(static_cast<unsigned>(kind), &text);
  return ZibarPy_BuildValue("s", text.c_str());
}

PyObject* appGetFaceCount(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  return ZibarPy_BuildValue("i", App()->GetFaceCount());
}

PyObject* appGetFaceSpeed(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  return ZibarPy_BuildValue("f", App()->GetFaceSpeed());
}

PyObject* appGetAvailableTextureMemory(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("i", CGraphicBase::GetAvailableTextureMemory());
}

// The script's names and the application's are crossed: app.GetTime answers the application's
// GetGlobalTime as a float, while app.GetGlobalTime answers its GetServerTime as an integer. Check
// which clock is meant before changing either.
PyObject* appGetTime(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  return ZibarPy_BuildValue("f", App()->GetGlobalTime());
}

PyObject* appGetGlobalTime(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  return ZibarPy_BuildValue("i", static_cast<int>(App()->GetServerTime()));
}

PyObject* appGetGlobalTimeStamp(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  return ZibarPy_BuildValue("i", static_cast<int>(App()->GetServerTimeStamp()));
}

// ---- camera and view ----

PyObject* appSetCamera(PyObject*, PyObject* args) {
  // Distance, pitch, rotation, height: GetCamera answers in the same order, so a script can keep
  // the four numbers and hand them back to restore a view.
  float distance = 0.0f, pitch = 0.0f, rotation = 0.0f, height = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &distance) || !PyTuple_GetFloat(args, 1, &pitch) ||
      !PyTuple_GetFloat(args, 2, &rotation) || !PyTuple_GetFloat(args, 3, &height))
    return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  App()->SetCamera(distance, pitch, rotation, height);
  return Py_BuildNone();
}

PyObject* appGetCamera(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  float distance = 0.0f, pitch = 0.0f, rotation = 0.0f, height = 0.0f;
  App()->GetCamera(&distance, &pitch, &rotation, &height);
  return ZibarPy_BuildValue("ffff", distance, pitch, rotation, height);
}

PyObject* appGetCameraPitch(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  return ZibarPy_BuildValue("f", App()->GetPitch());
}

PyObject* appGetCameraRotation(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  return ZibarPy_BuildValue("f", App()->GetRotation());
}

// A camera command with one direction argument.
PyObject* DirectionCommand(PyObject* args, void (CPythonApplication::*command)(int)) {
  // The six camera wrappers below differ only in the member function they pass, so the argument
  // and application checks stand here once. The direction goes on as given; the module exports 1,
  // -1 and 0 for it as CAMERA_TO_POSITIVE, CAMERA_TO_NEGATIVE and CAMERA_STOP. A new command must
  // have the same signature, one int and no result.
  int direction = 0;
  if (!PyTuple_GetInteger(args, 0, &direction)) return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  (App()->*command)(direction);
  return Py_BuildNone();
}

PyObject* appRotateCamera(PyObject*, PyObject* args) {
  return DirectionCommand(args, &CPythonApplication::RotateCamera);
}

PyObject* appPitchCamera(PyObject*, PyObject* args) {
  return DirectionCommand(args, &CPythonApplication::PitchCamera);
}

PyObject* appZoomCamera(PyObject*, PyObject* args) {
  return DirectionCommand(args, &CPythonApplication::ZoomCamera);
}

PyObject* appMovieRotateCamera(PyObject*, PyObject* args) {
  return DirectionCommand(args, &CPythonApplication::MovieRotateCamera);
}

PyObject* appMoviePitchCamera(PyObject*, PyObject* args) {
  return DirectionCommand(args, &CPythonApplication::MoviePitchCamera);
}

PyObject* appMovieZoomCamera(PyObject*, PyObject* args) {
  return DirectionCommand(args, &CPythonApplication::MovieZoomCamera);
}

PyObject* appMovieResetCamera(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  App()->MovieResetCamera();
  return Py_BuildNone();
}

PyObject* appEnableSpecialCameraMode(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  App()->EnableSpecialCameraMode();
  return Py_BuildNone();
}

PyObject* appSetDefaultCamera(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  App()->SetDefaultCamera();
  return Py_BuildNone();
}

PyObject* appSetCameraMaxDistance(PyObject*, PyObject* args) {
  float distance = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &distance)) return Py_BuildException();
  // The limit is set on the camera class, not on one camera, so the call looks for neither the
  // application nor a current camera.
  CCamera::SetCameraMaxDistance(distance);
  return Py_BuildNone();
}

PyObject* appSetCameraSpeed(PyObject*, PyObject* args) {
  int percent = 0;
  if (!PyTuple_GetInteger(args, 0, &percent)) return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  // One number goes to two places: the application takes the percentage as it is, the current
  // camera takes it as a fraction for its resistance, so 50 becomes 0.5. Without a current camera
  // only the application is told, and a camera made current later gets no resistance from this
  // call.
  App()->SetCameraSpeed(percent);
  if (CCamera* camera = CCameraManager::Instance().GetCurrentCamera())
    camera->SetResistance(static_cast<float>(percent) / 100.0f);
  return Py_BuildNone();
}

PyObject* appSetCameraSetting(PyObject*, PyObject* args) {
  int a[6] = {};
  // All six numbers must read before the event camera is touched, so a short tuple changes
  // nothing.
  for (int i = 0; i < 6; ++i)
    if (!PyTuple_GetInteger(args, i, &a[i])) return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  IAbstractApplication::SCameraSetting setting;
  setting.x = static_cast<float>(a[0]);
  setting.y = static_cast<float>(a[1]);
  setting.z = static_cast<float>(a[2]);
  // The script's order is x, y, z, distance, rotation, pitch, which is not the order of these
  // assignments. The call (100, 200, 300, 1500, 90, 20) gives distance 1500 from index 3, rotation
  // 90 from index 4 and pitch 20 from index 5.
  setting.rot = static_cast<float>(a[4]);
  setting.pitch = static_cast<float>(a[5]);
  setting.distance = static_cast<float>(a[3]);
  App()->SetEventCamera(setting);
  return Py_BuildNone();
}

PyObject* appSaveCameraSetting(PyObject*, PyObject* args) {
  char* fileName = nullptr;
  if (!PyTuple_GetString(args, 0, &fileName)) return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  App()->SaveCameraSetting(fileName);
  return Py_BuildNone();
}

PyObject* appLoadCameraSetting(PyObject*, PyObject* args) {
  char* fileName = nullptr;
  if (!PyTuple_GetString(args, 0, &fileName)) return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  return ZibarPy_BuildValue("i", App()->LoadCameraSetting(fileName) ? 1 : 0);
}

PyObject* appSetSightRange(PyObject*, PyObject* args) {
  int range = 0;
  if (!PyTuple_GetInteger(args, 0, &range)) return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  App()->SetForceSightRange(range);
  return Py_BuildNone();
}

PyObject* appSetCenterPosition(PyObject*, PyObject* args) {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &x) || !PyTuple_GetFloat(args, 1, &y) || !PyTuple_GetFloat(args, 2, &z))
    return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  // The y axis points the other way for the application here, so a script's (100, 200, 0) arrives
  // as (100, -200, 0). SetGlobalCenterPosition below takes whole numbers and passes both on with
  // their signs unchanged.
  App()->SetCenterPosition(x, -y, z);
  return Py_BuildNone();
}

PyObject* appSetGlobalCenterPosition(PyObject*, PyObject* args) {
  int x = 0, y = 0;
  if (!PyTuple_GetInteger(args, 0, &x) || !PyTuple_GetInteger(args, 1, &y)) return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  App()->SetGlobalCenterPosition(x, y);
  return Py_BuildNone();
}

PyObject* appSetMinFog(PyObject*, PyObject* args) {
  float fog = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &fog)) return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  App()->SetMinFog(fog);
  return Py_BuildNone();
}

// ---- cursor and keys ----

PyObject* appSetCursor(PyObject*, PyObject* args) {
  int number = 0;
  if (!PyTuple_GetInteger(args, 0, &number)) return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  // The application decides which numbers are cursors; one it refuses is reported to the script
  // with the number in the message.
  if (!App()->SetCursorNum(number)) return Py_BuildException("Wrong Cursor Name [%d]", number);
  return Py_BuildNone();
}

PyObject* appGetCursor(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  return ZibarPy_BuildValue("i", App()->GetCursorNum());
}

PyObject* appShowCursor(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  App()->SetCursorVisible(TRUE);
  return Py_BuildNone();
}

PyObject* appHideCursor(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  App()->SetCursorVisible(FALSE);
  return Py_BuildNone();
}

PyObject* appIsShowCursor(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  // Only the exact value 1 counts as shown; another nonzero value from the application answers 0.
  return ZibarPy_BuildValue("i", App()->GetCursorVisible() == 1 ? 1 : 0);
}

PyObject* appIsLiarCursorOn(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  return ZibarPy_BuildValue("i", App()->GetLiarCursorOn() ? 1 : 0);
}

PyObject* appSetSoftwareCursor(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  App()->SetCursorMode(CPythonApplication::CURSOR_MODE_SOFTWARE);
  return Py_BuildNone();
}

PyObject* appSetHardwareCursor(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  App()->SetCursorMode(CPythonApplication::CURSOR_MODE_HARDWARE);
  return Py_BuildNone();
}

PyObject* appGetCursorPosition(PyObject*, PyObject*) {
  // The position comes from the window manager, not the application, and is (0, 0) while there is
  // no manager. It is read as 64-bit numbers and cast down, because the "i" format takes plain
  // ints.
  int64_t x = 0, y = 0;
  if (UI::CWindowManager::ms_singleton) UI::CWindowManager::Instance().GetMousePosition(&x, &y);
  return ZibarPy_BuildValue("ii", static_cast<int>(x), static_cast<int>(y));
}

PyObject* appIsPressed(PyObject*, PyObject* args) {
  int key = 0;
  if (!PyTuple_GetInteger(args, 0, &key)) return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  // A key code is an index into the keyboard state: outside it is the script's error.
  if (key < 0 || key > 255) {
    // The error is raised and null returned, so the script gets an IndexError it can catch: 255 is
    // the last code accepted, 256 and -1 raise.
    PyErr_Format(PyExc_IndexError, "key code %d out of range 0..255", key);
    return nullptr;
  }
  return ZibarPy_BuildValue("i", App()->IsPressed(key) ? 1 : 0);
}

PyObject* appIsCanOpenRender(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  // Scan codes, the same numbers the module exports as DIK_LCONTROL and DIK_X. The "and" binds
  // tighter than the choice, so the answer is 1 only while both keys are down together.
  constexpr int kLeftControl = 29, kX = 45;
  return ZibarPy_BuildValue("i", App()->IsPressed(kLeftControl) && App()->IsPressed(kX) ? 1 : 0);
}

// ---- web page ----

bool ReadRect(PyObject* args, int index, RECT* rect) {
  // Takes the rectangle as one tuple argument of its own, in RECT order: left, top, right, bottom.
  // A missing argument or one that is no tuple gives false, and the type test runs only once the
  // object has been read.
  PyObject* tuple = nullptr;
  if (!PyTuple_GetObject(args, index, &tuple) || !PyTuple_Check(tuple)) return false;
  int v[4] = {};
  // The numbers are gathered aside first, so the caller's rectangle is written only when all four
  // have read.
  for (int i = 0; i < 4; ++i)
    if (!PyTuple_GetInteger(tuple, i, &v[i])) return false;
  *rect = {v[0], v[1], v[2], v[3]};
  return true;
}

PyObject* appIsWebPageMode(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  return ZibarPy_BuildValue("i", App()->IsWebPageMode() ? 1 : 0);
}

PyObject* appShowWebPage(PyObject*, PyObject* args) {
  char* url = nullptr;
  RECT rect{};
  if (!PyTuple_GetString(args, 0, &url) || !ReadRect(args, 1, &rect)) return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  App()->ShowWebPage(url, rect);
  return Py_BuildNone();
}

PyObject* appMoveWebPage(PyObject*, PyObject* args) {
  RECT rect{};
  if (!ReadRect(args, 0, &rect)) return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  App()->MoveWebPage(rect);
  return Py_BuildNone();
}

PyObject* appHideWebPage(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  App()->HideWebPage();
  return Py_BuildNone();
}

// ---- statistics kept by the module ----

PyObject* appTestGetAccumulationTime(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("i", g_iAccumulationTime);
}

PyObject* appTestResetAccumulationTime(PyObject*, PyObject*) {
  // This and the method above work on one global counter: a script sets it to 0 here, lets the
  // measured work run and then reads the sum.
  g_iAccumulationTime = 0;
  return Py_BuildNone();
}

PyObject* appEnablePerformanceTime(PyObject*, PyObject* args) {
  char* category = nullptr;
  int enable = 0;
  if (!PyTuple_GetString(args, 0, &category) || !PyTuple_GetInteger(args, 1, &enable))
    return Py_BuildException();
  return Py_BuildNone();
}

// ---- locale ----

PyObject* appForceSetLocale(PyObject*, PyObject* args) {
  char* name = nullptr;
  char* path = nullptr;
  if (!PyTuple_GetString(args, 0, &name) || !PyTuple_GetString(args, 1, &path)) return Py_BuildException();
  LocaleService_ForceSetLocale(name, path);
  return Py_BuildNone();
}

PyObject* appGetLocaleServiceName(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("s", LocaleService_GetName());
}

PyObject* appGetLocaleName(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("s", LocaleService_GetLocaleName());
}

PyObject* appGetLocalePath(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("s", LocaleService_GetLocalePath());
}

PyObject* appGetDefaultCodePage(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("i", LocaleService_GetCodePage());
}

PyObject* appSetSELMARA(PyObject*, PyObject* args) {
  int enable = 0;
  if (!PyTuple_GetInteger(args, 0, &enable)) return Py_BuildException();
  LocaleService_SetSELMARA(enable != 0);
  return Py_BuildNone();
}

PyObject* appIsSELMARA(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("i", LocaleService_IsSELMARA() ? 1 : 0);
}

PyObject* appLoadLocaleAddr(PyObject*, PyObject* args) {
  char* fileName = nullptr;
  if (!PyTuple_GetString(args, 0, &fileName)) return Py_BuildException();
  std::string payload, error;
  // The loader answers by its return value and fills one of two texts: the payload for the script,
  // or the reason, which goes into the message.
  if (!LoadLocaleAddrFile(fileName, &payload, &error))
    return Py_BuildException("LoadLocaleAddr: %s", error.c_str());
  // Built from pointer and length, so zero bytes in the payload reach the script instead of ending
  // the string.
  return PyString_FromStringAndSize(payload.data(), static_cast<Py_ssize_t>(payload.size()));
}

PyObject* appLoadLocaleData(PyObject*, PyObject* args) {
  char* localePath = nullptr;
  if (!PyTuple_GetString(args, 0, &localePath)) return Py_BuildException();
  return ZibarPy_BuildValue("i", LoadLocaleData(localePath) ? 1 : 0);
}

// The reload switch is the application's, kept with the locale texts whose loaders read it; it
// also lets app.ReloadLocaConfig re-read "loca.cfg".
bool IsReloadLocale() {
  // Without the locale object the switch counts as off, so callers need no test of their own.
  return CPythonLocale::ms_singleton && CPythonLocale::Instance().IsReloadLocale();
}

PyObject* appSetReloadLocale(PyObject*, PyObject* args) {
  bool reload = false;
  if (!PyTuple_GetBoolean(args, 0, &reload)) return Py_BuildException();
  // The switch is kept in the locale object, so without it there is nowhere to store the value.
  // The getter answers 0 in the same case instead of a message.
  if (!CPythonLocale::ms_singleton) return Py_BuildException("no application");
  CPythonLocale::Instance().SetReloadLocale(reload);
  return Py_BuildNone();
}

PyObject* appGetReloadLocale(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("b", IsReloadLocale() ? 1 : 0);
}

PyObject* appReloadLocaConfig(PyObject*, PyObject*) {
  // With the switch off this does nothing and still answers None. With it on, the order matters:
  // the configuration is read first, and then its code page becomes the engine's default. The
  // other way round, the default would keep the code page from before the reload.
  if (IsReloadLocale()) {
    LocaleService_LoadLocaConfig();
    SetDefaultCodePage(LocaleService_GetCodePage());
  }
  return Py_BuildNone();
}

// ---- files and texts ----

PyObject* appIsExistFile(PyObject*, PyObject* args) {
  char* fileName = nullptr;
  if (!PyTuple_GetString(args, 0, &fileName)) return Py_BuildException();
  // Asks the pack manager and answers 0 while there is none. app.IsFileExist below asks the file
  // system instead, so the two can differ for the same name.
  const bool found = CVornPackManager::ms_singleton && CVornPackManager::Instance().isExist(fileName);
  return ZibarPy_BuildValue("i", found ? 1 : 0);
}

PyObject* appIsFileExist(PyObject*, PyObject* args) {
  char* path = nullptr;
  if (!PyTuple_GetString(args, 0, &path)) return Py_BuildException();
  // Mode 0 asks only whether the path exists, not whether it can be read or written; a directory
  // counts too. A relative path starts at the working directory.
  return ZibarPy_BuildValue("i", _access(path, 0) == 0 ? 1 : 0);
}

PyObject* appGetFileList(PyObject*, PyObject* args) {
  char* pattern = nullptr;
  if (!PyTuple_GetString(args, 0, &pattern)) return Py_BuildException();
  PyObject* list = PyList_New(0);
  if (!list) return nullptr;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  // No match is no error: the script gets the empty list. There is no search handle to close in
  // this case.
  if (search == INVALID_HANDLE_VALUE) return list;
  do {
    // Directories are left out, "." and ".." among them. In a do-while loop "continue" goes on to
    // the condition, so the search still moves to the next entry.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    // Only the bare file name is given, without the directory of the pattern. The list takes its
    // own reference to it, so the one made here is dropped afterwards; the X form also allows for
    // a name that could not be made.
    PyObject* name = PyString_FromString(found.cFileName);
    if (name) PyList_Append(list, name);
    Py_XDECREF(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return list;
}

PyObject* appGetImageInfo(PyObject*, PyObject* args) {
  char* path = nullptr;
  if (!PyTuple_GetString(args, 0, &path)) return Py_BuildException();
  int width = 0, height = 0;
  // The first number tells whether the picture could be read: a failure is (0, 0, 0), a picture of
  // 64 by 32 is (1, 64, 32).
  if (!GetImageFileInfo(path, &width, &height)) return ZibarPy_BuildValue("iii", 0, 0, 0);
  return ZibarPy_BuildValue("iii", 1, width, height);
}

PyObject* appRunPythonFile(PyObject*, PyObject* args) {
  char* fileName = nullptr;
  if (!PyTuple_GetString(args, 0, &fileName)) return Py_BuildException();
  // A missing launcher and a failed run give the same answer, 0.
  const bool ran = CPythonLauncher::ms_singleton && CPythonLauncher::Instance().RunFile(fileName);
  return ZibarPy_BuildValue("i", ran ? 1 : 0);
}

// The scripts' open text files by handle. A handle is a number of this table, never an address,
// so a stale or made-up handle names no loader: it reads as an empty file and closes nothing.
std::map<long long, std::unique_ptr<CTextLineLoader>> g_textFiles;
// Only ever counts up, so the number of a closed file is not given out again and an old handle
// cannot come to name a newer file. It starts at 1, which leaves 0 free to mean no file.
long long g_nextTextFile = 1;

// Looks the handle up without adding an entry, which the map's index operator would do. The map
// keeps ownership: the pointer holds only until the handle is closed.
CTextLineLoader* TextFile(long long handle) {
  const auto found = g_textFiles.find(handle);
  return found == g_textFiles.end() ? nullptr : found->second.get();
}

PyObject* appOpenTextFile(PyObject*, PyObject* args) {
  char* fileName = nullptr;
  if (!PyTuple_GetString(args, 0, &fileName)) return Py_BuildException();
  const long long handle = g_nextTextFile++;
  // The loader belongs to the map from here on and lives until CloseTextFile erases it, so a
  // script that does not close its files keeps their lines in memory.
  g_textFiles[handle] = std::make_unique<CTextLineLoader>(fileName);
  return ZibarPy_BuildValue("L", handle);
}

PyObject* appCloseTextFile(PyObject*, PyObject* args) {
  long long handle = 0;
  if (!PyTuple_GetLongLong(args, 0, &handle)) return Py_BuildException();
  // Erasing the entry frees its loader. An unknown handle, or one closed before, erases nothing,
  // so closing twice does no harm.
  g_textFiles.erase(handle);
  return Py_BuildNone();
}

PyObject* appGetTextFileLineCount(PyObject*, PyObject* args) {
  long long handle = 0;
  if (!PyTuple_GetLongLong(args, 0, &handle)) return Py_BuildException();
  const CTextLineLoader* file = TextFile(handle);
  return ZibarPy_BuildValue("i", file ? static_cast<int>(file->GetLineCount()) : 0);
}

PyObject* appGetTextFileLine(PyObject*, PyObject* args) {
  long long handle = 0;
  int index = 0;
  if (!PyTuple_GetLongLong(args, 0, &handle) || !PyTuple_GetInteger(args, 1, &index))
    return Py_BuildException();
  const CTextLineLoader* file = TextFile(handle);
  // Lines count from 0. With three lines, 0 to 2 give a line, while 3, -1 or an unknown handle
  // give an empty text. A script must therefore use the line count to tell an empty line from the
  // end. The sign is tested before the cast to unsigned.
  if (!file || index < 0 || static_cast<uint32_t>(index) >= file->GetLineCount())
    return ZibarPy_BuildValue("s", "");
  // A reference into the loader's own text; the Python string made from it is a copy and outlasts
  // a later CloseTextFile.
  const std::string& line = file->GetLineString(static_cast<uint32_t>(index));
  return PyString_FromStringAndSize(line.data(), static_cast<Py_ssize_t>(line.size()));
}

// Replaces a file so that its old content stays until the new one is complete: the data goes into
// a temporary file beside the target, is forced to disk, and is then moved over it. Wrong argument
// types raise a TypeError; file errors answer False, and success answers True.
PyObject* appAtomicWriteFile(PyObject*, PyObject* args) {
  PyObject* pathObject = nullptr;
  PyObject* dataObject = nullptr;
  if (!PyTuple_GetObject(args, 0, &pathObject) || !PyTuple_GetObject(args, 1, &dataObject))
    return Py_BuildException();
  if (!PyUnicode_Check(pathObject)) {
    PyErr_SetString(PyExc_TypeError, "AtomicWriteFile path must be unicode");
    return nullptr;
  }
  PyObject* bytes = nullptr;
  if (PyUnicode_Check(dataObject)) {
    // UTF-8, strict: the codec itself, so it needs no codec registry from the script library.
    bytes = PyUnicode_AsUTF8String(dataObject);
    if (!bytes) return nullptr;
  } else if (PyString_Check(dataObject)) {
    // The UTF-8 branch made a new object, while this one borrows the script's. The extra reference
    // makes both alike, so each way out below releases the bytes once.
    Py_INCREF(dataObject);
    bytes = dataObject;
  } else {
    PyErr_SetString(PyExc_TypeError, "AtomicWriteFile data must be string or unicode");
    return nullptr;
  }
  char* data = nullptr;
  Py_ssize_t size = 0;
  // Gives a pointer into the bytes object and its length, with no copy; the pointer is good only
  // while that reference is held. Zero bytes are data like any other.
  if (PyString_AsStringAndSize(bytes, &data, &size) != 0) {
    Py_DECREF(bytes);
    return Py_BuildException();
  }
  const Py_ssize_t pathLength = PyUnicode_GetSize(pathObject);
  // Room for two wide units per character, since a character outside the basic plane can need a
  // pair, plus one for the terminator: a path of 10 characters gets 21. The conversion is told one
  // less, 20, which keeps the last place free.
  std::vector<wchar_t> path(static_cast<size_t>(pathLength) * 2 + 1, L'\0');
  const Py_ssize_t converted = PyUnicode_AsWideChar(reinterpret_cast<PyUnicodeObject*>(pathObject),
                                                    path.data(), static_cast<Py_ssize_t>(path.size() - 1));
  // A negative count is a failed conversion. The upper test keeps the terminator's index inside
  // the buffer.
  if (converted < 0 || converted >= static_cast<Py_ssize_t>(path.size())) {
    Py_DECREF(bytes);
    return Py_BuildException();
  }
  path[static_cast<size_t>(converted)] = L'\0';
  const std::wstring target(path.data());
  // The same directory as the target, hence the same volume, so the last step can be a rename
  // rather than a copy. For "a.cfg" the name is "a.cfg.tmp", and a leftover file of that name is
  // overwritten.
  const std::wstring temporary = target + L".tmp";

  FILE* file = _wfopen(temporary.c_str(), L"wb");
  if (!file) {
    Py_DECREF(bytes);
    Py_RETURN_FALSE;
  }
  // No data is valid input: nothing is written, the count 0 matches the size, and the target
  // becomes an empty file.
  const size_t written = size > 0 ? std::fwrite(data, 1, static_cast<size_t>(size), file) : 0;
  // The write was the last use of the data pointer; releasing the bytes earlier could free the
  // memory being written.
  Py_DECREF(bytes);
  const bool flushed = std::fflush(file) == 0;
  // The order matters: the flush hands the C library's buffer to the system, and the commit makes
  // the system put it on disk. A commit without the flush would miss what still sits in the
  // buffer, so it is skipped when the flush fails.
  const bool committed = flushed && _commit(fileno(file)) == 0;
  // Closed whatever happened before, so that the handle is not lost and the file can be deleted or
  // moved below. Closing can fail too, and then counts as a failed write.
  const bool closed = std::fclose(file) == 0;
  // A short write or a failure of any step drops the temporary file. The target has not been
  // touched so far, so the old content stands.
  if (written != static_cast<size_t>(size) || !flushed || !committed || !closed) {
    DeleteFileW(temporary.c_str());
    Py_RETURN_FALSE;
  }
  // Takes the place of an existing target, and returns only once the move itself is on disk. If it
  // fails, for example because another program holds the target open, the temporary file is
  // removed and False answered.
  if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(temporary.c_str());
    Py_RETURN_FALSE;
  }
  Py_RETURN_TRUE;
}

// The text in wide characters of the engine's default code page, its terminator included.
std::vector<wchar_t> WideText(const char* text) {
  const UINT codePage = GetDefaultCodePage();
  // The first call has no output buffer and only asks for the count; the second fills a buffer of
  // just that size. The length -1 means up to the terminator, which is counted and copied, so
  // "abc" gives 4 elements. A conversion that fails gives an empty vector.
  const int count = Tolv_MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  std::vector<wchar_t> wide(count > 0 ? static_cast<size_t>(count) : 0);
  if (count > 0) Tolv_MultiByteToWideChar(codePage, 0, text, -1, wide.data(), count);
  return wide;
}

PyObject* appGetTextLength(PyObject*, PyObject* args) {
  char* text = nullptr;
  // A bad argument answers 0 here and in GetTextWidth, so a script can go on calculating with the
  // result.
  if (!PyTuple_GetString(args, 0, &text)) return ZibarPy_BuildValue("i", 0);
  // The count includes the terminator: "abc" gives 4 and an empty text gives 1. A text that cannot
  // be converted gives 0.
  return ZibarPy_BuildValue("i", static_cast<int>(WideText(text).size()));
}

PyObject* appGetTextWidth(PyObject*, PyObject* args) {
  char* text = nullptr;
  if (!PyTuple_GetString(args, 0, &text)) return ZibarPy_BuildValue("i", 0);
  // The cast gives null both when no default font is set and when the resource is no text font;
  // the width is 0 in either case.
  CGraphicText* font = dynamic_cast<CGraphicText*>(DefaultFont_GetResource());
  if (!font) return ZibarPy_BuildValue("i", 0);
  CGraphicFontTexture* glyphs = font->GetFontTexturePointer();
  if (!glyphs) return ZibarPy_BuildValue("i", 0);
  const WORD codePage = static_cast<WORD>(GetDefaultCodePage());
  float width = 0.0f;
  for (wchar_t character : WideText(text)) {
    // The terminator that WideText keeps at the end has no width.
    if (character == 0) continue;
    // A character without a glyph adds nothing, so the width is that of the glyphs the font could
    // give.
    if (const SCharacterInfomation* glyph = glyphs->GetCharacterInfomation(codePage, character))
      width += glyph->advance;
  }
  // The advances are summed as floats and rounded up once at the end. Three glyphs of 5.25 make
  // 15.75 and so 16; rounding each one up would give 18.
  return ZibarPy_BuildValue("i", static_cast<int>(std::ceil(width)));
}

PyObject* appSetDefaultFontName(PyObject*, PyObject* args) {
  char* name = nullptr;
  if (!PyTuple_GetString(args, 0, &name)) return Py_BuildException();
  DefaultFont_SetName(name);
  return Py_BuildNone();
}

// The key of a cipher call: the script's text, or the default key setting when it gives none.
std::string CipherKey(PyObject* args) {
  char* key = nullptr;
  PyObject* item = nullptr;
  // The tests run from left to right: the argument must be there, then be a byte string, and only
  // then is it read as text. A missing key, None or a number thus falls through to the default
  // instead of failing the call.
  if (PyTuple_GetObject(args, 1, &item) && PyString_Check(item) && PyTuple_GetString(args, 1, &key))
    return key;
  return TextCipher_GetDefaultKey();
}

PyObject* appEncryptText(PyObject*, PyObject* args) {
  char* text = nullptr;
  Py_ssize_t size = 0;
  PyObject* item = nullptr;
  if (!PyTuple_GetObject(args, 0, &item) || !PyString_Check(item)) return Py_BuildException();
  PyString_AsStringAndSize(item, &text, &size);
  // The text is taken with its length, so zero bytes inside it are enciphered too, and the result
  // goes back with its length for the same reason.
  const std::string sealed = encrypt(std::string(text, static_cast<size_t>(size)), CipherKey(args));
  return PyString_FromStringAndSize(sealed.data(), static_cast<Py_ssize_t>(sealed.size()));
}

PyObject* appDecryptText(PyObject*, PyObject* args) {
  char* text = nullptr;
  if (!PyTuple_GetString(args, 0, &text)) return Py_BuildException();
  // CipherKey picks the key as in EncryptText, so a script that gave its own key there must give
  // the same one here.
  const std::string plain = decrypt(text, CipherKey(args));
  // Up to its first zero byte, as a C text.
  return PyString_FromString(plain.c_str());
}

// ---- game switches ----

PyObject* SetSwitch(PyObject* args, int* target) {
  // Stores the number as it is, not cut down to 0 or 1, since one of the switches below is a value
  // and not a flag. A bad argument leaves the target as it was. The pointer leads to a global, so
  // the change holds for every reader at once.
  int value = 0;
  if (!PyTuple_GetInteger(args, 0, &value)) return Py_BuildException();
  *target = value;
  return Py_BuildNone();
}

PyObject* appSetHairColorEnable(PyObject*, PyObject* args) {
  return SetSwitch(args, &HAIR_COLOR_ENABLE);
}

PyObject* appSetArmorSpecularEnable(PyObject*, PyObject* args) {
  return SetSwitch(args, &USE_ARMOR_SPECULAR);
}

PyObject* appSetWeaponSpecularEnable(PyObject*, PyObject* args) {
  return SetSwitch(args, &USE_WEAPON_SPECULAR);
}

PyObject* appSetSkillEffectUpgradeEnable(PyObject*, PyObject* args) {
  return SetSwitch(args, &SKILL_EFFECT_UPGRADE_ENABLE);
}

PyObject* appSetTwoHandedWeaponAttSpeedDecreaseValue(PyObject*, PyObject* args) {
  // The one caller whose number is an amount rather than on or off, judging by its target.
  return SetSwitch(args, &TWOHANDED_WEWAPON_ATT_SPEED_DECREASE_VALUE);
}

PyObject* appSetRideHorseEnable(PyObject*, PyObject* args) {
  return SetSwitch(args, &RIDE_HORSE_ENABLE);
}

PyObject* appSetVisibleNotice(PyObject*, PyObject* args) {
  return SetSwitch(args, &bVisibleNotice);
}

PyObject* appIsVisibleNotice(PyObject*, PyObject*) {
  // Gives back the very number the setter stored: after 2 it answers 2, so a script should test
  // for nonzero.
  return ZibarPy_BuildValue("i", bVisibleNotice);
}

PyObject* appEnableTestServerFlag(PyObject*, PyObject*) {
  // Takes no argument and only switches on; this module has no method that clears the flag.
  bTestServerFlag = 1;
  return Py_BuildNone();
}

PyObject* appIsEnableTestServerFlag(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("i", bTestServerFlag);
}

PyObject* appSetSpecularSpeed(PyObject*, PyObject* args) {
  float speed = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &speed)) return Py_BuildException();
  g_specularSpd = speed;
  return Py_BuildNone();
}

PyObject* apptestSetSpecularColor(PyObject*, PyObject* args) {
  float r = 0.0f, g = 0.0f, b = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &r) || !PyTuple_GetFloat(args, 1, &g) || !PyTuple_GetFloat(args, 2, &b))
    return Py_BuildException();
  // The script gives red, green and blue; alpha is fixed at 1.
  g_fSpecularColor = D3DXCOLOR(r, g, b, 1.0f);
  return Py_BuildNone();
}

PyObject* appSetControlFP(PyObject*, PyObject*) {
  // The second number is a mask: only the bits of 0x30000 in the floating-point control word
  // change, and they become 0x20000. The rest of the word stays as it was.
  _controlfp(0x20000, 0x30000);
  return Py_BuildNone();
}

PyObject* appSetGuildSymbolPath(PyObject*, PyObject* args) {
  char* name = nullptr;
  if (!PyTuple_GetString(args, 0, &name)) return Py_BuildException();
  SetGuildSymbolPath(name);
  return Py_BuildNone();
}

// The guild marks' file-name prefix: the text up to its first ".tga", else the whole text (at most 255
// characters).
PyObject* appSetGuildMarkPath(PyObject*, PyObject* args) {
  char* path = nullptr;
  if (!PyTuple_GetString(args, 0, &path)) return Py_BuildException();
  // The cut to 255 characters comes before the search, so an extension beyond it is not seen.
  // "mark/guild_.tga" gives "mark/guild_". The search is case-sensitive and takes the first hit:
  // "a.TGA" stays whole, and "a.tga.tga" becomes "a".
  std::string prefix(path, strnlen(path, 255));
  const size_t extension = prefix.find(".tga");
  if (extension != std::string::npos) prefix.resize(extension);
  // Without a manager the prefix is not kept for later and the script still gets None, so the
  // manager must exist before this call.
  if (CGuildMarkManager* marks = CGuildMarkManager::ms_singleton) marks->SetMarkPathPrefix(prefix.c_str());
  return Py_BuildNone();
}

// ---- connection, maths, stages, logo, champions league, window icon ----

PyObject* appSetConnectData(PyObject*, PyObject* args) {
  char* address = nullptr;
  int port = 0;
  if (!PyTuple_GetString(args, 0, &address) || !PyTuple_GetInteger(args, 1, &port))
    return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  // The port is a signed number for the script and unsigned in the application; GetConnectData
  // casts it back.
  App()->SetConnectData(address, static_cast<unsigned>(port));
  return Py_BuildNone();
}

PyObject* appGetConnectData(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  std::string address;
  unsigned port = 0;
  App()->GetConnectData(address, port);
  return ZibarPy_BuildValue("si", address.c_str(), static_cast<int>(port));
}

PyObject* appGetRandom(PyObject*, PyObject* args) {
  int a = 0, b = 0;
  if (!PyTuple_GetInteger(args, 0, &a) || !PyTuple_GetInteger(args, 1, &b)) return Py_BuildException();
  // The bounds are put in order first, so (10, 1) asks for the same range as (1, 10) and the
  // script need not sort them.
  return ZibarPy_BuildValue("i", random_range(std::min(a, b), std::max(a, b)));
}

PyObject* appGetRotatingDirection(PyObject*, PyObject* args) {
  float a = 0.0f, b = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &a) || !PyTuple_GetFloat(args, 1, &b)) return Py_BuildException();
  return ZibarPy_BuildValue("i", GetRotatingDirection(a, b));
}

PyObject* appGetDegreeDifference(PyObject*, PyObject* args) {
  float a = 0.0f, b = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &a) || !PyTuple_GetFloat(args, 1, &b)) return Py_BuildException();
  return ZibarPy_BuildValue("f", GetDegreeDifference(a, b));
}

// The stage is fixed: this and the next two methods answer 0, 0 and 1 without asking anything, so
// scripts take their live branch.
PyObject* appIsDevStage(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("i", 0);
}

PyObject* appIsTestStage(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("i", 0);
}

PyObject* appIsLiveStage(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("i", 1);
}

// Seconds as the bubbles' life in milliseconds, held within a day; NaN keeps the life as it was.
PyObject* appSetTextTailLivingTime(PyObject*, PyObject* args) {
  float seconds = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &seconds)) return Py_BuildException();
  // NaN is tested first because the clamp would let it through, and the clamp comes before the
  // cast because a value too large for a long has no defined result. So 2.5 gives 2500, -1 gives
  // 0, and 100000 seconds, being more than a day, give 86400000.
  if (!std::isnan(seconds))
    TextTail_SetLivingTime(static_cast<long>(std::clamp(static_cast<double>(seconds) * 1000.0, 0.0, 86400000.0)));
  return Py_BuildNone();
}

PyObject* appOnLogoOpen(PyObject*, PyObject* args) {
  char* fileName = nullptr;
  if (!PyTuple_GetString(args, 0, &fileName)) return Py_BuildException();
  // The answer is 1 even when there is no movie manager, so it does not tell the script that the
  // logo played.
  if (CMovieMan::ms_singleton) CMovieMan::ms_singleton->PlayLogo(fileName);
  return ZibarPy_BuildValue("i", 1);
}

PyObject* appOnLogoUpdate(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("i", 0);
}

PyObject* appOnLogoRender(PyObject*, PyObject*) {
  return Py_BuildNone();
}

PyObject* appOnLogoClose(PyObject*, PyObject*) {
  return Py_BuildNone();
}

// ---- voice chat
VoiceChat* Voice() {
  // Like App(), this may answer null, and the methods below test it before each use.
  return CSingleton<VoiceChat>::ms_singleton;
}

// A script's volume (1.0 for 100 %) as the whole percent voice chat takes: times 100, truncated. NaN
// gives 0; the infinities and values beyond the integer range are clamped to it first.
float VoicePercent(float value) {
  // Worked out in double, so a large float does not overflow when multiplied. 0.5 gives 50, 0.337
  // gives 33, and -0.5 gives -50: the sign is kept.
  const double scaled = static_cast<double>(value) * 100.0;
  // NaN has to go before the clamp, which would pass it on to the cast below, where its result is
  // undefined. The clamp does the same service for infinities.
  if (std::isnan(scaled)) return 0.0f;
  const double clamped = std::clamp(scaled, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX));
  return static_cast<float>(static_cast<int>(clamped));
}

PyObject* appVoiceChatSetDisabled(PyObject*, PyObject* args) {
  unsigned char value = 0;
  if (!PyTuple_GetByte(args, 0, &value)) return Py_BuildException();
  if (!Voice()) return Py_BuildException("no voice chat");
  Voice()->SetDisabled(value != 0);
  return Py_BuildNone();
}

PyObject* appVoiceChatStartTalking(PyObject*, PyObject*) {
  if (!Voice()) return Py_BuildException("no voice chat");
  Voice()->StartTalking();
  return Py_BuildNone();
}

PyObject* appVoiceChatStopTalking(PyObject*, PyObject*) {
  if (!Voice()) return Py_BuildException("no voice chat");
  Voice()->StopTalking();
  return Py_BuildNone();
}

PyObject* appVoiceChatSetChatType(PyObject*, PyObject* args) {
  unsigned char type = 0;
  if (!PyTuple_GetByte(args, 0, &type)) return Py_BuildException();
  if (!Voice()) return Py_BuildException("no voice chat");
  // The type goes on as given; the module exports 0 to 3 as the VOICE_CHAT_TYPE_ names, with 4 as
  // their count.
  Voice()->SetChatType(type);
  // Answers the number 0, while the other voice chat methods answer None; a script must not read
  // it as a failure.
  return ZibarPy_BuildValue("i", 0);
}

PyObject* appVoiceChatSetVolumeForSpeaker(PyObject*, PyObject* args) {
  char* name = nullptr;
  float volume = 0.0f;
  if (!PyTuple_GetString(args, 0, &name) || !PyTuple_GetFloat(args, 1, &volume)) return Py_BuildException();
  if (!Voice()) return Py_BuildException("no voice chat");
  // Scripts give a fraction, voice chat takes a percentage, and the conversion is the same here as
  // for the overall volume.
  Voice()->SetSpeakerVolume(name, VoicePercent(volume));
  return Py_BuildNone();
}

PyObject* appVoiceChatSetRecorderState(PyObject*, PyObject* args) {
  unsigned char state = 0;
  if (!PyTuple_GetByte(args, 0, &state)) return Py_BuildException();
  if (!Voice()) return Py_BuildException("no voice chat");
  Voice()->SetRecorderState(state);
  return Py_BuildNone();
}

PyObject* appVoiceChatSetVolume(PyObject*, PyObject* args) {
  float volume = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &volume)) return Py_BuildException();
  if (!Voice()) return Py_BuildException("no voice chat");
  Voice()->SetVolume(VoicePercent(volume));
  return Py_BuildNone();
}

PyObject* appStartChampionLeagueQueue(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  App()->StartChampionLeagueQueue();
  return Py_BuildNone();
}

PyObject* appResetChampionLeagueTime(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  App()->ResetChampionLeagueTime();
  return Py_BuildNone();
}

PyObject* appGetChampionLeagueQueue(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  return ZibarPy_BuildValue("f", App()->GetChampionLeagueQueue());
}

PyObject* appSetMultiFarmExeIcon(PyObject*, PyObject* args) {
  int value = 0;
  if (!PyTuple_GetInteger(args, 0, &value)) return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  // Only the low byte counts: 1 and 257 switch the icon on, while 0 and 256 switch it off.
  App()->MultiFarmBlockIcon((value & 0xFF) != 0);
  return Py_BuildNone();
}

// The methods whose work this client has.
PyMethodDef s_appMethods[] = {
    {"Create", appCreate, METH_VARARGS, nullptr},
    {"Loop", appLoop, METH_VARARGS, nullptr},
    {"Process", appProcess, METH_VARARGS, nullptr},
    {"UpdateGame", appUpdateGame, METH_VARARGS, nullptr},
    {"RenderGame", appRenderGame, METH_VARARGS, nullptr},
    {"Exit", appExit, METH_VARARGS, nullptr},
    {"Abort", appAbort, METH_VARARGS, nullptr},
    {"SetMouseHandler", appSetMouseHandler, METH_VARARGS, nullptr},
    {"SetFPS", appSetFPS, METH_VARARGS, nullptr},
    {"SetFrameSkip", appSetFrameSkip, METH_VARARGS, nullptr},
    {"SavePicture", appSavePicture, METH_VARARGS, nullptr},
    {"Sleep", appSleep, METH_VARARGS, nullptr},
    {"GetUpdateFPS", appGetUpdateFPS, METH_VARARGS, nullptr},
    {"GetRenderFPS", appGetRenderFPS, METH_VARARGS, nullptr},
    {"GetRenderTime", appGetRenderTime, METH_VARARGS, nullptr},
    {"GetUpdateTime", appGetUpdateTime, METH_VARARGS, nullptr},
    {"GetLoad", appGetLoad, METH_VARARGS, nullptr},
    {"GetInfo", appGetInfo, METH_VARARGS, nullptr},
    {"GetFaceCount", appGetFaceCount, METH_VARARGS, nullptr},
    {"GetFaceSpeed", appGetFaceSpeed, METH_VARARGS, nullptr},
    {"GetAvailableTextureMemory", appGetAvailableTextureMemory, METH_VARARGS, nullptr},
    {"GetTime", appGetTime, METH_VARARGS, nullptr},
    {"GetGlobalTime", appGetGlobalTime, METH_VARARGS, nullptr},
    {"GetGlobalTimeStamp", appGetGlobalTimeStamp, METH_VARARGS, nullptr},
    {"SetCamera", appSetCamera, METH_VARARGS, nullptr},
    {"GetCamera", appGetCamera, METH_VARARGS, nullptr},
    {"GetCameraPitch", appGetCameraPitch, METH_VARARGS, nullptr},
    {"GetCameraRotation", appGetCameraRotation, METH_VARARGS, nullptr},
    {"RotateCamera", appRotateCamera, METH_VARARGS, nullptr},
    {"PitchCamera", appPitchCamera, METH_VARARGS, nullptr},
    {"ZoomCamera", appZoomCamera, METH_VARARGS, nullptr},
    {"MovieRotateCamera", appMovieRotateCamera, METH_VARARGS, nullptr},
    {"MoviePitchCamera", appMoviePitchCamera, METH_VARARGS, nullptr},
    {"MovieZoomCamera", appMovieZoomCamera, METH_VARARGS, nullptr},
    {"MovieResetCamera", appMovieResetCamera, METH_VARARGS, nullptr},
    {"EnableSpecialCameraMode", appEnableSpecialCameraMode, METH_VARARGS, nullptr},
    {"SetDefaultCamera", appSetDefaultCamera, METH_VARARGS, nullptr},
    {"SetCameraMaxDistance", appSetCameraMaxDistance, METH_VARARGS, nullptr},
    {"SetCameraSpeed", appSetCameraSpeed, METH_VARARGS, nullptr},
    {"SetCameraSetting", appSetCameraSetting, METH_VARARGS, nullptr},
    {"SaveCameraSetting", appSaveCameraSetting, METH_VARARGS, nullptr},
    {"LoadCameraSetting", appLoadCameraSetting, METH_VARARGS, nullptr},
    {"SetSightRange", appSetSightRange, METH_VARARGS, nullptr},
    {"SetGlobalCenterPosition", appSetGlobalCenterPosition, METH_VARARGS, nullptr},
    {"SetCenterPosition", appSetCenterPosition, METH_VARARGS, nullptr},
    {"SetMinFog", appSetMinFog, METH_VARARGS, nullptr},
    {"SetCursor", appSetCursor, METH_VARARGS, nullptr},
    {"GetCursor", appGetCursor, METH_VARARGS, nullptr},
    {"ShowCursor", appShowCursor, METH_VARARGS, nullptr},
    {"HideCursor", appHideCursor, METH_VARARGS, nullptr},
    {"IsShowCursor", appIsShowCursor, METH_VARARGS, nullptr},
    {"IsLiarCursorOn", appIsLiarCursorOn, METH_VARARGS, nullptr},
    {"SetSoftwareCursor", appSetSoftwareCursor, METH_VARARGS, nullptr},
    {"SetHardwareCursor", appSetHardwareCursor, METH_VARARGS, nullptr},
    {"GetCursorPosition", appGetCursorPosition, METH_VARARGS, nullptr},
    {"IsPressed", appIsPressed, METH_VARARGS, nullptr},
    {"IsCanOpenRender", appIsCanOpenRender, METH_VARARGS, nullptr},
    {"IsWebPageMode", appIsWebPageMode, METH_VARARGS, nullptr},
    {"ShowWebPage", appShowWebPage, METH_VARARGS, nullptr},
    {"MoveWebPage", appMoveWebPage, METH_VARARGS, nullptr},
    {"HideWebPage", appHideWebPage, METH_VARARGS, nullptr},
    {"testGetAccumulationTime", appTestGetAccumulationTime, METH_VARARGS, nullptr},
    {"testResetAccumulationTime", appTestResetAccumulationTime, METH_VARARGS, nullptr},
    {"EnablePerformanceTime", appEnablePerformanceTime, METH_VARARGS, nullptr},
    {"ForceSetLocale", appForceSetLocale, METH_VARARGS, nullptr},
    {"GetLocaleServiceName", appGetLocaleServiceName, METH_VARARGS, nullptr},
    {"GetLocaleName", appGetLocaleName, METH_VARARGS, nullptr},
    {"GetLocalePath", appGetLocalePath, METH_VARARGS, nullptr},
    {"GetDefaultCodePage", appGetDefaultCodePage, METH_VARARGS, nullptr},
    {"SetSELMARA", appSetSELMARA, METH_VARARGS, nullptr},
    {"IsSELMARA", appIsSELMARA, METH_VARARGS, nullptr},
    {"LoadLocaleAddr", appLoadLocaleAddr, METH_VARARGS, nullptr},
    {"LoadLocaleData", appLoadLocaleData, METH_VARARGS, nullptr},
    {"SetReloadLocale", appSetReloadLocale, METH_VARARGS, nullptr},
    {"GetReloadLocale", appGetReloadLocale, METH_VARARGS, nullptr},
    {"ReloadLocaConfig", appReloadLocaConfig, METH_VARARGS, nullptr},
    {"IsExistFile", appIsExistFile, METH_VARARGS, nullptr},
    {"IsFileExist", appIsFileExist, METH_VARARGS, nullptr},
    {"GetFileList", appGetFileList, METH_VARARGS, nullptr},
    {"GetImageInfo", appGetImageInfo, METH_VARARGS, nullptr},
    {"RunPythonFile", appRunPythonFile, METH_VARARGS, nullptr},
    {"OpenTextFile", appOpenTextFile, METH_VARARGS, nullptr},
    {"CloseTextFile", appCloseTextFile, METH_VARARGS, nullptr},
    {"GetTextFileLineCount", appGetTextFileLineCount, METH_VARARGS, nullptr},
    {"GetTextFileLine", appGetTextFileLine, METH_VARARGS, nullptr},
    {"AtomicWriteFile", appAtomicWriteFile, METH_VARARGS, nullptr},
    {"GetTextLength", appGetTextLength, METH_VARARGS, nullptr},
    {"GetTextWidth", appGetTextWidth, METH_VARARGS, nullptr},
    {"SetDefaultFontName", appSetDefaultFontName, METH_VARARGS, nullptr},
    {"EncryptText", appEncryptText, METH_VARARGS, nullptr},
    {"DecryptText", appDecryptText, METH_VARARGS, nullptr},
    {"SetHairColorEnable", appSetHairColorEnable, METH_VARARGS, nullptr},
    {"SetArmorSpecularEnable", appSetArmorSpecularEnable, METH_VARARGS, nullptr},
    {"SetWeaponSpecularEnable", appSetWeaponSpecularEnable, METH_VARARGS, nullptr},
    {"SetSkillEffectUpgradeEnable", appSetSkillEffectUpgradeEnable, METH_VARARGS, nullptr},
    {"SetTwoHandedWeaponAttSpeedDecreaseValue", appSetTwoHandedWeaponAttSpeedDecreaseValue, METH_VARARGS,
     nullptr},
    {"SetRideHorseEnable", appSetRideHorseEnable, METH_VARARGS, nullptr},
    {"SetVisibleNotice", appSetVisibleNotice, METH_VARARGS, nullptr},
    {"IsVisibleNotice", appIsVisibleNotice, METH_VARARGS, nullptr},
    {"EnableTestServerFlag", appEnableTestServerFlag, METH_VARARGS, nullptr},
    {"IsEnableTestServerFlag", appIsEnableTestServerFlag, METH_VARARGS, nullptr},
    {"SetSpecularSpeed", appSetSpecularSpeed, METH_VARARGS, nullptr},
    {"testSetSpecularColor", apptestSetSpecularColor, METH_VARARGS, nullptr},
    {"SetControlFP", appSetControlFP, METH_VARARGS, nullptr},
    {"SetGuildSymbolPath", appSetGuildSymbolPath, METH_VARARGS, nullptr},
    {"SetGuildMarkPath", appSetGuildMarkPath, METH_VARARGS, nullptr},
    {"SetConnectData", appSetConnectData, METH_VARARGS, nullptr},
    {"GetConnectData", appGetConnectData, METH_VARARGS, nullptr},
    {"GetRandom", appGetRandom, METH_VARARGS, nullptr},
    {"GetRotatingDirection", appGetRotatingDirection, METH_VARARGS, nullptr},
    {"GetDegreeDifference", appGetDegreeDifference, METH_VARARGS, nullptr},
    {"IsDevStage", appIsDevStage, METH_VARARGS, nullptr},
    {"IsTestStage", appIsTestStage, METH_VARARGS, nullptr},
    {"IsLiveStage", appIsLiveStage, METH_VARARGS, nullptr},
    {"SetTextTailLivingTime", appSetTextTailLivingTime, METH_VARARGS, nullptr},
    {"OnLogoOpen", appOnLogoOpen, METH_VARARGS, nullptr},
    {"OnLogoUpdate", appOnLogoUpdate, METH_VARARGS, nullptr},
    {"OnLogoRender", appOnLogoRender, METH_VARARGS, nullptr},
    {"OnLogoClose", appOnLogoClose, METH_VARARGS, nullptr},
    {"VoiceChatSetDisabled", appVoiceChatSetDisabled, METH_VARARGS, nullptr},
    {"VoiceChatStartTalking", appVoiceChatStartTalking, METH_VARARGS, nullptr},
    {"VoiceChatStopTalking", appVoiceChatStopTalking, METH_VARARGS, nullptr},
    {"VoiceChatSetChatType", appVoiceChatSetChatType, METH_VARARGS, nullptr},
    {"VoiceChatSetVolumeForSpeaker", appVoiceChatSetVolumeForSpeaker, METH_VARARGS, nullptr},
    {"VoiceChatSetRecorderState", appVoiceChatSetRecorderState, METH_VARARGS, nullptr},
    {"VoiceChatSetVolume", appVoiceChatSetVolume, METH_VARARGS, nullptr},
    {"StartChampionLeagueQueue", appStartChampionLeagueQueue, METH_VARARGS, nullptr},
    {"ResetChampionLeagueTime", appResetChampionLeagueTime, METH_VARARGS, nullptr},
    {"GetChampionLeagueQueue", appGetChampionLeagueQueue, METH_VARARGS, nullptr},
    {"SetMultiFarmExeIcon", appSetMultiFarmExeIcon, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// Walks a half-open range, so the last pointer is one past the final row and is not read. A name
// that comes twice would simply be set again, and the later number would stand.
void AddConstants(PyObject* module, const SIntConstant* first, const SIntConstant* last) {
  for (const SIntConstant* c = first; c != last; ++c) PyModule_AddIntConstant(module, c->name, c->value);
}

}  // namespace

void initapp() {
  // Python goes on using the method table after this call, which is why it is a static array. Its
  // last row of nulls marks the end, so new methods go above it.
  PyObject* module = ZibarPy_InitModule("app", s_appMethods);
  if (!module) return;
  // The bounds come from the arrays themselves, so a new row needs no count changed. The tables
  // share one namespace on the module, and a name repeated in a later table would replace the
  // earlier number.
  AddConstants(module, std::begin(kAppConstants), std::end(kAppConstants));
  AddConstants(module, std::begin(kKeyConstants), std::end(kKeyConstants));
  AddConstants(module, std::begin(kFeatureConstants), std::end(kFeatureConstants));
}
