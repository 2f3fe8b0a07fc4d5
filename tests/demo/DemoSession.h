// The demo's sessions as the room runs them: the built client, headless (at 640x360 unless asked), on
// a copy of the generated demo data, against the demo servers started as a child process; the game
// log, the servers' output and their packets log read back once both ended.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"

namespace nerim::test {

struct DemoSession {
  TempDir data;                 // the client's data directory (its log, the packets log, pictures)
  bool serversStarted = false;  // false: nothing else below was run
  ChildResult client;
  int serversExit = -1;  // the servers' exit status, -1 when they had to be killed
  std::string serversOutput;
  std::vector<std::string> log;       // the game log's texts
  std::string logText;                // the same, one per line, for failure messages
  std::vector<char> levels;           // each log line's level letter
  std::vector<std::string> requests;  // the packets log's lines without their times
};

// Runs one session, which ends when the client's scripts end it: the servers with serverArgs (and the
// packets log, the story ended by its last step alone, and bounds on their waits that only a hang
// reaches), the client with the extra environment. With pictureFrame > 0 the demo's game saves a
// picture of its pictureFrame-th frame with the main character in the world as "picture.png" in the
// data directory (frames, not time: a slow login or loading leaves the picture as it is), one of the
// frame in which its chat board comes to hold kChatPictureLines lines as "chat.png", one of the frame
// in which a blow first takes from the main character's HP as "hit.png", one of the frame in which the
// keeper's dialogue first stands whole as "dialogue.png", one of the frame in which the trade window
// first shows the keeper's offer accepted as "trade.png", and the input script, when it plays, its
// picture of the fight as "fight.png" and those of its chat, whisper, voice and log steps
// (DemoChatLogTest.cpp, DemoSightsTest.cpp); the market's windows, when they open, the frame in which Elif's
// guest shop shows its items as "shop.png", the one in which its pop-up shows as "sale.png" and the one in
// which Baran's auction shows as "auction.png". The client's window and its resolution are width x height.
std::unique_ptr<DemoSession> RunDemoSession(
    std::vector<std::string> serverArgs, int pictureFrame,
    const std::vector<std::pair<std::string, std::string>>& environment, int width = 640, int height = 360);

// The session with the input script, run once for the tests that read it, with a picture of the
// world's frame kInputScriptPictureFrame: the characters have faded in (half a second of their clock,
// which steps 16 and 17 ms a frame), and the input script, which waits for the picture, has not
// clicked yet; with the picture of the chat board as the servers' lines arrive, the one of the wolf's
// first blow on the main character, and the one of the fight. The script plays the whole game (script
// 3): its first part is the landed fight and key 1's skill, then the story's steps
// (DemoWholeGameTest.cpp).
inline constexpr int kInputScriptPictureFrame = 45;
// The lines the servers send as the game is entered: the notice and the shout.
inline constexpr int kChatPictureLines = 2;
const DemoSession& InputScriptSession();
// The same at 1280x720, with the pictures of its steps.
const DemoSession& WideInputScriptSession();

// The position of the first log line at or after from that holds text, or -1.
int LineOf(const DemoSession& session, const std::string& text, int from = 0);
// The numbers the log's line holds after the text at, read with format; false without the line
// (line < 0) or them.
template <typename... T>
bool ReadLine(const DemoSession& session, int line, const char* at, const char* format, T*... values) {
  if (line < 0) return false;
  const std::string& text = session.log[static_cast<size_t>(line)];
  const size_t found = text.find(at);
  return found != std::string::npos &&
         std::sscanf(text.c_str() + found, format, values...) == static_cast<int>(sizeof...(T));
}
// The position of the last log line that holds text, or -1.
int LastLineOf(const DemoSession& session, const std::string& text);
// The position of the first request at or after from that starts with prefix, or -1.
int RequestOf(const DemoSession& session, const std::string& prefix, int from = 0);

}  // namespace nerim::test
