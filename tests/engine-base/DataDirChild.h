// The mobile override scans its directories once per process. Tests that need their own data
// directory therefore run in a forked child whose working directory is that directory; checks inside
// report as usual in the child's output, and the parent sees a failed child as a failed test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "ChildProcess.h"

namespace nerim::test {

inline void RunInDataDir(const std::string& dir, const std::function<void()>& body, int timeoutMs = 60000) {
  const ChildResult r = RunInChild(
      [&] {
        if (chdir(dir.c_str()) != 0) return 90;
        body();
        const int code = ::testing::Test::HasFailure() ? 1 : 0;
        std::fflush(stdout);
        std::fflush(stderr);
        return code;
      },
      timeoutMs);
  EXPECT_TRUE(r.exited) << "signal " << r.signal << (r.timedOut ? " (timed out)" : "");
  EXPECT_EQ(r.exitCode, 0) << "the child's checks failed (see its output above)";
}

}  // namespace nerim::test
