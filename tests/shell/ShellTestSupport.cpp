#include "ShellTestSupport.h"

#include <SDL.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "NerimAppShell.h"
#include "PatchChannel.h"
#include "PatchServer.h"
#include "TempDir.h"
#include "ZibarPlatformIOS.h"
#include "fakes/UpcallFakes.h"

namespace nerim::test {
namespace {

const std::string kPack = std::string(3000, 'p') + "fim";
const std::string kUi = "ui do celular\n";

std::vector<ChannelFile> PcFiles() { return {{"pack\\common.dat", kPack}, {"Config.ini", "[pc]\nwidth=1024\n"}}; }
std::vector<ChannelFile> MobileFiles() { return {{"mobile/ui.dat", kUi}}; }

}  // namespace

std::vector<std::pair<std::string, std::string>> PublishedFiles() {
  return {{"pack/common.dat", kPack}, {"Config.ini", "[pc]\nwidth=1024\n"}, {"mobile/ui.dat", kUi}};
}

ChildResult RunShell(const std::vector<std::string>& args, const std::function<int()>& winMain, int timeoutMs) {
  return RunShellWith(
      args, winMain, [](NerimShellSettings&) {}, timeoutMs);
}

ChildResult RunShellWith(const std::vector<std::string>& args, const std::function<int()>& winMain,
                         const std::function<void(NerimShellSettings&)>& adjust, int timeoutMs) {
  return RunInChild(
      [&] {
        PatchServer server;
        PublishChannel(server, "", "7", PcFiles());
        PublishChannel(server, "mobile/", "3", MobileFiles());
        UpcallFakes::SetWinMain(winMain);
        std::vector<std::string> all = {"nerim", "--patch-server", server.base()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        NerimShellSettings settings;
        std::string error;
        if (!NerimShell_ParseArguments(static_cast<int>(argv.size()), argv.data(), &settings, &error))
          return 2;
        adjust(settings);
        return NerimShell_Run(settings);
      },
      timeoutMs);
}

void Note(const std::string& line) {
  std::ofstream out("probe.txt", std::ios::app);
  out << line << "\n";
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    ZibarPlatform_PumpEvents(20);
  }
  return true;
}

bool WaitForMessage(uint32_t message, int64_t wParam, std::vector<GameMsg>* seen, int timeoutMs) {
  bool found = false;
  return PumpUntil(
      [&] {
        GameMsg m;
        while (!found && ZibarPlatform_PeekMessage(&m.message, &m.wParam, &m.lParam, true)) {
          if (seen) seen->push_back(m);
          found = m.message == message && (wParam < 0 || m.wParam == static_cast<uint64_t>(wParam));
        }
        if (!found) ZibarPlatform_MarkCursorRead();  // lets a held button message through
        return found;
      },
      timeoutMs);
}

void PushEvent(const SDL_Event& event) {
  SDL_Event copy = event;
  SDL_PushEvent(&copy);
}

void PushWindowEvent(uint8_t windowEvent) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = windowEvent;
  PushEvent(e);
}

std::vector<std::string> ProbeLines(const std::string& dir) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(dir + "/probe.txt"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace nerim::test
