// A run with nothing wrong, as the input script plays it: a fresh copy of the demo data, the login,
// the world, every step of the story and the close. Its game log holds no line that says something
// went wrong (the error and fatal levels, and the engine's traces of a failure: a file not found, an
// effect or projectile that could not load, a tag looked for in vain, a script's traceback), and its
// exit line gives the status the client ended with.
#include <gtest/gtest.h>

#include <string>

#include "DemoSession.h"
#include "LogCapture.h"

// Named after the file: the room's sources may be built as one.
namespace demo_clean_log_test {

using nerim::test::DemoSession;
using nerim::test::IsErrorLogLine;

TEST(DemoCleanLogTest, TheErrorLinesAreKnownForWhatTheyAre) {
  struct Case {
    const char* name;
    char level;
    const char* text;
    bool error;
  };
  const Case kCases[] = {
      {"an effect that could not load", 'I',
       "CEffectManager::RegisterEffect - LoadScript(d:/tolv work/effect/etc/click/click.mse) Error", true},
      {"a projectile", 'I',
       "CEffectManager::RegisterFlyingData d:/x.msf - Failed to load flying data file", true},
      {"a missing picture", 'I', "CResource::Load file not exist d:\\tolv work\\shared.dds", true},
      {"a record missing", 'I', "CPythonBackground::SelectViewDistanceNum(int eNum=0) mc_pcurEnvironmentData is NULL",
       true},
      {"a script's exception", 'I', "Traceback (most recent call last):", true},
      {"the platform's error level", 'E', "janela: a tela foi perdida", true},
      {"a crash", 'F', "COKME sinyal=11", true},
      {"the demo's own line", 'I', "Nerim demo: the chat log opens: lines 1 to 6 of 9", false},
      {"the exit line", 'I', "NERIM_CLIENT_EXIT code=0", false},
      {"no sound device", 'I', "som: nenhum servidor de som nem placa de som; o jogo segue sem som", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsErrorLogLine(c.level, c.text), c.error);
  }
}

TEST(DemoCleanLogTest, AWholeGameLogsNoErrorLine) {
  const DemoSession& run = nerim::test::InputScriptSession();
  ASSERT_TRUE(run.serversStarted);
  ASSERT_TRUE(run.client.exited) << run.logText;
  ASSERT_NE(nerim::test::LineOf(run, "NERIM_CLIENT_EXIT code="), -1) << "the game did not end\n" << run.logText;
  std::string errors;
  for (size_t i = 0; i < run.log.size(); ++i)
    if (IsErrorLogLine(run.levels[i], run.log[i])) errors += std::string(1, run.levels[i]) + "/" + run.log[i] + "\n";
  EXPECT_EQ(errors, "");
}

TEST(DemoCleanLogTest, TheExitLineGivesTheClientsStatus) {
  const DemoSession& run = nerim::test::InputScriptSession();
  ASSERT_TRUE(run.serversStarted);
  ASSERT_TRUE(run.client.exited) << run.logText;
  const int exit = nerim::test::LastLineOf(run, "NERIM_CLIENT_EXIT code=");
  ASSERT_NE(exit, -1) << run.logText;
  EXPECT_EQ(static_cast<size_t>(exit), run.log.size() - 1) << "the log's last line\n" << run.logText;
  EXPECT_EQ(run.log[static_cast<size_t>(exit)], "NERIM_CLIENT_EXIT code=" + std::to_string(run.client.exitCode));
}

}  // namespace demo_clean_log_test
