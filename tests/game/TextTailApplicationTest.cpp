// The application's part of the name tags: the tails are its member (and the characters' and the
// connection's name tags), Create keeps the default font for them, app.GetInfo(app.INFO_TEXTTAIL)
// gives their line, and app.SetTextTailLivingTime sets the bubbles' life in milliseconds, held within
// a day (the interpreter runs in a child).
#include <Python.h>
#include <gtest/gtest.h>

#include <string>

#include "ApplicationFixture.h"
#include "ChildProcess.h"
#include "PythonApplicationModule.h"
#include "PythonLauncher.h"
#include "PythonTextTail.h"

namespace nerim::test::app {
namespace {

using TextTailApplicationTest = ApplicationTest;

TEST_F(TextTailApplicationTest, TheTailsAreTheApplicationsAndGetInfoGivesTheirLine) {
  CPythonTextTail* tails = CPythonTextTail::ms_singleton;
  ASSERT_NE(tails, nullptr);
  EXPECT_EQ(IAbstractTextTail::ms_singleton, tails);
  EXPECT_NE(CPythonTextTail::GetDefaultFont(), nullptr) << "Create kept the default font";
  tails->RegisterItemTextTail(1, "Sword", nullptr);
  std::string info;
  app_->GetInfo(3, &info);
  EXPECT_EQ(info, "TextTail: ChatTail 0, ChrTail (Map 0, List 0), ItemTail (Map 1, List 0), Pool 64");
}

TEST_F(TextTailApplicationTest, SetTextTailLivingTimeTakesSecondsHeldWithinADay) {
  struct Case {
    const char* argument;
    long milliseconds;  // after the call, from 5000
  };
  static const Case kCases[] = {
      {"2.5", 2500},     {"3", 3000},          {"0.0004", 0},       {"-1.0", 0},
      {"86400", 86400000}, {"1e30", 86400000}, {"float('nan')", 5000}, {"'x'", 5000},
      {"", 5000},        {"True", 1000},
  };
  const ChildResult r = RunInChild([&] {
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    CPythonLauncher host;
    if (!host.Create("text-tail-living-time")) return 10;
    initapp();
    int failures = 0;
    for (const Case& c : kCases) {
      TextTail_SetLivingTime(5000);
      const std::string code = std::string("import app\napp.SetTextTailLivingTime(") + c.argument + ")\n";
      if (!host.RunMemoryTextFile("living_time", code.size(), code.data())) failures += 100;
      if (TextTail_GetLivingTime() != c.milliseconds) {
        std::fprintf(stderr, "SetTextTailLivingTime(%s): %ld\n", c.argument, TextTail_GetLivingTime());
        ++failures;
      }
    }
    return failures;
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0) << "cases failed (100: a script that did not run); see the standard error";
}

}  // namespace
}  // namespace nerim::test::app
