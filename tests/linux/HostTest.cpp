// The host's system log and thread stand-ins.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <thread>
#include <vector>

#include "NerimHost.h"

namespace {

// Holds the strings as copies, so what the sink was given can still be compared after the logging
// call has returned.
struct Seen {
  bool error;
  std::string tag;
  std::string text;
};
std::vector<Seen> g_seen;

void Record(bool error, const char* tag, const char* text) {
  g_seen.push_back({error, tag, text});
}

TEST(HostTest, SystemLogGoesToTheInstalledSinkWithItsType) {
  g_seen.clear();
  nerim::host::SetSystemLogSink(Record);
  nerim::host::SystemLog(false, "NerimGame", "linha");
  nerim::host::SystemLog(true, "ZibarMobil", "erro: grave");
  // Taking the sink out before the checks keeps later messages out of g_seen.
  nerim::host::SetSystemLogSink(nullptr);

  // Fatal on a wrong count, because the checks below index both entries.
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_FALSE(g_seen[0].error);
  EXPECT_EQ(g_seen[0].tag, "NerimGame");
  EXPECT_EQ(g_seen[0].text, "linha");
  EXPECT_TRUE(g_seen[1].error);
  EXPECT_EQ(g_seen[1].tag, "ZibarMobil");
  EXPECT_EQ(g_seen[1].text, "erro: grave");
}

TEST(HostTest, ThreadNamesAreCutToWhatTheHostKeeps) {
  struct Case {
    const char* name;
    const char* given;
    std::string expected;
  };
  // Linux keeps 15 characters and a terminator: the 21 of "NerimGameThreadLonger" come back as the
  // first 15, "NerimGameThread". pthread_setname_np refuses a longer name outright, so the cut has
  // to come before it.
  const Case kCases[] = {
      {"short", "NerimGame", "NerimGame"},
      {"exactly 15", "NerimGameThread", "NerimGameThread"},
      {"longer than 15", "NerimGameThreadLonger", "NerimGameThread"},
      {"null keeps the old name", nullptr, "antes"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string seen;
    // A thread per case leaves the test runner's own name alone; the join makes seen readable
    // here.
    std::thread([&] {
      pthread_setname_np(pthread_self(), "antes");
      nerim::host::SetCurrentThreadName(c.given);
      char name[32] = {0};
      pthread_getname_np(pthread_self(), name, sizeof name);
      seen = name;
    }).join();
    EXPECT_EQ(seen, c.expected);
  }
}

}  // namespace
