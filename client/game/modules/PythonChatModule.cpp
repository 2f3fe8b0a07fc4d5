/*
 * Binds the script module chat to the program's chat, whisper and badge objects. A call reads its
 * required arguments first and ends in Py_BuildException on a bad one before anything is changed;
 * then it looks up the singleton it needs and forwards the values. Without that singleton the call
 * still succeeds and answers None or a default. Whispers are found by partner name, and the calls
 * that draw or lay one out do nothing for an unknown name. GetLinkFromHyperlink sits outside the
 * namespace, so C++ code can call it too; it turns a colon-separated item link into chat markup
 * with the help of the item table. initChat creates the module from the method table and then adds
 * the constants to it.
 */
#include "PythonChatModule.h"

#include <Python.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "BadgeNotificationManager.h"
#include "ItemManager.h"
#include "PythonChat.h"
#include "PythonUtils.h"
#include "PythonWindowManagerModule.h"
#include "Stl.h"
#include "Whisper.h"
#include "Window.h"

namespace chat_module {

// Also the index of the first attribute field, since the fixed fields take 0 to 8.
constexpr size_t kHyperlinkFields = 9;  // "item" and the eight values
// Both limits count characters without the terminator, so the buffers are declared one larger.
constexpr size_t kLinkMax = 255;
constexpr size_t kResultMax = 1023;

// Null while no chat object exists, so the callers test the result before using it.
CPythonChat* Chat() {
  return CSingleton<CPythonChat>::ms_singleton;
}

// Looked up on every call: a pointer kept from an earlier application would outlive it.
CBadgeNotificationManager* Badge() {
  return CSingleton<CBadgeNotificationManager>::ms_singleton;
}

// Looks a whisper up without creating one. The out pointer counts only when GetWhisper reports
// success; a missing chat and an unknown name both come back as null.
CWhisper* FindWhisper(const char* name) {
  CWhisper* whisper = nullptr;
  CPythonChat* chat = Chat();
  return chat && chat->GetWhisper(name, &whisper) ? whisper : nullptr;
}

// Hexadecimal from the last character backwards in 32-bit arithmetic (only the last eight digits
// count); empty is 0, any character that is not a hexadecimal digit makes the whole 0xFFFFFFFF.
uint32_t ReadHex(const std::string& field) {
  uint32_t value = 0;
  // The weight wraps to 0 after eight steps (16 to the eighth is 2 to the 32nd), so further digits
  // add nothing, yet they are still checked and a bad one still spoils the whole field. "1A" gives
  // 10 * 1 + 1 * 16 = 26; "0x1A" gives 0xFFFFFFFF because of the x.
  uint32_t weight = 1;
  for (auto c = field.rbegin(); c != field.rend(); ++c) {
    uint32_t digit;
    if (*c >= '0' && *c <= '9')
      digit = static_cast<uint32_t>(*c - '0');
    else if (*c >= 'a' && *c <= 'f')
      digit = static_cast<uint32_t>(*c - 'a' + 10);
    else if (*c >= 'A' && *c <= 'F')
      digit = static_cast<uint32_t>(*c - 'A' + 10);
    else
      return 0xFFFFFFFFu;
    value += digit * weight;
    weight *= 16;
  }
  return value;
}

// A decimal as atoi reads it (blanks, an optional sign, the leading digits; 0 without digits), held
// inside the int range instead of overflowing.
int ReadDecimal(const std::string& field) {
  size_t at = 0;
  while (at < field.size() && (field[at] == ' ' || (field[at] >= '\t' && field[at] <= '\r'))) ++at;
  bool negative = false;
  // Steps over the sign whichever it is and remembers only a minus. One sign is accepted: in "+-5"
  // the minus is then no digit, and the result is 0.
  if (at < field.size() && (field[at] == '+' || field[at] == '-')) negative = field[at++] == '-';
  int64_t value = 0;
  for (; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at) {
    value = value * 10 + (field[at] - '0');
    // The cap is one above INT_MAX so that "-2147483648" can still be reached exactly. Capping
    // after every digit also keeps the next multiplication by ten far inside 64 bits, however long
    // the field is.
    if (value > static_cast<int64_t>(INT_MAX) + 1) value = static_cast<int64_t>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  // Only a positive value can still be one too high here: "2147483648" becomes 2147483647, while
  // the negated cap is exactly INT_MIN.
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

// ---- the history and the boards

PyObject* chatSetChatColor(PyObject*, PyObject* args) {
  int type = 0, r = 0, g = 0, b = 0;
  // The chain stops at the first argument that cannot be read, so the chat never gets a partly
  // read colour.
  if (!PyTuple_GetInteger(args, 0, &type) || !PyTuple_GetInteger(args, 1, &r) || !PyTuple_GetInteger(args, 2, &g) ||
      !PyTuple_GetInteger(args, 3, &b))
    return Py_BuildException();
  if (CPythonChat* chat = Chat())
    chat->SetChatColor(static_cast<unsigned>(type), static_cast<unsigned>(r), static_cast<unsigned>(g),
                       static_cast<unsigned>(b));
  return Py_BuildNone();
}

PyObject* chatClear(PyObject*, PyObject*) {
  // The script name Clear leads to Destroy, not to Close, which has a script call of its own.
  if (CPythonChat* chat = Chat()) chat->Destroy();
  return Py_BuildNone();
}

PyObject* chatClose(PyObject*, PyObject*) {
  if (CPythonChat* chat = Chat()) chat->Close();
  return Py_BuildNone();
}

PyObject* chatCreateChatSet(PyObject*, PyObject* args) {
  int set = 0;
  if (!PyTuple_GetInteger(args, 0, &set)) return Py_BuildException();
  CPythonChat* chat = Chat();
  // Without the chat the script gets back the id it asked for, so the answer is a number in either
  // case.
  return ZibarPy_BuildValue("i", chat ? chat->CreateChatSet(static_cast<DWORD>(set)) : set);
}

// The calls of one set id and nothing else.
template <void (CPythonChat::*Call)(DWORD)>
PyObject* OfSet(PyObject*, PyObject* args) {
  // The chat method is a template argument, so each instantiation is an ordinary function with the
  // signature the method table needs. The id is read as a signed int and passed on as a DWORD: -1
  // arrives as 4294967295.
  int set = 0;
  if (!PyTuple_GetInteger(args, 0, &set)) return Py_BuildException();
  if (CPythonChat* chat = Chat()) (chat->*Call)(static_cast<DWORD>(set));
  return Py_BuildNone();
}

// The calls of a set id and one int.
template <void (CPythonChat::*Call)(DWORD, int)>
PyObject* OfSetAndInt(PyObject*, PyObject* args) {
  int set = 0, value = 0;
  if (!PyTuple_GetInteger(args, 0, &set) || !PyTuple_GetInteger(args, 1, &value)) return Py_BuildException();
  // The int keeps its sign on the way to the method; only the set id is converted.
  if (CPythonChat* chat = Chat()) (chat->*Call)(static_cast<DWORD>(set), value);
  return Py_BuildNone();
}

// The counts of a set: 0 without the chat.
template <int (CPythonChat::*Get)(DWORD)>
PyObject* CountOfSet(PyObject*, PyObject* args) {
  int set = 0;
  if (!PyTuple_GetInteger(args, 0, &set)) return Py_BuildException();
  CPythonChat* chat = Chat();
  // A 0 can therefore mean that there is no chat as well as a count of zero.
  return ZibarPy_BuildValue("i", chat ? (chat->*Get)(static_cast<DWORD>(set)) : 0);
}

PyObject* chatSetPosition(PyObject*, PyObject* args) {
  int set = 0, x = 0, y = 0;
  if (!PyTuple_GetInteger(args, 0, &set) || !PyTuple_GetInteger(args, 1, &x) || !PyTuple_GetInteger(args, 2, &y))
    return Py_BuildException();
  if (CPythonChat* chat = Chat()) chat->SetPosition(static_cast<DWORD>(set), x, y);
  return Py_BuildNone();
}

PyObject* chatSetEndPos(PyObject*, PyObject* args) {
  int set = 0;
  float position = 0.0f;
  if (!PyTuple_GetInteger(args, 0, &set) || !PyTuple_GetFloat(args, 1, &position)) return Py_BuildException();
  if (CPythonChat* chat = Chat()) chat->SetEndPos(static_cast<DWORD>(set), position);
  return Py_BuildNone();
}

PyObject* chatAppendChat(PyObject*, PyObject* args) {
  int type = 0;
  char* text = nullptr;
  if (!PyTuple_GetInteger(args, 0, &type) || !PyTuple_GetString(args, 1, &text)) return Py_BuildException();
  // The colour mode is fixed here to CHAT_COLOR_MODE_TYPE; a script chooses the type and the text,
  // but not the mode.
  if (CPythonChat* chat = Chat()) chat->AppendChat(type, text, IAbstractChat::CHAT_COLOR_MODE_TYPE, 0, "");
  return Py_BuildNone();
}

// Takes no set id, unlike SetHeight and SetStep, so a script cannot name a single set for the
// width.
PyObject* chatSetWrapWidth(PyObject*, PyObject* args) {
  int width = 0;
  if (!PyTuple_GetInteger(args, 0, &width)) return Py_BuildException();
  if (CPythonChat* chat = Chat()) chat->SetWrapWidth(width);
  return Py_BuildNone();
}

PyObject* chatAppendChatWithDelay(PyObject*, PyObject* args) {
  int type = 0, delay = 0;
  char* text = nullptr;
  if (!PyTuple_GetInteger(args, 0, &type) || !PyTuple_GetString(args, 1, &text) ||
      !PyTuple_GetInteger(args, 2, &delay))
    return Py_BuildException();
  if (CPythonChat* chat = Chat()) chat->AppendChatWithDelay(type, text, delay);
  return Py_BuildNone();
}

PyObject* chatIgnoreCharacter(PyObject*, PyObject* args) {
  char* name = nullptr;
  if (!PyTuple_GetString(args, 0, &name)) return Py_BuildException();
  if (CPythonChat* chat = Chat()) chat->IgnoreCharacter(name);
  return Py_BuildNone();
}

PyObject* chatIsIgnoreCharacter(PyObject*, PyObject* args) {
  char* name = nullptr;
  if (!PyTuple_GetString(args, 0, &name)) return Py_BuildException();
  CPythonChat* chat = Chat();
  // A missing chat gives 0, the same answer as for a name that is not ignored.
  return ZibarPy_BuildValue("i", chat && chat->IsIgnoreCharacter(name) ? 1 : 0);
}

// ---- whispers

PyObject* chatCreateWhisper(PyObject*, PyObject* args) {
  char* name = nullptr;
  if (!PyTuple_GetString(args, 0, &name)) return Py_BuildException();
  CPythonChat* chat = Chat();
  // Creates the whisper only when the name has none, so a script may call this again for a partner
  // it already has. The chat is tested first because FindWhisper also answers null when there is
  // no chat.
  if (chat && !FindWhisper(name)) chat->CreateWhisper(name);
  // The chat line window whose partner this is, by its handle; a handle the registry refuses names
  // no window.
  UI::CWindow* window = nullptr;
  // The window argument is optional: without it, or when it cannot be resolved, the rest of the
  // call goes on as usual.
  if (PyTuple_Size(args) > 1 && PyTuple_GetWindow(args, 1, &window) && window) window->SetSecondName(name);
  // Does the same as the script call SeenWhisper, and does it even when the whisper existed before
  // or there is no chat.
  if (CBadgeNotificationManager* badge = Badge()) badge->SeenWhisper(name);
  return Py_BuildNone();
}

PyObject* chatAppendWhisper(PyObject*, PyObject* args) {
  int type = 0;
  char* name = nullptr;
  char* text = nullptr;
  if (!PyTuple_GetInteger(args, 0, &type) || !PyTuple_GetString(args, 1, &name) ||
      !PyTuple_GetString(args, 2, &text))
    return Py_BuildException();
  // The optional empire and country are used when they are a byte and a text: anything else (an
  // empire of 300 is no byte, not 300's low byte) is left out like an absent one.
  long long empireValue = 0;
  // Stays 0 unless the fourth argument passes the range test. The value is read as a long long
  // because a direct cast to BYTE would turn 300 into 44 before it could be rejected.
  BYTE empire = 0;
  char* country = nullptr;
  if (PyTuple_Size(args) > 3 && PyTuple_GetLongLong(args, 3, &empireValue) && empireValue >= 0 &&
      empireValue <= UCHAR_MAX)
    empire = static_cast<BYTE>(empireValue);
  if (PyTuple_Size(args) > 4) PyTuple_GetString(args, 4, &country);
  // A country that was left out is still a null pointer here and is replaced by an empty text
  // before the call.
  if (CPythonChat* chat = Chat()) chat->AppendWhisper(type, name, text, empire, country ? country : "");
  return Py_BuildNone();
}

PyObject* chatRenderWhisper(PyObject*, PyObject* args) {
  char* name = nullptr;
  float x = 0.0f, y = 0.0f;
  if (!PyTuple_GetString(args, 0, &name) || !PyTuple_GetFloat(args, 1, &x) || !PyTuple_GetFloat(args, 2, &y))
    return Py_BuildException();
  // Drawing does not create a whisper: for a name without one nothing is drawn, and the script
  // still gets None.
  if (CWhisper* whisper = FindWhisper(name)) whisper->Render(x, y);
  return Py_BuildNone();
}

PyObject* chatSetWhisperBoxSize(PyObject*, PyObject* args) {
  char* name = nullptr;
  float width = 0.0f, height = 0.0f;
  if (!PyTuple_GetString(args, 0, &name) || !PyTuple_GetFloat(args, 1, &width) ||
      !PyTuple_GetFloat(args, 2, &height))
    return Py_BuildException();
  if (CWhisper* whisper = FindWhisper(name)) whisper->SetBoxSize(width, height);
  return Py_BuildNone();
}

PyObject* chatSetWhisperPosition(PyObject*, PyObject* args) {
  char* name = nullptr;
  float position = 0.0f;
  if (!PyTuple_GetString(args, 0, &name) || !PyTuple_GetFloat(args, 1, &position)) return Py_BuildException();
  if (CWhisper* whisper = FindWhisper(name)) whisper->SetPosition(position);
  return Py_BuildNone();
}

PyObject* chatClearWhisper(PyObject*, PyObject* args) {
  char* name = nullptr;
  if (!PyTuple_GetString(args, 0, &name)) return Py_BuildException();
  if (CPythonChat* chat = Chat()) chat->ClearWhisper(name);
  return Py_BuildNone();
}

PyObject* chatInitWhisper(PyObject*, PyObject* args) {
  PyObject* object = nullptr;
  if (!PyTuple_GetObject(args, 0, &object)) return Py_BuildException();
  // No reference is added in this function, so code that keeps the object beyond the call has to
  // hold one of its own.
  if (CPythonChat* chat = Chat()) chat->InitWhisper(object);
  return Py_BuildNone();
}

PyObject* chatSeenWhisper(PyObject*, PyObject* args) {
  char* name = nullptr;
  if (!PyTuple_GetString(args, 0, &name)) return Py_BuildException();
  // Touches only the badge manager; the whisper itself is neither looked up nor changed, and the
  // name need not have one.
  if (CBadgeNotificationManager* badge = Badge()) badge->SeenWhisper(name);
  return Py_BuildNone();
}

// ---- links and the flag under the mouse

PyObject* chatGetLinkFromHyperlink(PyObject*, PyObject* args) {
  char* hyperlink = nullptr;
  if (!PyTuple_GetString(args, 0, &hyperlink)) return Py_BuildException();
  // The returned string is a temporary that lives until the end of this statement, so its
  // characters stay valid during the call. A link that cannot be resolved reaches the script as an
  // empty string, not as None.
  return ZibarPy_BuildValue("s", GetLinkFromHyperlink(hyperlink).c_str());
}

PyObject* chatGetCountry(PyObject*, PyObject*) {
  // A static call, like GetEmpire below, so it needs no chat object and no null test.
  return ZibarPy_BuildValue("s", CPythonChat::GetCountry().c_str());
}

PyObject* chatGetEmpire(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("i", static_cast<int>(CPythonChat::GetEmpire()));
}

// The interpreter's function objects point into this table, so it must live as long as the module.
// The row of nulls marks the end and has to stay last. Every row is METH_VARARGS, so even the
// functions that ignore their arguments are called with a tuple.
PyMethodDef s_methods[] = {
    {"SetChatColor", chatSetChatColor, METH_VARARGS, nullptr},
    {"Clear", chatClear, METH_VARARGS, nullptr},
    {"Close", chatClose, METH_VARARGS, nullptr},
    {"CreateChatSet", chatCreateChatSet, METH_VARARGS, nullptr},
    {"Update", OfSet<&CPythonChat::Update>, METH_VARARGS, nullptr},
    {"Render", OfSet<&CPythonChat::Render>, METH_VARARGS, nullptr},
    {"SetBoardState", OfSetAndInt<&CPythonChat::SetBoardState>, METH_VARARGS, nullptr},
    {"SetPosition", chatSetPosition, METH_VARARGS, nullptr},
    {"SetHeight", OfSetAndInt<&CPythonChat::SetHeight>, METH_VARARGS, nullptr},
    {"SetStep", OfSetAndInt<&CPythonChat::SetStep>, METH_VARARGS, nullptr},
    {"ToggleChatMode", OfSetAndInt<&CPythonChat::ToggleChatMode>, METH_VARARGS, nullptr},
    {"EnableChatMode", OfSetAndInt<&CPythonChat::EnableChatMode>, METH_VARARGS, nullptr},
    {"DisableChatMode", OfSetAndInt<&CPythonChat::DisableChatMode>, METH_VARARGS, nullptr},
    {"SetEndPos", chatSetEndPos, METH_VARARGS, nullptr},
    {"SetWrapWidth", chatSetWrapWidth, METH_VARARGS, nullptr},
    {"GetLineCount", CountOfSet<&CPythonChat::GetLineCount>, METH_VARARGS, nullptr},
    {"GetVisibleLineCount", CountOfSet<&CPythonChat::GetVisibleLineCount>, METH_VARARGS, nullptr},
    {"GetLineStep", CountOfSet<&CPythonChat::GetLineStep>, METH_VARARGS, nullptr},
    {"AppendChat", chatAppendChat, METH_VARARGS, nullptr},
    {"AppendChatWithDelay", chatAppendChatWithDelay, METH_VARARGS, nullptr},
    {"ArrangeShowingChat", OfSet<&CPythonChat::ArrangeShowingChat>, METH_VARARGS, nullptr},
    {"IgnoreCharacter", chatIgnoreCharacter, METH_VARARGS, nullptr},
    {"IsIgnoreCharacter", chatIsIgnoreCharacter, METH_VARARGS, nullptr},
    {"CreateWhisper", chatCreateWhisper, METH_VARARGS, nullptr},
    {"AppendWhisper", chatAppendWhisper, METH_VARARGS, nullptr},
    {"RenderWhisper", chatRenderWhisper, METH_VARARGS, nullptr},
    {"SetWhisperBoxSize", chatSetWhisperBoxSize, METH_VARARGS, nullptr},
    {"SetWhisperPosition", chatSetWhisperPosition, METH_VARARGS, nullptr},
    {"ClearWhisper", chatClearWhisper, METH_VARARGS, nullptr},
    {"InitWhisper", chatInitWhisper, METH_VARARGS, nullptr},
    {"SeenWhisper", chatSeenWhisper, METH_VARARGS, nullptr},
    {"GetLinkFromHyperlink", chatGetLinkFromHyperlink, METH_VARARGS, nullptr},
    {"GetCountry", chatGetCountry, METH_VARARGS, nullptr},
    {"GetEmpire", chatGetEmpire, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

struct SIntConstant {
  const char* name;
  long value;
};

// Needs no closing row, unlike the method table, because initChat walks the array by its size.
// CHAT_TYPE_DICE_INFO and CHAT_TYPE_MISSION carry the same number, so a script cannot tell the two
// apart by value.
const SIntConstant s_constants[] = {
    {"CHAT_TYPE_TALKING", CPythonChat::CHAT_TYPE_TALKING},
    {"CHAT_TYPE_INFO", CPythonChat::CHAT_TYPE_INFO},
    {"CHAT_TYPE_NOTICE", CPythonChat::CHAT_TYPE_NOTICE},
    {"CHAT_TYPE_PARTY", CPythonChat::CHAT_TYPE_PARTY},
    {"CHAT_TYPE_GUILD", CPythonChat::CHAT_TYPE_GUILD},
    {"CHAT_TYPE_COMMAND", CPythonChat::CHAT_TYPE_COMMAND},
    {"CHAT_TYPE_SHOUT", CPythonChat::CHAT_TYPE_SHOUT},
    {"CHAT_TYPE_WHISPER", CPythonChat::CHAT_TYPE_WHISPER},
    {"CHAT_TYPE_BIG_NOTICE", CPythonChat::CHAT_TYPE_BIG_NOTICE},
    {"CHAT_TYPE_MONARCH_NOTICE", CPythonChat::CHAT_TYPE_MONARCH_NOTICE},
    {"CHAT_TYPE_DICE_INFO", CPythonChat::CHAT_TYPE_DICE_INFO},
    // The server's mission messages arrive as type 11; the scripts know this name as 10.
    {"CHAT_TYPE_MISSION", CPythonChat::CHAT_TYPE_DICE_INFO},
    {"WHISPER_TYPE_CHAT", 0},
    {"WHISPER_TYPE_SYSTEM", 255},
    {"WHISPER_TYPE_GM", 5},
    {"BOARD_STATE_VIEW", CPythonChat::BOARD_STATE_VIEW},
    {"BOARD_STATE_EDIT", CPythonChat::BOARD_STATE_EDIT},
    {"BOARD_STATE_LOG", CPythonChat::BOARD_STATE_LOG},
    {"CHAT_SET_CHAT_WINDOW", 0},
    {"CHAT_SET_LOG_WINDOW", 1},
};

}  // namespace chat_module

// Rebuilds the link from its parsed values instead of copying the text, then wraps it in markup
// with the item's name. Too few fields, a first field other than "item", no item manager or an
// unknown item all give an empty string.
std::string GetLinkFromHyperlink(const std::string& hyperlink) {
  std::vector<std::string> fields;
  split_string(hyperlink, ":", fields, true);
  // The size test must come first: it makes fields[0] valid and covers the fixed indices up to 8
  // used below.
  if (fields.size() < chat_module::kHyperlinkFields || fields[0] != "item") return std::string();

  CItemManager* items = CItemManager::ms_singleton;
  CItemData* item = nullptr;
  // The first value is the key into the item table. A field that is not hexadecimal is looked up
  // as 0xFFFFFFFF.
  if (!items || !items->GetItemDataPointer(chat_module::ReadHex(fields[1]), &item) || !item) return std::string();

  using chat_module::ReadHex;
  char link[chat_module::kLinkMax + 1];
  // Always fits: "item" and eight times a colon with at most eight digits make 76 characters, so
  // length is a valid offset for the loop. The numbers come out in lower case without leading
  // zeros: "001A" becomes "1a".
  int length = std::snprintf(link, sizeof link, "item:%x:%x:%x:%x:%x:%x:%x:%x", ReadHex(fields[1]), ReadHex(fields[2]),
                             ReadHex(fields[3]), ReadHex(fields[4]), ReadHex(fields[5]), ReadHex(fields[6]),
                             ReadHex(fields[7]), ReadHex(fields[8]));
  // The attribute pairs; a lone last field has no partner. What does not fit is cut.
  for (size_t i = chat_module::kHyperlinkFields; i + 1 < fields.size(); i += 2) {
    // Includes the place for the terminator. With 9 or 10 fields the loop does not run; with 11 it
    // adds one pair, the first field read as hexadecimal and the second as decimal, so "0F" and
    // "+20" append ":f:20".
    const size_t room = sizeof link - static_cast<size_t>(length);
    const int written = std::snprintf(link + length, room, ":%x:%lld", ReadHex(fields[i]),
                                      static_cast<long long>(chat_module::ReadDecimal(fields[i + 1])));
    // snprintf returns the length the whole pair needs, so a result equal to room already means
    // that its last character was lost to the terminator. Leaving before length grows keeps the
    // offset inside the buffer; link stays terminated and ends with the part that fitted.
    if (written < 0 || static_cast<size_t>(written) >= room) break;
    length += written;
  }

  char result[chat_module::kResultMax + 1];
  // The markup takes 20 characters and link at most 255, which leaves 748 for the name; a longer
  // one is cut and the closing marks go with it. For a link "item:1a:0:0:0:0:0:0:0" and an item
  // named Sword the result is "|cffffc700|Hitem:1a:0:0:0:0:0:0:0|h[Sword]|h|r".
  std::snprintf(result, sizeof result, "|cffffc700|H%s|h[%s]|h|r", link, item->GetName());
  // The conversion to std::string copies the text, so nothing points at the local buffer after the
  // return.
  return result;
}

// Can run before the chat exists, since only functions and numbers are registered here and the
// singletons are looked up when a script calls.
void initChat() {
  PyObject* module = ZibarPy_InitModule("chat", chat_module::s_methods);
  // Without a module there is nothing to add the constants to, so the function ends here.
  if (!module) return;
  for (const chat_module::SIntConstant& constant : chat_module::s_constants)
    PyModule_AddIntConstant(module, constant.name, constant.value);
}
