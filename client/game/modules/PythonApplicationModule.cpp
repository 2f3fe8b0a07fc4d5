#include "PythonApplicationModule.h"

#include <iterator>

#include "Camera.h"
#include "CameraManager.h"
#include "PythonApplication.h"
#include "PythonUtils.h"

namespace {

struct SIntConstant {
  const char* name;
  long value;
};

const SIntConstant kConstants[] = {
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

CPythonApplication* App() {
  return CPythonApplication::ms_pInstance;
}

// ---- life cycle and main loop ----

PyObject* appCreate(PyObject*, PyObject* args) {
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

PyObject* appSleep(PyObject*, PyObject* args) {
  int milliseconds = 0;
  if (!PyTuple_GetInteger(args, 0, &milliseconds)) return Py_BuildException();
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
  CCamera::SetCameraMaxDistance(distance);
  return Py_BuildNone();
}

PyObject* appSetCameraSpeed(PyObject*, PyObject* args) {
  int percent = 0;
  if (!PyTuple_GetInteger(args, 0, &percent)) return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  App()->SetCameraSpeed(percent);
  if (CCamera* camera = CCameraManager::Instance().GetCurrentCamera())
    camera->SetResistance(static_cast<float>(percent) / 100.0f);
  return Py_BuildNone();
}

PyObject* appSetCameraSetting(PyObject*, PyObject* args) {
  int a[6] = {};
  for (int i = 0; i < 6; ++i)
    if (!PyTuple_GetInteger(args, i, &a[i])) return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  IAbstractApplication::SCameraSetting setting;
  setting.x = static_cast<float>(a[0]);
  setting.y = static_cast<float>(a[1]);
  setting.z = static_cast<float>(a[2]);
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
  App()->SetCenterPosition(x, -y, z);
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
  int64_t x = 0, y = 0;
  if (UI::CWindowManager::ms_singleton) UI::CWindowManager::Instance().GetMousePosition(&x, &y);
  return ZibarPy_BuildValue("ii", static_cast<int>(x), static_cast<int>(y));
}

PyObject* appIsPressed(PyObject*, PyObject* args) {
  int key = 0;
  if (!PyTuple_GetInteger(args, 0, &key)) return Py_BuildException();
  if (!App()) return Py_BuildException("no application");
  return ZibarPy_BuildValue("i", App()->IsPressed(key) ? 1 : 0);
}

PyObject* appIsCanOpenRender(PyObject*, PyObject*) {
  if (!App()) return Py_BuildException("no application");
  constexpr int kLeftControl = 29, kX = 45;
  return ZibarPy_BuildValue("i", App()->IsPressed(kLeftControl) && App()->IsPressed(kX) ? 1 : 0);
}

// The methods of this client so far; the others (locale, files and texts, game switches,
// connection data, maths, stages, logo, champions league, voice chat, web page, window icon)
// join with the rest of the module.
PyMethodDef s_methods[] = {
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
    {"Sleep", appSleep, METH_VARARGS, nullptr},
    {"GetUpdateFPS", appGetUpdateFPS, METH_VARARGS, nullptr},
    {"GetRenderFPS", appGetRenderFPS, METH_VARARGS, nullptr},
    {"GetRenderTime", appGetRenderTime, METH_VARARGS, nullptr},
    {"GetUpdateTime", appGetUpdateTime, METH_VARARGS, nullptr},
    {"GetLoad", appGetLoad, METH_VARARGS, nullptr},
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
    {nullptr, nullptr, 0, nullptr},
};

void AddConstants(PyObject* module, const SIntConstant* first, const SIntConstant* last) {
  for (const SIntConstant* c = first; c != last; ++c) PyModule_AddIntConstant(module, c->name, c->value);
}

}  // namespace

void initapp() {
  PyObject* module = Py_InitModule4_64("app", s_methods, nullptr, nullptr, PYTHON_API_VERSION);
  if (!module) return;
  AddConstants(module, std::begin(kConstants), std::end(kConstants));
  AddConstants(module, std::begin(kKeyConstants), std::end(kKeyConstants));
  AddConstants(module, std::begin(kFeatureConstants), std::end(kFeatureConstants));
}
