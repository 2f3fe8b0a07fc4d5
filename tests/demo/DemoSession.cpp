#include "DemoSession.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "DemoServersProcess.h"
#include "LogCapture.h"

namespace nerim::test {

namespace {

// A bound against a client that hangs, not the time a session takes: on two busy cores the input
// script's session runs for about a minute.
constexpr int kClientBoundMs = 180000;

}  // namespace

std::unique_ptr<DemoSession> RunDemoSession(
    std::vector<std::string> serverArgs, const std::string& frames, int pictureFrame,
    const std::vector<std::pair<std::string, std::string>>& environment) {
  auto session = std::make_unique<DemoSession>();
  const TempDir& data = session->data;
  std::filesystem::copy(
      NERIM_TEST_DEMO_DATA, data.path(),
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  data.write("ravok2.cfg", "WIDTH 640\nHEIGHT 360\nWINDOWED 1\n");
  serverArgs.insert(serverArgs.end(), {"--wait", "30", "--log-packets", data.file("packets.log")});
  const auto started = std::chrono::steady_clock::now();
  DemoServersProcess servers;
  if (!servers.Start(NERIM_TEST_DEMO_SERVERS, serverArgs)) return session;
  session->serversStarted = true;

  TempDir keychain;
  std::vector<std::string> args = {NERIM_TEST_CLIENT, "--headless", "--size",     "640x360",
                                   "--data",          data.path(),  "--keychain", keychain.path()};
  const std::string ports = std::to_string(servers.loginPort) + " " + std::to_string(servers.gamePort) + " " +
                            std::to_string(servers.markPort);
  const std::string picture = std::to_string(pictureFrame) + " " + data.file("picture.png");
  const std::string fight = data.file("fight.png");
  session->client = RunInChild(
      [&] {
        setenv("NERIM_DEMO_FRAMES", frames.c_str(), 1);
        setenv("NERIM_DEMO_SERVERS", ports.c_str(), 1);
        if (pictureFrame > 0) {
          setenv("NERIM_DEMO_PICTURE", picture.c_str(), 1);
          setenv("NERIM_DEMO_FIGHT_PICTURE", fight.c_str(), 1);
        }
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        return ExecProgram(args);
      },
      kClientBoundMs);
  session->serversExit = servers.Stop(10000);
  session->wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  session->serversOutput = servers.output;
  for (const GameLogLine& line : ParseGameLog(data.read("nerim-ios.log"))) {
    session->log.push_back(line.text);
    session->levels.push_back(line.level);
    session->logText += line.text + "\n";
  }
  const std::string packets = data.read("packets.log");
  size_t begin = 0;
  for (size_t end; (end = packets.find('\n', begin)) != std::string::npos; begin = end + 1) {
    const std::string line = packets.substr(begin, end - begin);
    session->requests.push_back(line.substr(line.find(' ') + 1));
  }
  return session;
}

const DemoSession& InputScriptSession() {
  static const std::unique_ptr<DemoSession> session =
      RunDemoSession({}, "2400", kInputScriptPictureFrame, {{"NERIM_DEMO_INPUT_SCRIPT", "3"}});
  return *session;
}

int LineOf(const DemoSession& session, const std::string& text, int from) {
  for (size_t i = static_cast<size_t>(std::max(from, 0)); i < session.log.size(); ++i)
    if (session.log[i].find(text) != std::string::npos) return static_cast<int>(i);
  return -1;
}

int LastLineOf(const DemoSession& session, const std::string& text) {
  for (size_t i = session.log.size(); i-- > 0;)
    if (session.log[i].find(text) != std::string::npos) return static_cast<int>(i);
  return -1;
}

int RequestOf(const DemoSession& session, const std::string& prefix, int from) {
  for (size_t i = static_cast<size_t>(std::max(from, 0)); i < session.requests.size(); ++i)
    if (session.requests[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  return -1;
}

}  // namespace nerim::test
