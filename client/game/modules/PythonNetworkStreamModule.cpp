/*
 * Offers the game connection to the scripts as the module net. A method reads its script
 * arguments, finds the CPythonNetworkStream singleton and calls it. Where arguments and parameters
 * match one to one, the Request template generates that method; the handwritten ones deal with
 * optional window arguments, ids that must be looked up, wider numbers and range checks. A few
 * methods work on process-wide values or on the login connection instead. Loot settings take a
 * path of their own, from a script dictionary into a fixed byte block. initnet registers the
 * method table and the constants.
 */
#include "PythonNetworkStreamModule.h"

#include <algorithm>
#include <cstddef>
#include <list>
#include <string>
#include <tuple>
#include <utility>

#include "AccountConnector.h"
#include "Main.h"
#include "NerimTrace.h"
#include "PythonGuild.h"
#include "PythonNetworkStream.h"
#include "PythonUtils.h"

// The server-information text and the preserved server commands, process-wide.
std::string gs_stServerInfo;
// Works as a queue: netPreserveServerCommand appends at the back and netGetPreservedServerCommand
// takes from the front. Neither needs a game connection, so commands stay here while the
// connection changes.
std::list<std::string> g_kList_strCommand;

namespace {

// The receive buffer a script may ask for is never smaller than this.
constexpr int kMinimumRecvBufferSize = 614400;
// The window ItemPos assumes when the script gives only a cell, and the one used by the destroy
// and open-chest calls, which accept no window.
constexpr BYTE kInventory = 1;
constexpr WORD kNoCell = 65535;
// This and the next value are the first argument of SendSafeBoxMoneyPacket. The method table picks
// one of them as the template argument of SafeboxMoney.
constexpr BYTE kSafeboxMoneySave = 0;
constexpr BYTE kSafeboxMoneyWithdraw = 1;

// Null while no game connection object exists. A non-null result does not mean the connection is
// online; netIsConnect asks for that separately.
CPythonNetworkStream* Net() {
  return CPythonNetworkStream::ms_singleton;
}

// One place for the answer to a call made without a connection object, so that OnNet and the
// methods that return a value report it alike.
PyObject* NoConnection() {
  return Py_BuildException("no game connection");
}

// Runs f on the game connection and answers None.
template <typename F>
PyObject* OnNet(F f) {
  // Callers read their arguments before coming here, so a bad argument is reported ahead of a
  // missing connection. f runs at once, inside this call, which is why the lambdas passed in may
  // capture local variables by reference.
  CPythonNetworkStream* net = Net();
  if (!net) return NoConnection();
  f(*net);
  return Py_BuildNone();
}

// Gives 0 for a null pointer or anything that is not a tuple, so the methods that choose their
// form by the argument count refuse such a call without touching its contents.
int ArgCount(PyObject* args) {
  return args && PyTuple_Check(args) ? static_cast<int>(PyTuple_GET_SIZE(args)) : 0;
}

bool Int(PyObject* args, int i, int* out) {
  return PyTuple_GetInteger(args, i, out);
}

bool Text(PyObject* args, int i, char** out) {
  return PyTuple_GetString(args, i, out);
}

// An item position from args[*i]: a window type (one byte) and a cell when withWindow, else the cell
// alone in the inventory. Moves *i past what it read.
bool ItemPos(PyObject* args, int* i, bool withWindow, SItemPos* pos) {
  // Stays in effect when withWindow is false, which makes the short form of a call mean an
  // inventory cell.
  BYTE window = kInventory;
  if (withWindow) {
    if (!PyTuple_GetByte(args, *i, &window)) return false;
    ++*i;
  }
  WORD cell = 0;
  if (!PyTuple_GetInteger(args, *i, &cell)) return false;
  // The index is moved on so that the caller can read what follows without knowing which form was
  // used. For (1, 5, 20) with a window, the position is window 1, cell 5, and i ends at 2, where
  // the 20 stands.
  ++*i;
  *pos = SItemPos(window, cell);
  return true;
}

// ---- requests whose script arguments map one to one onto the call ----

// One script argument for a parameter of type P: an integer cut to P.
template <typename P>
struct RequestArg {
  // The value is read as a full int and cut only in Get, so 300 for a BYTE parameter arrives as
  // 44. A parameter wider than int still receives no more than an int can hold; larger amounts
  // need a method of their own, as netSendExchangeElkAddPacket has.
  int value = 0;
  bool Read(PyObject* args, int i) { return Int(args, i, &value); }
  P Get() const { return static_cast<P>(value); }
};

// Text is passed on as the pointer that was read, without a copy. It is meant for use during the
// call; a method that keeps the text has to copy it, as netSetServerInfo does.
template <>
struct RequestArg<const char*> {
  char* value = nullptr;
  bool Read(PyObject* args, int i) { return Text(args, i, &value); }
  const char* Get() const { return value; }
};

// The object is handed over as it was read, and no reference is taken here. Keeping it alive
// beyond the call is up to the method that receives it.
template <>
struct RequestArg<PyObject*> {
  PyObject* value = nullptr;
  bool Read(PyObject* args, int i) { return PyTuple_GetObject(args, i, &value); }
  PyObject* Get() const { return value; }
};

// Reads the arguments in order (the first bad one raises), then makes the call on the game connection;
// what the call returns is dropped and the script gets None.
template <typename C, typename R, typename... P>
PyObject* CallRequest(R (C::*send)(P...), PyObject* args) {
  // The parameter types are deduced from the member pointer, so the tuple gets one reader per
  // parameter of the method. Changing a parameter in CPythonNetworkStream changes what the script
  // has to pass, with no edit here.
  std::tuple<RequestArg<P>...> values;
  const bool read = [&]<std::size_t... I>(std::index_sequence<I...>) {
    // The fold over && runs from left to right and stops at the first failure, so argument 0 goes
    // to the first parameter, argument 1 to the second, and nothing after a bad one is read. A
    // method without parameters gives true and ignores whatever the script passed.
    return (std::get<I>(values).Read(args, static_cast<int>(I)) && ...);
  }
  (std::index_sequence_for<P...>{});
  if (!read) return Py_BuildException();
  return OnNet([&](CPythonNetworkStream& net) {
    // Unpacks the readers into the parameter list. Each Get casts to its parameter type here,
    // after all the reads have succeeded, so the method is never called with only part of its
    // arguments.
    std::apply([&](const RequestArg<P>&... value) { (net.*send)(value.Get()...); }, values);
  });
}

// Turns a member pointer fixed at compile time into a plain function with the signature a
// PyMethodDef row needs. It fits non-const methods whose parameters are const char*, PyObject* or
// types an int can be cast to. Default arguments are not seen through a member pointer, so the
// script has to pass every parameter.
template <auto Send>
PyObject* Request(PyObject*, PyObject* args) {
  return CallRequest(Send, args);
}

// ---- the module's own stores ----

PyObject* netSetServerInfo(PyObject*, PyObject* args) {
  char* text = nullptr;
  if (!Text(args, 0, &text)) return Py_BuildException();
  // The assignment copies the text, so the stored value does not depend on the script's string
  // afterwards.
  gs_stServerInfo = text;
  return Py_BuildNone();
}

PyObject* netGetServerInfo(PyObject*, PyObject*) {
  return Py_BuildValue("s", gs_stServerInfo.c_str());
}

PyObject* netPreserveServerCommand(PyObject*, PyObject* args) {
  char* text = nullptr;
  if (!Text(args, 0, &text)) return Py_BuildException();
  // Stores a copy at the back of the queue. Duplicates are kept, and each one is handed out again
  // separately.
  g_kList_strCommand.emplace_back(text);
  return Py_BuildNone();
}

PyObject* netGetPreservedServerCommand(PyObject*, PyObject*) {
  // An empty text means that nothing is left, so a script can drain the queue by calling until it
  // gets one. A command stored as an empty text looks the same.
  if (g_kList_strCommand.empty()) return Py_BuildValue("s", "");
  // The text is moved out before pop_front destroys the list entry, and the local string keeps it
  // alive until Py_BuildValue has made a script string from it.
  const std::string command = std::move(g_kList_strCommand.front());
  g_kList_strCommand.pop_front();
  return Py_BuildValue("s", command.c_str());
}

PyObject* netIsTest(PyObject*, PyObject*) {
  return Py_BuildValue("i", __IS_TEST_SERVER_MODE__ ? 1 : 0);
}

// ---- services and values of the connection ----

PyObject* netGetBettingGuildWarValue(PyObject*, PyObject* args) {
  char* name = nullptr;
  if (!Text(args, 0, &name)) return Py_BuildException();
  if (!Net()) return NoConnection();
  return ZibarPy_BuildValue("i", static_cast<int>(Net()->EXPORT_GetBettingGuildWarValue(name)));
}

// The member pointer is typed as const and returning bool, so only questions that leave the
// connection unchanged can be used with it. The answer reaches the script as 1 or 0.
template <bool (CPythonNetworkStream::*Ask)(const char*) const>
PyObject* TextQuery(PyObject*, PyObject* args) {
  char* text = nullptr;
  if (!Text(args, 0, &text)) return Py_BuildException();
  if (!Net()) return NoConnection();
  return Py_BuildValue("i", (Net()->*Ask)(text) ? 1 : 0);
}

PyObject* netLoadInsultList(PyObject*, PyObject* args) {
  char* path = nullptr;
  if (!Text(args, 0, &path)) return Py_BuildException();
  if (!Net()) return NoConnection();
  // The script receives 1 or 0 and has to check it, since a failed load raises nothing.
  return Py_BuildValue("i", Net()->LoadInsultList(path) ? 1 : 0);
}

// Unlike Request, this passes the method's int result back to the script unchanged, so the caller
// can tell the outcomes apart by number.
template <int (CPythonNetworkStream::*Start)(const char*)>
PyObject* UploadRequest(PyObject*, PyObject* args) {
  char* path = nullptr;
  if (!Text(args, 0, &path)) return Py_BuildException();
  if (!Net()) return NoConnection();
  return Py_BuildValue("i", (Net()->*Start)(path));
}

template <DWORD (CPythonNetworkStream::*Get)() const>
PyObject* Value(PyObject*, PyObject*) {
  if (!Net()) return NoConnection();
  // The DWORD is returned as an int, so a value above 2147483647 shows up negative in the script:
  // 4294967295 becomes -1.
  return Py_BuildValue("i", static_cast<int>((Net()->*Get)()));
}

PyObject* netGetAccountCharacterSlotDataInteger(PyObject*, PyObject* args) {
  int slot = 0;
  int type = 0;
  if (!Int(args, 0, &slot) || !Int(args, 1, &type)) return Py_BuildException();
  if (!Net()) return NoConnection();
  // Slot and type are passed on as unsigned without a range check, so a negative number from the
  // script arrives as a very large one.
  return Py_BuildValue("i", static_cast<int>(Net()->GetAccountCharacterSlotDatau(
                                static_cast<unsigned>(slot), static_cast<unsigned>(type))));
}

PyObject* netGetAccountCharacterSlotDataString(PyObject*, PyObject* args) {
  int slot = 0;
  int type = 0;
  if (!Int(args, 0, &slot) || !Int(args, 1, &type)) return Py_BuildException();
  if (!Net()) return NoConnection();
  // Held in a local string so that the text is still there when Py_BuildValue turns it into a
  // script string.
  const std::string text =
      Net()->GetAccountCharacterSlotDataz(static_cast<unsigned>(slot), static_cast<unsigned>(type));
  return Py_BuildValue("s", text.c_str());
}

// The field music of the map being entered, as the loading phase's main-character packets set it.
PyObject* netGetFieldMusicFileName(PyObject*, PyObject*) {
  return Py_BuildValue("s", gs_fieldMusic_fileName.c_str());
}

// Like the file name, the volume is a process-wide value, so both can be read without a game
// connection.
PyObject* netGetFieldMusicVolume(PyObject*, PyObject*) {
  return Py_BuildValue("f", gs_fieldMusic_volume);
}

PyObject* netGetLoginID(PyObject*, PyObject*) {
  if (!Net()) return NoConnection();
  return Py_BuildValue("s", Net()->GetLoginID());
}

PyObject* netIsConnect(PyObject*, PyObject*) {
  if (!Net()) return NoConnection();
  // Two cases stay apart here: without a connection object the call ends in NoConnection, while an
  // object that is not online answers 0.
  return Py_BuildValue("i", Net()->IsOnline() ? 1 : 0);
}

// ---- connection and phase control ----

PyObject* netSetLoginInfo(PyObject*, PyObject* args) {
  char* id = nullptr;
  char* password = nullptr;
  if (!Text(args, 0, &id) || !Text(args, 1, &password)) return Py_BuildException();
  // The login connection and the game connection each get the credentials. The login connection
  // may be absent and is then skipped; when only the game connection is missing, the login
  // connection has already been given them by the time the error is reported.
  if (CAccountConnector* login = CAccountConnector::ms_singleton) login->SetLoginInfo(id, password);
  return OnNet([&](CPythonNetworkStream& net) { net.SetLoginInfo(id, password); });
}

PyObject* netSetAccountConnectorHandler(PyObject*, PyObject* args) {
  PyObject* handler = nullptr;
  if (!PyTuple_GetObject(args, 0, &handler)) return Py_BuildException();
  CAccountConnector* login = CAccountConnector::ms_singleton;
  // Here the login connection is required, unlike in netSetLoginInfo, because the handler has
  // nowhere else to go.
  if (!login) return Py_BuildException("no login connection");
  login->SetHandler(handler);
  return Py_BuildNone();
}

// Both sizes stop at the stream's limit (16 MiB); a buffer the heap has no room for leaves the one in
// place.
PyObject* netSetTCPRecvBufferSize(PyObject*, PyObject* args) {
  int size = 0;
  if (!Int(args, 0, &size)) return Py_BuildException();
  // Small, zero and negative requests are raised to the minimum: 1000 becomes 614400, while
  // 1000000 is passed on as it is.
  return OnNet(
      [&](CPythonNetworkStream& net) { net.SetRecvBufferSize(std::max(size, kMinimumRecvBufferSize)); });
}

PyObject* netConnectToAccountServer(PyObject*, PyObject* args) {
  char* host = nullptr;
  int port = 0;
  char* accountHost = nullptr;
  int accountPort = 0;
  // The arguments come as two pairs of host and port, the game server's pair being read from
  // positions 0 and 1 and the account server's from 2 and 3. All four are read before the login
  // connection is looked up.
  if (!Text(args, 0, &host) || !Int(args, 1, &port) || !Text(args, 2, &accountHost) ||
      !Int(args, 3, &accountPort)) {
    return Py_BuildException();
  }
  CAccountConnector* login = CAccountConnector::ms_singleton;
  if (!login) return Py_BuildException("no login connection");
  login->Connect(host, port, accountHost, accountPort);
  return Py_BuildNone();
}

PyObject* netDisconnect(PyObject*, PyObject*) {
  // The phase is set to offline first and the connection is closed after that. The similar script
  // call SetOfflinePhase does only the first of the two steps.
  return OnNet([](CPythonNetworkStream& net) {
    net.SetOffLinePhase();
    net.Disconnect();
  });
}

PyObject* netSetPacketSequenceMode(PyObject*, PyObject*) {
  // Only switches the mode on and reads no argument. The login connection is set first if there is
  // one, so it changes even when the game connection is missing.
  if (CAccountConnector* login = CAccountConnector::ms_singleton) login->SetPacketSequenceMode(true);
  return OnNet([](CPythonNetworkStream& net) { net.SetPacketSequenceMode(true); });
}

PyObject* netSetEmpireLanguageMode(PyObject*, PyObject* args) {
  int mode = 0;
  if (!Int(args, 0, &mode)) return Py_BuildException();
  // A process-wide value, so it can be set before any connection exists. The number is stored as
  // the script gave it.
  gs_bEmpireLanuageEnable = mode;
  return Py_BuildNone();
}

// ---- login and character choice ----

PyObject* netSendCreateCharacterPacket(PyObject*, PyObject* args) {
  int slot = 0;
  char* name = nullptr;
  // Arguments 2 to 7 of the script call, each cut to a byte when sent. With the slot and the name
  // in front, the script has to pass eight arguments.
  int values[6] = {};
  if (!Int(args, 0, &slot) || !Text(args, 1, &name)) return Py_BuildException();
  for (int i = 0; i < 6; ++i)
    if (!Int(args, 2 + i, &values[i])) return Py_BuildException();
  return OnNet([&](CPythonNetworkStream& net) {
    net.SendCreateCharacterPacket(static_cast<BYTE>(slot), name, static_cast<BYTE>(values[0]),
                                  static_cast<BYTE>(values[1]), static_cast<BYTE>(values[2]),
                                  static_cast<BYTE>(values[3]), static_cast<BYTE>(values[4]),
                                  static_cast<BYTE>(values[5]));
  });
}

// ---- items ----

PyObject* netSendItemUsePacket(PyObject*, PyObject* args) {
  const int n = ArgCount(args);
  // One argument is a cell in the inventory, two are a window and a cell. Any other count is
  // refused instead of guessing which form was meant.
  if (n != 1 && n != 2) return Py_BuildException();
  int i = 0;
  SItemPos pos;
  if (!ItemPos(args, &i, n == 2, &pos)) return Py_BuildException();
  return OnNet([&](CPythonNetworkStream& net) { net.SendItemUsePacket(pos); });
}

PyObject* netSendItemUseToItemPacket(PyObject*, PyObject* args) {
  const int n = ArgCount(args);
  // Both positions take the same form: (5, 9) means two inventory cells, and (1, 5, 1, 9) names
  // the window of each. Three arguments are refused, because it would be unclear which position
  // the window belongs to.
  if (n != 2 && n != 4) return Py_BuildException();
  int i = 0;
  SItemPos source;
  SItemPos target;
  // The shared index carries over from the first position to the second, so the source has to be
  // read before the target.
  if (!ItemPos(args, &i, n == 4, &source) || !ItemPos(args, &i, n == 4, &target)) return Py_BuildException();
  return OnNet([&](CPythonNetworkStream& net) { net.SendItemUseToItemPacket(source, target); });
}

PyObject* netSendItemDropPacket(PyObject*, PyObject* args) {
  const int n = ArgCount(args);
  if (n != 1 && n != 2) return Py_BuildException();
  int i = 0;
  SItemPos pos;
  if (!ItemPos(args, &i, n == 2, &pos)) return Py_BuildException();
  // The second argument is the money amount, which is 0 when an item is dropped;
  // netSendElkDropPacket uses the same packet the other way round.
  return OnNet([&](CPythonNetworkStream& net) { net.SendItemDropPacket(pos, 0); });
}

PyObject* netSendItemDropPacketNew(PyObject*, PyObject* args) {
  const int n = ArgCount(args);
  if (n != 2 && n != 3) return Py_BuildException();
  int i = 0;
  SItemPos pos;
  int count = 0;
  // With the count at the end, the two forms are (cell, count) and (window, cell, count). i points
  // at the count in both after ItemPos has succeeded.
  if (!ItemPos(args, &i, n == 3, &pos) || !Int(args, i, &count)) return Py_BuildException();
  return OnNet(
      [&](CPythonNetworkStream& net) { net.SendItemDropPacketNew(pos, 0, static_cast<DWORD>(count)); });
}

PyObject* netSendItemDestroyPacket(PyObject*, PyObject* args) {
  WORD cell = 0;
  if (!PyTuple_GetInteger(args, 0, &cell)) return Py_BuildException();
  return OnNet([&](CPythonNetworkStream& net) { net.SendItemDestroyPacket(SItemPos(kInventory, cell)); });
}

// The money drop carries a 32-bit amount: a larger one (or a negative one) is refused rather than
// cut to something else.
PyObject* netSendElkDropPacket(PyObject*, PyObject* args) {
  long long amount = 0;
  if (!PyTuple_GetLongLong(args, 0, &amount)) return Py_BuildException();
  // Without this check a DWORD would wrap: 5000000000 would be sent as 705032704. The limit
  // itself, 4294967295, is still accepted.
  if (amount < 0 || amount > 0xFFFFFFFFLL) return Py_BuildException();
  return OnNet(
      [&](CPythonNetworkStream& net) { net.SendItemDropPacket(SItemPos(0, 0), static_cast<DWORD>(amount)); });
}

PyObject* netSendGoldDropPacketNew(PyObject*, PyObject* args) {
  int amount = 0;
  if (!Int(args, 0, &amount)) return Py_BuildException();
  return OnNet([&](CPythonNetworkStream& net) {
    // Mirrors netSendItemDropPacketNew: the position is empty, the amount takes the second place
    // and the item count is 0.
    net.SendItemDropPacketNew(SItemPos(0, 0), static_cast<DWORD>(amount), 0);
  });
}

PyObject* netSendItemMovePacket(PyObject*, PyObject* args) {
  const int n = ArgCount(args);
  // Three arguments are (source cell, target cell, count), five add a window in front of each
  // cell. The count is cut to a byte, so 256 would be sent as 0.
  if (n != 3 && n != 5) return Py_BuildException();
  int i = 0;
  SItemPos source;
  SItemPos target;
  int count = 0;
  if (!ItemPos(args, &i, n == 5, &source) || !ItemPos(args, &i, n == 5, &target) || !Int(args, i, &count))
    return Py_BuildException();
  return OnNet(
      [&](CPythonNetworkStream& net) { net.SendItemMovePacket(source, target, static_cast<BYTE>(count)); });
}

PyObject* netSendGiveItemPacket(PyObject*, PyObject* args) {
  const int n = ArgCount(args);
  if (n != 3 && n != 4) return Py_BuildException();
  int vid = 0;
  if (!Int(args, 0, &vid)) return Py_BuildException();
  // The position starts after the VID, so the index begins at 1 and the forms are (vid, cell,
  // count) and (vid, window, cell, count).
  int i = 1;
  SItemPos pos;
  int count = 0;
  if (!ItemPos(args, &i, n == 4, &pos) || !Int(args, i, &count)) return Py_BuildException();
  return OnNet(
      [&](CPythonNetworkStream& net) { net.SendGiveItemPacket(static_cast<DWORD>(vid), pos, count); });
}

PyObject* netSendOpenChestPacket(PyObject*, PyObject* args) {
  WORD cell = 0;
  int count = 0;
  if (!PyTuple_GetInteger(args, 0, &cell) || !Int(args, 1, &count)) return Py_BuildException();
  return OnNet([&](CPythonNetworkStream& net) {
    // The count is cut to 16 bits here, so 65536 would become 0; the cell is taken as an inventory
    // cell.
    net.SendOpenChestPacket(SItemPos(kInventory, cell), static_cast<WORD>(count));
  });
}

// ---- shops, safebox and mall ----

template <BYTE kState>
PyObject* SafeboxMoney(PyObject*, PyObject* args) {
  int amount = 0;
  if (!Int(args, 0, &amount)) return Py_BuildException();
  return OnNet(
      [&](CPythonNetworkStream& net) { net.SendSafeBoxMoneyPacket(kState, static_cast<DWORD>(amount)); });
}

PyObject* netSendSafeboxCheckinPacket(PyObject*, PyObject* args) {
  const int n = ArgCount(args);
  if (n != 2 && n != 3) return Py_BuildException();
  int i = 0;
  SItemPos pos;
  int slot = 0;
  // The item's position comes first and the safebox slot last, the reverse of the checkout calls.
  // The slot is cut to a byte.
  if (!ItemPos(args, &i, n == 3, &pos) || !Int(args, i, &slot)) return Py_BuildException();
  return OnNet(
      [&](CPythonNetworkStream& net) { net.SendSafeBoxCheckinPacket(pos, static_cast<BYTE>(slot)); });
}

PyObject* netSendSafeboxCheckoutPacket(PyObject*, PyObject* args) {
  const int n = ArgCount(args);
  if (n != 2 && n != 3) return Py_BuildException();
  int slot = 0;
  // The slot is argument 0 here, so the position starts at 1: (slot, cell) or (slot, window,
  // cell).
  int i = 1;
  SItemPos pos;
  if (!Int(args, 0, &slot) || !ItemPos(args, &i, n == 3, &pos)) return Py_BuildException();
  return OnNet(
      [&](CPythonNetworkStream& net) { net.SendSafeBoxCheckoutPacket(static_cast<BYTE>(slot), pos); });
}

PyObject* netSendMallCheckoutPacket(PyObject*, PyObject* args) {
  const int n = ArgCount(args);
  if (n != 2 && n != 3) return Py_BuildException();
  int slot = 0;
  int i = 1;
  SItemPos pos;
  // Takes the same argument forms as netSendSafeboxCheckoutPacket and differs only in the packet
  // that is sent.
  if (!Int(args, 0, &slot) || !ItemPos(args, &i, n == 3, &pos)) return Py_BuildException();
  return OnNet([&](CPythonNetworkStream& net) { net.SendMallCheckoutPacket(static_cast<BYTE>(slot), pos); });
}

// ---- chat ----

PyObject* netSendChatPacket(PyObject*, PyObject* args) {
  char* text = nullptr;
  if (!Text(args, 0, &text)) return Py_BuildException();
  // The type is optional, and 0 when it is not a number.
  int type = 0;
  // The count is tested first so that a missing argument is never read. Setting type back to 0
  // makes the result independent of what a failed read left in it.
  if (ArgCount(args) > 1 && !Int(args, 1, &type)) type = 0;
  return OnNet([&](CPythonNetworkStream& net) { net.SendChatPacket(text, static_cast<BYTE>(type)); });
}

// ---- party and guild ----

// The main character's party id, from the player's party: nothing is sent when it has none.
PyObject* netSendPartyExitPacket(PyObject*, PyObject*) {
  return OnNet([](CPythonNetworkStream& net) {
    IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
    // Has no value until PartyMemberVIDToPID returns true, so it is used only behind that test.
    // The main character is looked up like any other member, by its VID.
    DWORD pid;
    if (player && player->PartyMemberVIDToPID(player->GetMainCharacterIndex(), &pid)) net.SendPartyRemovePacket(pid);
  });
}

// A VID becomes a party id through the player's party; a VID of no member sends nothing.
PyObject* netSendPartyRemovePacketVID(PyObject*, PyObject* args) {
  int vid = 0;
  if (!Int(args, 0, &vid)) return Py_BuildException();
  return OnNet([&](CPythonNetworkStream& net) {
    IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
    DWORD pid;
    // The packet names a member by party id, not by VID, so the lookup has to succeed before
    // anything is sent. A script that already holds the party id uses SendPartyRemovePacketPID
    // instead.
    if (player && player->PartyMemberVIDToPID(static_cast<DWORD>(vid), &pid)) net.SendPartyRemovePacket(pid);
  });
}

// A member is found by name in the guild model; the removal names its id.
PyObject* netSendGuildRemoveMemberPacket(PyObject*, PyObject* args) {
  char* name = nullptr;
  if (!Text(args, 0, &name)) return Py_BuildException();
  CPythonGuild* guild = CPythonGuild::ms_singleton;
  CPythonGuild::SGuildMemberData* member = nullptr;
  // The name is looked up before the connection is checked, so an unknown member is logged and
  // answered with None whether or not there is a connection.
  if (!guild || !guild->GetMemberDataPtrByName(name, &member)) {
    Tracef("netSendGuildRemoveMemberPacket(szKey=%s) - Can't Find Guild Member\n", name);
    return Py_BuildNone();
  }
  // The id is copied out first, so the lambda does not need the pointer into the guild model any
  // more.
  const DWORD pid = member->dwPID;
  return OnNet([&](CPythonNetworkStream& net) { net.SendGuildRemoveMemberPacket(pid); });
}

// ---- trade, quests and features ----

PyObject* netSendExchangeItemAddPacket(PyObject*, PyObject* args) {
  int i = 0;
  SItemPos pos;
  int slot = 0;
  // The window is always required here, so the script passes (window, cell, slot) and there is no
  // short form for the inventory.
  if (!ItemPos(args, &i, true, &pos) || !Int(args, i, &slot)) return Py_BuildException();
  return OnNet(
      [&](CPythonNetworkStream& net) { net.SendExchangeItemAddPacket(pos, static_cast<BYTE>(slot)); });
}

PyObject* netSendExchangeElkAddPacket(PyObject*, PyObject* args) {
  // Read as a 64-bit number, since Request would limit the amount to the range of an int.
  long long amount = 0;
  if (!PyTuple_GetLongLong(args, 0, &amount)) return Py_BuildException();
  return OnNet(
      [&](CPythonNetworkStream& net) { net.SendExchangeElkAddPacket(static_cast<int64_t>(amount)); });
}

PyObject* netSendChestDropInfo(PyObject*, PyObject* args) {
  int cell = 0;
  if (!Int(args, 0, &cell)) return Py_BadArgument();
  return OnNet([&](CPythonNetworkStream& net) { net.SendChestDropInfo(static_cast<WORD>(cell)); });
}

PyObject* netSendCaptcha(PyObject*, PyObject* args) {
  int answer = 0;
  if (!Int(args, 0, &answer)) return Py_BuildException();
  // Answers that do not have three digits are dropped without an error: 99 and 1000 send nothing,
  // 100 and 999 are sent. This comes before the connection is checked. The range also makes the
  // cast to int16_t lossless.
  if (answer < 100 || answer > 999) return Py_BuildNone();
  return OnNet([&](CPythonNetworkStream& net) { net.SendCaptchaPacket(static_cast<int16_t>(answer)); });
}

PyObject* netSendLootingSettings(PyObject*, PyObject* args) {
  PyObject* settings = nullptr;
  if (!PyTuple_GetObject(args, 0, &settings)) return Py_BuildException();
  CPythonNetworkStream* net = Net();
  if (!net) return NoConnection();
  uint8_t block[LOOT_FILTER_SETTINGS_SIZE];
  // The whole block is filled before anything else happens, so settings that cannot be read answer
  // False with the filtered items left alone and nothing sent.
  if (!NetReadLootSettings(settings, block)) return PyBool_FromLong(0);
  // Forgets the earlier filter results on the ground items before the new settings go out. The
  // answer of the method is then that of the send.
  if (IAbstractGroundItems* items = IAbstractGroundItems::ms_singleton) items->ClearLootFilteredItems();
  return PyBool_FromLong(net->SendLootFilterPacket(block) ? 1 : 0);
}

// ---- calls that do nothing ----

PyObject* netNothing(PyObject*, PyObject*) {
  // Keeps the name SendMobileMessagePacket callable for scripts; arguments are neither read nor
  // checked.
  return Py_BuildNone();
}

PyObject* netReadIntThenNothing(PyObject*, PyObject* args) {
  int value = 0;
  // The argument is still checked, so a script that passes a wrong type to
  // SendRequestRefineInfoPacket gets the usual error although the value is not used.
  if (!Int(args, 0, &value)) return Py_BuildException();
  return Py_BuildNone();
}

PyObject* netReadTextThenNothing(PyObject*, PyObject* args) {
  char* text = nullptr;
  // Used for RegisterErrorLog: a text is required, but it is neither stored nor written anywhere.
  if (!Text(args, 0, &text)) return Py_BuildException();
  return Py_BuildNone();
}

using N = CPythonNetworkStream;

// Script names on the left need not match the method on the right: DirectEnter calls
// ConnectGameServer and ConnectTCP calls ConnectLoginServer, while SendPartyRemovePacket and
// SendPartyRemovePacketPID share one method. Scripts depend on the left column, so renaming a
// method must not change it. The interpreter refers to the rows for as long as the functions
// exist, hence the static storage, and stops at the row without a name.
PyMethodDef s_netMethods[] = {
    {"GetBettingGuildWarValue", netGetBettingGuildWarValue, METH_VARARGS, nullptr},
    {"EnableChatInsultFilter", Request<&N::EnableChatInsultFilter>, METH_VARARGS, nullptr},
    {"SetServerInfo", netSetServerInfo, METH_VARARGS, nullptr},
    {"GetServerInfo", netGetServerInfo, METH_VARARGS, nullptr},
    {"PreserveServerCommand", netPreserveServerCommand, METH_VARARGS, nullptr},
    {"GetPreservedServerCommand", netGetPreservedServerCommand, METH_VARARGS, nullptr},
    {"StartGame", Request<&N::StartGame>, METH_VARARGS, nullptr},
    {"Warp", Request<&N::Warp>, METH_VARARGS, nullptr},
    {"IsTest", netIsTest, METH_VARARGS, nullptr},
    {"SetMarkServer", Request<&N::SetMarkServer>, METH_VARARGS, nullptr},
    {"IsChatInsultIn", TextQuery<&N::IsChatInsultIn>, METH_VARARGS, nullptr},
    {"IsInsultIn", TextQuery<&N::IsInsultIn>, METH_VARARGS, nullptr},
    {"LoadInsultList", netLoadInsultList, METH_VARARGS, nullptr},
    {"UploadMark", UploadRequest<&N::UploadMark>, METH_VARARGS, nullptr},
    {"UploadSymbol", UploadRequest<&N::UploadSymbol>, METH_VARARGS, nullptr},
    {"GetGuildID", Value<&N::GetGuildID>, METH_VARARGS, nullptr},
    {"GetEmpireID", Value<&N::GetEmpireID>, METH_VARARGS, nullptr},
    {"GetMainActorVID", Value<&N::GetMainActorVID>, METH_VARARGS, nullptr},
    {"GetMainActorRace", Value<&N::GetMainActorRace>, METH_VARARGS, nullptr},
    {"GetMainActorEmpire", Value<&N::GetMainActorEmpire>, METH_VARARGS, nullptr},
    {"GetMainActorSkillGroup", Value<&N::GetMainActorSkillGroup>, METH_VARARGS, nullptr},
    {"GetAccountCharacterSlotDataInteger", netGetAccountCharacterSlotDataInteger, METH_VARARGS, nullptr},
    {"GetAccountCharacterSlotDataString", netGetAccountCharacterSlotDataString, METH_VARARGS, nullptr},
    {"GetFieldMusicFileName", netGetFieldMusicFileName, METH_VARARGS, nullptr},
    {"GetFieldMusicVolume", netGetFieldMusicVolume, METH_VARARGS, nullptr},
    {"ToggleGameDebugInfo", Request<&N::ToggleGameDebugInfo>, METH_VARARGS, nullptr},
    {"SendTargetInfoLoad", Request<&N::SendTargetInfoLoadPacket>, METH_VARARGS, nullptr},
    {"SetLoginInfo", netSetLoginInfo, METH_VARARGS, nullptr},
    {"SetPhaseWindow", Request<&N::SetPhaseWindow>, METH_VARARGS, nullptr},
    {"ClearPhaseWindow", Request<&N::ClearPhaseWindow>, METH_VARARGS, nullptr},
    {"SetServerCommandParserWindow", Request<&N::SetServerCommandParserWindow>, METH_VARARGS, nullptr},
    {"SetAccountConnectorHandler", netSetAccountConnectorHandler, METH_VARARGS, nullptr},
    {"SetHandler", Request<&N::SetHandler>, METH_VARARGS, nullptr},
    {"SetTCPRecvBufferSize", netSetTCPRecvBufferSize, METH_VARARGS, nullptr},
    {"SetTCPSendBufferSize", Request<&N::SetSendBufferSize>, METH_VARARGS, nullptr},
    {"DirectEnter", Request<&N::ConnectGameServer>, METH_VARARGS, nullptr},
    {"LogOutGame", Request<&N::LogOutGame>, METH_VARARGS, nullptr},
    {"ExitGame", Request<&N::ExitGame>, METH_VARARGS, nullptr},
    {"ExitApplication", Request<&N::ExitApplication>, METH_VARARGS, nullptr},
    {"ConnectTCP", Request<&N::ConnectLoginServer>, METH_VARARGS, nullptr},
    {"ConnectToAccountServer", netConnectToAccountServer, METH_VARARGS, nullptr},
    {"SendLoginPacket", Request<&N::SendLoginPacket>, METH_VARARGS, nullptr},
    {"SendSelectEmpirePacket", Request<&N::SendSelectEmpirePacket>, METH_VARARGS, nullptr},
    {"SendSelectCharacterPacket", Request<&N::SendSelectCharacterPacket>, METH_VARARGS, nullptr},
    {"SendChangeNamePacket", Request<&N::SendChangeNamePacket>, METH_VARARGS, nullptr},
    {"SendCreateCharacterPacket", netSendCreateCharacterPacket, METH_VARARGS, nullptr},
    {"SendDestroyCharacterPacket", Request<&N::SendDestroyCharacterPacket>, METH_VARARGS, nullptr},
    {"SendEnterGamePacket", Request<&N::SendEnterGame>, METH_VARARGS, nullptr},
    {"SendItemUsePacket", netSendItemUsePacket, METH_VARARGS, nullptr},
    {"SendItemUseToItemPacket", netSendItemUseToItemPacket, METH_VARARGS, nullptr},
    {"SendItemDropPacket", netSendItemDropPacket, METH_VARARGS, nullptr},
    {"SendItemDropPacketNew", netSendItemDropPacketNew, METH_VARARGS, nullptr},
    {"SendItemDestroyPacket", netSendItemDestroyPacket, METH_VARARGS, nullptr},
    {"SendElkDropPacket", netSendElkDropPacket, METH_VARARGS, nullptr},
    {"SendGoldDropPacketNew", netSendGoldDropPacketNew, METH_VARARGS, nullptr},
    {"SendItemMovePacket", netSendItemMovePacket, METH_VARARGS, nullptr},
    {"SendItemPickUpPacket", Request<&N::SendItemPickUpPacket>, METH_VARARGS, nullptr},
    {"SendGiveItemPacket", netSendGiveItemPacket, METH_VARARGS, nullptr},
    {"SoulRoulettePacket", Request<&N::SoulRoulette>, METH_VARARGS, nullptr},
    {"SetOfflinePhase", Request<&N::SetOffLinePhase>, METH_VARARGS, nullptr},
    {"Disconnect", netDisconnect, METH_VARARGS, nullptr},
    {"IsConnect", netIsConnect, METH_VARARGS, nullptr},
    {"SendChatPacket", netSendChatPacket, METH_VARARGS, nullptr},
    {"SendEmoticon", Request<&N::SendEmoticon>, METH_VARARGS, nullptr},
    {"SendWhisperPacket", Request<&N::SendWhisperPacket>, METH_VARARGS, nullptr},
    {"SendMobileMessagePacket", netNothing, METH_VARARGS, nullptr},
    {"SendCharacterPositionPacket", Request<&N::SendCharacterPositionPacket>, METH_VARARGS, nullptr},
    {"SendShopEndPacket", Request<&N::SendShopEndPacket>, METH_VARARGS, nullptr},
    {"SendShopBuyPacket", Request<&N::SendShopBuyPacket>, METH_VARARGS, nullptr},
    {"SendShopSellPacket", Request<&N::SendShopSellPacket>, METH_VARARGS, nullptr},
    {"SendShopSellPacketNew", Request<&N::SendShopSellPacketNew>, METH_VARARGS, nullptr},
    {"SendExchangeStartPacket", Request<&N::SendExchangeStartPacket>, METH_VARARGS, nullptr},
    {"SendExchangeItemAddPacket", netSendExchangeItemAddPacket, METH_VARARGS, nullptr},
    {"SendExchangeItemDelPacket", Request<&N::SendExchangeItemDelPacket>, METH_VARARGS, nullptr},
    {"SendExchangeElkAddPacket", netSendExchangeElkAddPacket, METH_VARARGS, nullptr},
    {"SendExchangeAcceptPacket", Request<&N::SendExchangeAcceptPacket>, METH_VARARGS, nullptr},
    {"SendExchangeExitPacket", Request<&N::SendExchangeExitPacket>, METH_VARARGS, nullptr},
    {"SendOnClickPacket", Request<&N::SendOnClickPacket>, METH_VARARGS, nullptr},
    {"RegisterEmoticonString", Request<&N::RegisterEmoticonString>, METH_VARARGS, nullptr},
    {"SendMessengerAddByVIDPacket", Request<&N::SendMessengerAddByVIDPacket>, METH_VARARGS, nullptr},
    {"SendMessengerAddByNamePacket", Request<&N::SendMessengerAddByNamePacket>, METH_VARARGS, nullptr},
    {"SendMessengerRemovePacket", Request<&N::SendMessengerRemovePacket>, METH_VARARGS, nullptr},
    {"SendPartyInvitePacket", Request<&N::SendPartyInvitePacket>, METH_VARARGS, nullptr},
    {"SendPartyInviteAnswerPacket", Request<&N::SendPartyInviteAnswerPacket>, METH_VARARGS, nullptr},
    {"SendPartyExitPacket", netSendPartyExitPacket, METH_VARARGS, nullptr},
    {"SendPartyRemovePacket", Request<&N::SendPartyRemovePacket>, METH_VARARGS, nullptr},
    {"SendPartyRemovePacketPID", Request<&N::SendPartyRemovePacket>, METH_VARARGS, nullptr},
    {"SendPartyRemovePacketVID", netSendPartyRemovePacketVID, METH_VARARGS, nullptr},
    {"SendPartySetStatePacket", Request<&N::SendPartySetStatePacket>, METH_VARARGS, nullptr},
    {"SendPartyUseSkillPacket", Request<&N::SendPartyUseSkillPacket>, METH_VARARGS, nullptr},
    {"SendPartyParameterPacket", Request<&N::SendPartyParameterPacket>, METH_VARARGS, nullptr},
    {"SendSafeboxSaveMoneyPacket", SafeboxMoney<kSafeboxMoneySave>, METH_VARARGS, nullptr},
    {"SendSafeboxWithdrawMoneyPacket", SafeboxMoney<kSafeboxMoneyWithdraw>, METH_VARARGS, nullptr},
    {"SendSafeboxCheckinPacket", netSendSafeboxCheckinPacket, METH_VARARGS, nullptr},
    {"SendSafeboxCheckoutPacket", netSendSafeboxCheckoutPacket, METH_VARARGS, nullptr},
    {"SendSafeboxItemMovePacket", Request<&N::SendSafeBoxItemMovePacket>, METH_VARARGS, nullptr},
    {"SendMallCheckoutPacket", netSendMallCheckoutPacket, METH_VARARGS, nullptr},
    {"SendAnswerMakeGuildPacket", Request<&N::SendAnswerMakeGuildPacket>, METH_VARARGS, nullptr},
    {"SendQuestInputStringPacket", Request<&N::SendQuestInputStringPacket>, METH_VARARGS, nullptr},
    {"SendQuestConfirmPacket", Request<&N::SendQuestConfirmPacket>, METH_VARARGS, nullptr},
    {"SendQuestCancelPacket", Request<&N::SendQuestCancelPacket>, METH_VARARGS, nullptr},
    {"SendGuildAddMemberPacket", Request<&N::SendGuildAddMemberPacket>, METH_VARARGS, nullptr},
    {"SendGuildRemoveMemberPacket", netSendGuildRemoveMemberPacket, METH_VARARGS, nullptr},
    {"SendGuildChangeGradeNamePacket", Request<&N::SendGuildChangeGradeNamePacket>, METH_VARARGS, nullptr},
    {"SendGuildChangeGradeAuthorityPacket", Request<&N::SendGuildChangeGradeAuthorityPacket>, METH_VARARGS,
     nullptr},
    {"SendGuildOfferPacket", Request<&N::SendGuildOfferPacket>, METH_VARARGS, nullptr},
    {"SendGuildPostCommentPacket", Request<&N::SendGuildPostCommentPacket>, METH_VARARGS, nullptr},
    {"SendGuildDeleteCommentPacket", Request<&N::SendGuildDeleteCommentPacket>, METH_VARARGS, nullptr},
    {"SendGuildRefreshCommentsPacket", Request<&N::SendGuildRefreshCommentsPacket>, METH_VARARGS, nullptr},
    {"SendGuildChangeMemberGradePacket", Request<&N::SendGuildChangeMemberGradePacket>, METH_VARARGS,
     nullptr},
    {"SendGuildUseSkillPacket", Request<&N::SendGuildUseSkillPacket>, METH_VARARGS, nullptr},
    {"SendGuildChangeMemberGeneralPacket", Request<&N::SendGuildChangeMemberGeneralPacket>, METH_VARARGS,
     nullptr},
    {"SendGuildInviteAnswerPacket", Request<&N::SendGuildInviteAnswerPacket>, METH_VARARGS, nullptr},
    {"SendGuildChargeGSPPacket", Request<&N::SendGuildChargeGSPPacket>, METH_VARARGS, nullptr},
    {"SendGuildDepositMoneyPacket", Request<&N::SendGuildDepositMoneyPacket>, METH_VARARGS, nullptr},
    {"SendGuildWithdrawMoneyPacket", Request<&N::SendGuildWithdrawMoneyPacket>, METH_VARARGS, nullptr},
    {"SendRequestRefineInfoPacket", netReadIntThenNothing, METH_VARARGS, nullptr},
    {"SendRefinePacket", Request<&N::SendRefinePacket>, METH_VARARGS, nullptr},
    {"SendSelectItemPacket", Request<&N::SendSelectItemPacket>, METH_VARARGS, nullptr},
    {"SendItemCombinationPacket", Request<&N::SendItemCombinationPacket>, METH_VARARGS, nullptr},
    {"SendItemCombinationPacketCancel", Request<&N::SendItemCombinationPacketCancel>, METH_VARARGS, nullptr},
    {"SetPacketSequenceMode", netSetPacketSequenceMode, METH_VARARGS, nullptr},
    {"SetEmpireLanguageMode", netSetEmpireLanguageMode, METH_VARARGS, nullptr},
    {"SetSkillGroupFake", Request<&N::__TEST_SetSkillGroupFake>, METH_VARARGS, nullptr},
    {"RegisterErrorLog", netReadTextThenNothing, METH_VARARGS, nullptr},
    {"SendExchangeChequeAddPacket", Request<&N::SendExchangeChequeAddPacket>, METH_VARARGS, nullptr},
    {"SendLootingSettings", netSendLootingSettings, METH_VARARGS, nullptr},
    {"GetLoginID", netGetLoginID, METH_VARARGS, nullptr},
    {"SendOpenChestPacket", netSendOpenChestPacket, METH_VARARGS, nullptr},
    {"SendChestDropInfo", netSendChestDropInfo, METH_VARARGS, nullptr},
    {"SendCaptcha", netSendCaptcha, METH_VARARGS, nullptr},
    {"SendBuffNPCCreate", Request<&N::SendBuffNPCCreate>, METH_VARARGS, nullptr},
    {"SendBuffNPCAction", Request<&N::SendBuffNPCAction>, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// ---- loot settings ----

struct SLootCategory {
  const char* name;
  // The position of the category's on/off byte in the block. The level bytes follow it when levels
  // is set, and the selection bytes come last.
  int offset;
  bool levels;     // "refine_min", "refine_max", "wearing_level_min", "wearing_level_max" follow "onoff"
  int selections;  // the length "select_data" must have
};

// The offsets leave no gaps. A category takes 1 byte, plus 4 with levels, plus its selections:
// weapon takes 1 + 4 + 5 = 10, so armor starts at 10, and common takes 1 + 4 + 10 = 15, so costume
// starts at 45. The last one, event, is a single byte at 91, which makes 92 bytes in use. Changing
// a row's size moves all rows after it.
constexpr SLootCategory kLootCategories[] = {
    {"weapon", 0, true, 5},        {"armor", 10, true, 5},      {"head", 20, true, 5},
    {"common", 30, true, 10},      {"costume", 45, false, 6},   {"ds", 52, false, 2},
    {"unique", 55, false, 2},      {"refine", 58, false, 3},    {"potion", 62, false, 3},
    {"fish_mining", 66, false, 3}, {"mount_pet", 70, false, 4}, {"skill_book", 75, false, 6},
    {"etc", 82, false, 8},         {"event", 91, false, 0},
};
// The order of the keys is the order of the four bytes in the block, so it must not be rearranged.
constexpr const char* kLootLevelKeys[] = {"refine_min", "refine_max", "wearing_level_min",
                                          "wearing_level_max"};

// An integer value of the settings, as the argument readers take one; false (no error pending)
// when it does not convert.
bool LootInteger(PyObject* value, long long* out) {
  const long long number = PyLong_AsLongLong(value);
  // -1 is both a valid number and the error value of PyLong_AsLongLong; only a pending error tells
  // them apart. It is cleared because the callers report failure by returning false, and an error
  // left pending would surface in some later, unrelated call.
  if (number == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return false;
  }
  *out = number;
  return true;
}

// The value of key in dictionary, held (null when absent, no error pending). A value's conversion
// runs script code that may change the dictionary or drop it from the settings while it is read,
// so nothing read from it is borrowed.
CScriptObjectRef LootValue(PyObject* dictionary, const char* key) {
  // PyDict_GetItemString returns a borrowed reference, which lasts only as long as the dictionary
  // keeps the entry. The returned CScriptObjectRef holds the value on its own, and an absent key
  // gives an empty one that tests as false.
  PyObject* value = PyDict_GetItemString(dictionary, key);
  if (!value && PyErr_Occurred()) PyErr_Clear();
  return CScriptObjectRef(value);
}

// Writes one category into its part of the block. Absent keys leave their bytes at the 0 that
// NetReadLootSettings put there, while a value that does not convert, or a selection list of the
// wrong length, makes the whole read fail.
bool ReadLootCategory(PyObject* category, const SLootCategory& layout, uint8_t* block) {
  int at = layout.offset;
  if (const CScriptObjectRef onoff = LootValue(category, "onoff")) {
    long long value = 0;
    if (!LootInteger(onoff.Get(), &value)) return false;
    // Any number other than 0 counts as on, so the block holds exactly 0 or 1 here.
    block[at] = value != 0 ? 1 : 0;
  }
  // Moves on even when onoff is absent, because positions in the block are fixed and do not depend
  // on which keys the script supplied.
  ++at;
  if (layout.levels) {
    for (const char* key : kLootLevelKeys) {
      if (const CScriptObjectRef level = LootValue(category, key)) {
        long long value = 0;
        if (!LootInteger(level.Get(), &value)) return false;
        // Keeps the low 8 bits without a range check, so a level of 300 would be stored as 44.
        block[at] = static_cast<uint8_t>(value);
      }
      // Skips the byte of an absent level as well; otherwise a later level would land in the wrong
      // place.
      ++at;
    }
  }
  // event has no selections and is finished after its on/off byte. For the others, at now points
  // at the first selection byte.
  if (layout.selections == 0) return true;
  const CScriptObjectRef list = LootValue(category, "select_data");
  if (!list) return true;
  // The elements as they are now: an element's conversion may empty or replace the list.
  const CScriptObjectRef selections = SnapshotSequence(list.Get());
  // Null when no snapshot could be made of the value, and then the settings are refused.
  if (!selections) return false;
  // The exact length is required: a shorter list would be read past its end by the loop below, and
  // a longer one would not match the bytes reserved for the category.
  if (PyTuple_GET_SIZE(selections.Get()) != layout.selections) return false;
  for (int i = 0; i < layout.selections; ++i) {
    long long value = 0;
    if (!LootInteger(PyTuple_GET_ITEM(selections.Get(), i), &value)) return false;
    block[at + i] = value != 0 ? 1 : 0;
  }
  return true;
}

}  // namespace

// Converts the script's dictionary into the block that SendLootFilterPacket takes. On false the
// block may already hold some of the categories, so the caller has to discard it. The array is
// taken by reference, which lets the compiler enforce its size.
bool NetReadLootSettings(PyObject* settings, uint8_t (&block)[LOOT_FILTER_SETTINGS_SIZE]) {
  // Clearing first gives a defined 0 to the bytes of keys the script leaves out.
  std::fill(std::begin(block), std::end(block), 0);
  if (!settings || !PyDict_Check(settings)) return false;
  for (const SLootCategory& layout : kLootCategories) {
    const CScriptObjectRef category = LootValue(settings, layout.name);
    // All fourteen categories have to be present as dictionaries, even if empty; an empty one
    // simply leaves its bytes at 0. Extra keys in the settings are ignored.
    if (!category) return false;
    if (!PyDict_Check(category.Get()) || !ReadLootCategory(category.Get(), layout, block)) return false;
  }
  return true;
}

// Creates the module and then adds its constants, stopping early if there is no module to add them
// to. Values written with N:: follow the enums of CPythonNetworkStream, while the plain literals
// have to be kept in step by hand.
void initnet() {
  PyObject* module = ZibarPy_InitModule("net", s_netMethods);
  if (!module) return;
  struct SConstant {
    const char* name;
    long value;
  };
  // Static so that the table is not rebuilt per call. CHARACTER_SLOT_COUNT_MAX takes its value
  // from PLAYER_PER_ACCOUNT, so scripts that loop over the slots follow a change of that limit.
  static const SConstant kConstants[] = {
      {"ERROR_NONE", 0},
      {"ERROR_CONNECT_MARK_SERVER", 2},
      {"ERROR_LOAD_MARK", 3},
      {"ERROR_MARK_WIDTH", 4},
      {"ERROR_MARK_HEIGHT", 5},
      {"ERROR_MARK_UPLOAD_NEED_RECONNECT", 6},
      {"ERROR_MARK_CHECK_NEED_RECONNECT", 7},
      {"PHASE_WINDOW_LOGIN", N::PHASE_WINDOW_LOGIN},
      {"PHASE_WINDOW_SELECT", N::PHASE_WINDOW_SELECT},
      {"PHASE_WINDOW_CREATE", N::PHASE_WINDOW_CREATE},
      {"PHASE_WINDOW_LOAD", N::PHASE_WINDOW_LOAD},
      {"PHASE_WINDOW_GAME", N::PHASE_WINDOW_GAME},
      {"PHASE_WINDOW_EMPIRE", N::PHASE_WINDOW_EMPIRE},
      {"PHASE_WINDOW_LOGO", N::PHASE_WINDOW_LOGO},
      {"ACCOUNT_CHARACTER_SLOT_ID", N::ACCOUNT_CHARACTER_SLOT_ID},
      {"ACCOUNT_CHARACTER_SLOT_NAME", N::ACCOUNT_CHARACTER_SLOT_NAME},
      {"ACCOUNT_CHARACTER_SLOT_RACE", N::ACCOUNT_CHARACTER_SLOT_RACE},
      {"ACCOUNT_CHARACTER_SLOT_LEVEL", N::ACCOUNT_CHARACTER_SLOT_LEVEL},
      {"ACCOUNT_CHARACTER_SLOT_STR", N::ACCOUNT_CHARACTER_SLOT_STR},
      {"ACCOUNT_CHARACTER_SLOT_DEX", N::ACCOUNT_CHARACTER_SLOT_DEX},
      {"ACCOUNT_CHARACTER_SLOT_INT", N::ACCOUNT_CHARACTER_SLOT_INT},
      {"ACCOUNT_CHARACTER_SLOT_HTH", N::ACCOUNT_CHARACTER_SLOT_HTH},
      {"ACCOUNT_CHARACTER_SLOT_PLAYTIME", N::ACCOUNT_CHARACTER_SLOT_PLAYTIME},
      {"ACCOUNT_CHARACTER_SLOT_FORM", N::ACCOUNT_CHARACTER_SLOT_FORM},
      {"ACCOUNT_CHARACTER_SLOT_ADDR", N::ACCOUNT_CHARACTER_SLOT_ADDR},
      {"ACCOUNT_CHARACTER_SLOT_PORT", N::ACCOUNT_CHARACTER_SLOT_PORT},
      {"ACCOUNT_CHARACTER_SLOT_GUILD_ID", N::ACCOUNT_CHARACTER_SLOT_GUILD_ID},
      {"ACCOUNT_CHARACTER_SLOT_GUILD_NAME", N::ACCOUNT_CHARACTER_SLOT_GUILD_NAME},
      {"ACCOUNT_CHARACTER_SLOT_CHANGE_NAME_FLAG", N::ACCOUNT_CHARACTER_SLOT_CHANGE_NAME_FLAG},
      {"ACCOUNT_CHARACTER_SLOT_HAIR", N::ACCOUNT_CHARACTER_SLOT_HAIR},
      {"ACCOUNT_CHARACTER_SLOT_ACCE", N::ACCOUNT_CHARACTER_SLOT_ACCE},
      {"SERVER_COMMAND_LOG_OUT", 0},
      {"SERVER_COMMAND_RETURN_TO_SELECT_CHARACTER", 1},
      {"SERVER_COMMAND_QUIT", 2},
      {"EMPIRE_A", 1},
      {"EMPIRE_B", 2},
      {"EMPIRE_C", 3},
      {"DS_SUB_HEADER_REFINE_FAIL", 5},
      {"DS_SUB_HEADER_REFINE_FAIL_MAX_REFINE", 6},
      {"DS_SUB_HEADER_REFINE_FAIL_INVALID_MATERIAL", 7},
      {"DS_SUB_HEADER_REFINE_FAIL_NOT_ENOUGH_MONEY", 8},
      {"DS_SUB_HEADER_REFINE_FAIL_NOT_ENOUGH_MATERIAL", 9},
      {"DS_SUB_HEADER_REFINE_FAIL_TOO_MUCH_MATERIAL", 10},
      {"DS_SUB_HEADER_REFINE_SUCCEED", 11},
      {"CHARACTER_SLOT_COUNT_MAX", N::PLAYER_PER_ACCOUNT},
      {"ACCOUNT_CHARACTER_SLOT_LAST_PLAYTIME", N::ACCOUNT_CHARACTER_SLOT_LAST_PLAYTIME},
  };
  for (const SConstant& constant : kConstants) PyModule_AddIntConstant(module, constant.name, constant.value);
}
