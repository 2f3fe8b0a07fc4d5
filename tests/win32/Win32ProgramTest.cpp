// One small desktop program, written only against the Win32 calls, run on the emulation from
// start to end: its window, its data files, its INI settings, Turkish text, and a message loop
// fed by a UI thread that posts the view's window, touches, text, keys and the quit.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "TempDir.h"
#include "UiDriver.h"
#include "UserTestSupport.h"

namespace {

using nerim::test::CallArgs;
using nerim::test::Gate;
using nerim::test::kLayer;
using nerim::test::ScopedCwd;
using nerim::test::TempDir;
using nerim::test::UiDriver;

// ---- The program ----------------------------------------------------------------------------

struct Received {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  POINT cursor;  // GetCursorPos during the message
};

// What the program saw; the test compares it afterwards.
struct Report {
  std::vector<Received> received;
  std::vector<unsigned char> mappedBytes;
  std::vector<std::string> packFiles;
  std::string port, localeName, missing;
  std::vector<WCHAR> wideFromAnsi, wideFromUtf8;
  std::string utf8, ansiAgain;
  DWORD fileSize = 0;
  int exitCode = -1;
};

// The program's hooks into the test: gates to meet the UI thread.
struct Meeting {
  Gate inLoop;       // the game thread is holding inside its first view-size message
  Gate batchPosted;  // the UI thread has posted the whole batch of input
  Gate sawLastKey;   // the program got the last key message of the batch
};

Report* g_report = nullptr;
Meeting* g_meeting = nullptr;
bool g_looping = false;

LRESULT CALLBACK GameWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Each message is one step of the game, and each step reads the cursor.
  POINT cursor{};
  GetCursorPos(&cursor);
  g_report->received.push_back({message, wParam, lParam, cursor});
  switch (message) {
    case WM_SIZE:
      // The first size from the view: wait until the UI thread has posted everything, so that
      // the whole batch reaches the queue together.
      if (g_looping && !g_meeting->inLoop.IsOpen()) {
        g_meeting->inLoop.Open();
        g_meeting->batchPosted.Wait();
      }
      return 0;
    case WM_KEYUP:
      if (wParam == VK_BACK) g_meeting->sawLastKey.Open();
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

void ReadMappedFile(Report* report) {
  HANDLE file = CreateFileA("d:\\DATA\\Item_PROTO.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  report->fileSize = GetFileSize(file, nullptr);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping) {
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 5001, 32);
    if (view) {
      const unsigned char* bytes = static_cast<const unsigned char*>(view);
      report->mappedBytes.assign(bytes, bytes + 32);
      UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
  }
  CloseHandle(file);
}

void ListPacks(Report* report) {
  WIN32_FIND_DATAA data{};
  HANDLE search = FindFirstFileA("PACK\\*.pak", &data);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    report->packFiles.push_back(data.cFileName);
  } while (FindNextFileA(search, &data));
  FindClose(search);
}

void ReadSettings(Report* report) {
  char buffer[64];
  GetPrivateProfileStringA("Net", "PORT", "0", buffer, sizeof buffer, "CONFIG\\Client.INI");
  report->port = buffer;
  GetPrivateProfileStringA("LOCALE", "name", "en", buffer, sizeof buffer, "config/CLIENT.ini");
  report->localeName = buffer;
  GetPrivateProfileStringA("Net", "Missing", "yok", buffer, sizeof buffer, "CONFIG\\Client.INI");
  report->missing = buffer;
}

void ConvertTurkish(Report* report) {
  const char ansi[] =
      "\xDE"
      "ifa \xE7i\xE7"
      "e\xF0i \xDDzm\xFDr";  // "Şifa çiçeği İzmır" in code page 1254
  int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
  report->wideFromAnsi.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_ACP, 0, ansi, -1, report->wideFromAnsi.data(), n);

  int bytes = WideCharToMultiByte(CP_UTF8, 0, report->wideFromAnsi.data(), -1, nullptr, 0, nullptr, nullptr);
  std::vector<char> utf8(static_cast<size_t>(bytes));
  WideCharToMultiByte(CP_UTF8, 0, report->wideFromAnsi.data(), -1, utf8.data(), bytes, nullptr, nullptr);
  report->utf8 = utf8.data();

  n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), -1, nullptr, 0);
  report->wideFromUtf8.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), -1, report->wideFromUtf8.data(), n);

  bytes = WideCharToMultiByte(CP_ACP, 0, report->wideFromUtf8.data(), -1, nullptr, 0, nullptr, nullptr);
  std::vector<char> back(static_cast<size_t>(bytes));
  WideCharToMultiByte(CP_ACP, 0, report->wideFromUtf8.data(), -1, back.data(), bytes, nullptr, nullptr);
  report->ansiAgain = back.data();
}

int ProgramMain() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = GameWindowProc;
  wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszMenuName = "";
  wc.lpszClassName = "NerimGame";
  if (!RegisterClassA(&wc)) return 1;
  HWND hwnd =
      CreateWindowExA(0, "NerimGame", "Nerim", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (!hwnd) return 2;
  ShowWindow(hwnd, SW_SHOW);
  SetWindowPos(hwnd, nullptr, 0, 0, 1280, 640, SWP_NOMOVE | SWP_NOZORDER);

  ReadMappedFile(g_report);
  ListPacks(g_report);
  ReadSettings(g_report);
  ConvertTurkish(g_report);

  g_looping = true;
  MSG msg{};
  while (GetMessageA(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  g_looping = false;
  DestroyWindow(hwnd);
  return static_cast<int>(msg.wParam);
}

// ---- The test -------------------------------------------------------------------------------

class Win32ProgramTest : public nerim::test::UserTest {};

std::string Win32ProgramPattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  return bytes;
}

TEST_F(Win32ProgramTest, ProgramRunsFromItsWindowToTheQuit) {
  TempDir dir;
  const std::string data = Win32ProgramPattern(3 * 4096 + 100);
  dir.write("Data/item_proto.BIN", data);
  dir.write("pack/a.pak", "a");
  dir.write("pack/B.PAK", "b");
  dir.write("pack/c.idx", "c");
  dir.write("pack/sub/d.pak", "d");
  dir.write("config/client.ini",
            "; nerim\r\n[NET]\r\nPort = 13000 ; main\r\nHost=127.0.0.1\r\n\r\n[Locale]\r\nName=tr\r\n");
  dir.write("nerim-ui-hires.cfg", "0");  // the view's drawable takes the render size
  ScopedCwd cwd(dir.path());             // the data directory is the working directory

  Report report;
  Meeting meeting;
  g_report = &report;
  g_meeting = &meeting;
  std::atomic<bool> lastKeyBeforeQuit{false};

  UiDriver ui;
  ui.Start({
      UiDriver::Window(kLayer, 2000, 1000),
      UiDriver::WaitGate(meeting.inLoop),
      UiDriver::Focus(true),
      UiDriver::Touch(0, 1, 1000.0f, 500.0f),
      UiDriver::Touch(1, 1, 1500.0f, 750.0f),
      UiDriver::Touch(0, 2, 10.0f, 10.0f),  // a second finger does not drive the mouse
      UiDriver::Touch(2, 1, 1500.0f, 750.0f),
      UiDriver::Touch(2, 2, 10.0f, 10.0f),
      UiDriver::Text(u"\u011f\r"),
      UiDriver::Key(VK_BACK, true),
      UiDriver::Key(VK_BACK, false),
      UiDriver::OpenGate(meeting.batchPosted),
      [&] {
        lastKeyBeforeQuit = meeting.sawLastKey.Wait();
        NerimIOS_PostQuit();
      },
  });
  report.exitCode = ProgramMain();
  ui.Join();
  g_report = nullptr;
  g_meeting = nullptr;

  EXPECT_EQ(report.exitCode, 0);
  EXPECT_TRUE(lastKeyBeforeQuit) << "every message came through without the quit's help";

  // The window procedure's messages, in order.
  const LPARAM render = MAKELPARAM(1280, 640);
  const Received kExpected[] = {
      {WM_CREATE, 0, 0, {0, 0}},
      {WM_SIZE, 0, MAKELPARAM(0, 0), {0, 0}},  // ShowWindow
      {WM_SIZE, 0, render, {0, 0}},            // SetWindowPos
      {WM_SIZE, 0, render, {0, 0}},            // the view's window, at the render size
      {WM_ACTIVATEAPP, 1, 0, {960, 480}},      // the batch is pumped at once
      {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(640, 320), {960, 480}},
      {WM_LBUTTONUP, 0, MAKELPARAM(960, 480), {960, 480}},
      {WM_CHAR, 0xF0, 1, {960, 480}},  // "ğ" in code page 1254
      {WM_KEYDOWN, VK_RETURN, 0x001C0001, {960, 480}},
      {WM_CHAR, VK_RETURN, 0x001C0001, {960, 480}},
      {WM_KEYUP, VK_RETURN, 0xC01C0001, {960, 480}},
      {WM_KEYDOWN, VK_BACK, 0x000E0001, {960, 480}},
      {WM_CHAR, VK_BACK, 0x000E0001, {960, 480}},
      {WM_KEYUP, VK_BACK, 0xC00E0001, {960, 480}},
      {WM_DESTROY, 0, 0, {960, 480}},
  };
  ASSERT_EQ(report.received.size(), std::size(kExpected));
  for (size_t i = 0; i < std::size(kExpected); ++i) {
    SCOPED_TRACE(i);
    const Received& got = report.received[i];
    EXPECT_EQ(got.message, kExpected[i].message);
    EXPECT_EQ(got.wParam, kExpected[i].wParam);
    if (got.message != WM_CREATE) {
      EXPECT_EQ(got.lParam, kExpected[i].lParam);  // WM_CREATE's is the creation record
    }
    EXPECT_EQ(got.cursor.x, kExpected[i].cursor.x);
    EXPECT_EQ(got.cursor.y, kExpected[i].cursor.y);
  }

  // The main window's size became the render size, and the view was told once it existed.
  EXPECT_EQ(ZibarPlatform_GetWidth(), 1280);
  EXPECT_EQ(ZibarPlatform_GetHeight(), 640);
  EXPECT_EQ(CallArgs("IOSBridge_SetRenderSize"), std::vector<std::string>{"1280,640"});

  // Files, settings and text.
  EXPECT_EQ(report.fileSize, data.size());
  EXPECT_EQ(std::string(report.mappedBytes.begin(), report.mappedBytes.end()), data.substr(5001, 32));
  std::sort(report.packFiles.begin(), report.packFiles.end());
  EXPECT_EQ(report.packFiles, (std::vector<std::string>{"B.PAK", "a.pak"}));
  EXPECT_EQ(report.port, "13000 ; main");
  EXPECT_EQ(report.localeName, "tr");
  EXPECT_EQ(report.missing, "yok");
  const std::vector<WCHAR> wide = {0x15E, 'i', 'f', 'a',   ' ', 0xE7, 'i',   0xE7, 'e',
                                   0x11F, 'i', ' ', 0x130, 'z', 'm',  0x131, 'r',  0};
  EXPECT_EQ(report.wideFromAnsi, wide);
  EXPECT_EQ(report.utf8,
            "\xC5\x9E"
            "ifa \xC3\xA7i\xC3\xA7"
            "e\xC4\x9Fi \xC4\xB0zm\xC4\xB1r");
  EXPECT_EQ(report.wideFromUtf8, wide);
  EXPECT_EQ(report.ansiAgain,
            "\xDE"
            "ifa \xE7i\xE7"
            "e\xF0i \xDDzm\xFDr");
}

}  // namespace
