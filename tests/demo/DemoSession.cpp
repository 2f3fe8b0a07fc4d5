#include "DemoSession.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "DemoServersProcess.h"
#include "LogCapture.h"

namespace nerim::test {

namespace {

// Bounds against a hang, not on the time a session takes (the room's CTest timeout holds both
// sessions' bounds): the client's run (on two cores beside four busy loops the input script's session
// takes one to two minutes), the servers' start, each of their waits before the game (and for the
// client's answer in a closing game), and their end once the client has gone.
constexpr int kClientBoundMs = 600000;
constexpr int kServersStartBoundMs = 60000;
constexpr const char* kServersWaitSeconds = "300";
constexpr int kServersEndBoundMs = 60000;

}  // namespace

std::unique_ptr<DemoSession> RunDemoSession(
    std::vector<std::string> serverArgs, int pictureFrame,
    const std::vector<std::pair<std::string, std::string>>& environment, int width, int height) {
  auto session = std::make_unique<DemoSession>();
  const TempDir& data = session->data;
  std::filesystem::copy(
      NERIM_TEST_DEMO_DATA, data.path(),
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  const std::string w = std::to_string(width), h = std::to_string(height);
  data.write("ravok2.cfg", "WIDTH " + w + "\nHEIGHT " + h + "\nWINDOWED 1\n");
  // The story ends with the input script's last step, however long a loaded machine takes to get there:
  // the trade offer and the voice, which come after it, never open over its windows.
  serverArgs.insert(serverArgs.end(), {"--wait", kServersWaitSeconds, "--story-clock", "0", "--log-packets",
                                       data.file("packets.log")});
  DemoServersProcess servers;
  if (!servers.Start(NERIM_TEST_DEMO_SERVERS, serverArgs, kServersStartBoundMs)) return session;
  session->serversStarted = true;

  TempDir keychain;
  std::vector<std::string> args = {NERIM_TEST_CLIENT, "--headless", "--size",     w + "x" + h,
                                   "--data",          data.path(),  "--keychain", keychain.path()};
  const std::string ports = std::to_string(servers.loginPort) + " " + std::to_string(servers.gamePort) + " " +
                            std::to_string(servers.markPort);
  const std::string picture = std::to_string(pictureFrame) + " " + data.file("picture.png");
  const std::string chat = std::to_string(kChatPictureLines) + " " + data.file("chat.png");
  const std::string hit = data.file("hit.png");
  const std::string fight = data.file("fight.png");
  const std::string shop = data.file("shop.png"), sale = data.file("sale.png"), auction = data.file("auction.png");
  const std::string dialogue = data.file("dialogue.png");
  const std::string trade = data.file("trade.png");
  session->client = RunInChild(
      [&] {
        // No frame limit: the scripts end the run.
        setenv("NERIM_DEMO_FRAMES", "0", 1);
        setenv("NERIM_DEMO_SERVERS", ports.c_str(), 1);
        if (pictureFrame > 0) {
          setenv("NERIM_DEMO_PICTURE", picture.c_str(), 1);
          setenv("NERIM_DEMO_CHAT_PICTURE", chat.c_str(), 1);
          setenv("NERIM_DEMO_HIT_PICTURE", hit.c_str(), 1);
          setenv("NERIM_DEMO_FIGHT_PICTURE", fight.c_str(), 1);
          setenv("NERIM_DEMO_SHOP_PICTURE", shop.c_str(), 1);
          setenv("NERIM_DEMO_SALE_PICTURE", sale.c_str(), 1);
          setenv("NERIM_DEMO_AUCTION_PICTURE", auction.c_str(), 1);
          setenv("NERIM_DEMO_DIALOGUE_PICTURE", dialogue.c_str(), 1);
          setenv("NERIM_DEMO_TRADE_PICTURE", trade.c_str(), 1);
          setenv("NERIM_DEMO_STEP_PICTURES", data.path().c_str(), 1);
        }
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        return ExecProgram(args);
      },
      kClientBoundMs);
  session->serversExit = servers.Stop(kServersEndBoundMs);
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
      RunDemoSession({}, kInputScriptPictureFrame, {{"NERIM_DEMO_INPUT_SCRIPT", "3"}});
  return *session;
}

const DemoSession& WideInputScriptSession() {
  static const std::unique_ptr<DemoSession> session = RunDemoSession(
      {}, kInputScriptPictureFrame, {{"NERIM_DEMO_INPUT_SCRIPT", "3"}, {"NERIM_DEMO_STEP_PICTURES", "."}}, 1280, 720);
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
