/*
 * Feeds dialogue scripts to script::Group and compares the queued commands, the value Create
 * returns and the text it traces to stderr. Outside brackets a character becomes a LETTER command,
 * while a bracketed part becomes one command with a name and arguments. Parse runs Create and then
 * drains the queue into strings, so a whole script compares as one vector. The last tests call
 * ReadCmd, GetCmd, GetArg and LocaleString_Skip directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Parser.h"

namespace {

// What Create returns on failure. Zero cannot serve for that, because "a\r" parses well and still
// counts 0 lines.
constexpr DWORD kError = 0xFFFFFFFFu;

// A command as "NAME(arg=value,arg=value)" so a whole queue compares as one vector.
std::string Show(const script::SCmd& cmd) {
  std::string out = cmd.name + "(";
  bool first = true;
  for (const script::SArgumet& arg : cmd.argList) {
    if (!first) out += ",";
    first = false;
    out += arg.strName + "=" + arg.strValue;
  }
  return out + ")";
}

// Empties the group: GetCmd removes what it returns, so a second call on the same group gives an
// empty vector.
std::vector<std::string> Drain(script::Group& group) {
  std::vector<std::string> out;
  // One SCmd is reused for the whole queue. This relies on GetCmd replacing the previous argument
  // list instead of adding to it.
  script::SCmd cmd;
  while (group.GetCmd(cmd)) out.push_back(Show(cmd));
  return out;
}

// Everything one Create call leaves behind: its return value, the queue in order and the stderr
// text.
struct Parsed {
  DWORD result = 0;
  std::vector<std::string> commands;
  std::string trace;
};

Parsed Parse(const std::string& source) {
  script::Group group;
  Parsed parsed;
  // GoogleTest allows one stderr capture at a time, so each capture has to be ended by
  // GetCapturedStderr before the next one starts. Ending it before Drain keeps the trace to what
  // Create wrote.
  testing::internal::CaptureStderr();
  parsed.result = group.Create(source);
  parsed.trace = testing::internal::GetCapturedStderr();
  parsed.commands = Drain(group);
  return parsed;
}

// The command expected for a character outside brackets: L('H') is "LETTER(value=H)".
std::string L(char c) { return std::string("LETTER(value=") + c + ")"; }

TEST(DialogueScriptTest, ScriptsBecomeCommandQueues) {
  struct Case {
    const char* name;
    std::string source;
    DWORD lines;
    std::vector<std::string> commands;
  };
  // The expected count is the number of line feeds, plus one for a last line that has none:
  // "a\nb\n" and "a\nb" both give 2. String literals stop at a zero byte, so the case that
  // contains one passes its length explicitly.
  const Case kCases[] = {
      {"letters then a bare command", "Hi[ENTER]", 1, {L('H'), L('i'), "ENTER()"}},
      {"final line feed", "a\nb\n", 2, {L('a'), L('b')}},
      {"no final line feed", "a\nb", 2, {L('a'), L('b')}},
      {"carriage returns make no command", "a\r\nb\r\n", 2, {L('a'), L('b')}},
      {"a lone carriage return ends a line for the count", "a\r", 0, {L('a')}},
      {"a blank is a letter of its own", "a b", 1, {L('a'), L(' '), L('b')}},
      {"blanks around the name are dropped", "[  ENTER \t]", 1, {"ENTER()"}},
      {"arguments", "[DELAY x;1|y;2]", 1, {"DELAY(x=1,y=2)"}},
      {"last argument without a value is dropped", "[C x;1|y]", 1, {"C(x=1)"}},
      {"an argument ended by a bar is kept without a value", "[C x;1|y|]", 1, {"C(x=1,y=)"}},
      {"blanks after the name and before argument names", "[C    x;1|  y;2 ]", 1, {"C(x=1,y=2)"}},
      {"trailing blanks of names and values", "[C x \t;1 |y;2]", 1, {"C(x=1,y=2)"}},
      {"the value keeps inner blanks", "[C msg;a b]", 1, {"C(msg=a b)"}},
      {"line breaks inside arguments are dropped", "[C na\nme;va\r\nlue]", 1, {"C(name=value)"}},
      // "[B" is an argument name without a value, so A has no argument; x and "]" are letters.
      {"no nesting: the first closing bracket ends", "[A [B]x]", 1, {"A()", L('x'), L(']')}},
      {"empty brackets", "[]a", 1, {"()", L('a')}},
      {"a line of only a command", "[ENTER]\n[ENTER]\n", 2, {"ENTER()", "ENTER()"}},
      {"a zero byte ends the source", std::string("ab\0[", 4), 1, {L('a'), L('b')}},
      {"only line feeds", "\n\n", 2, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Parsed parsed = Parse(c.source);
    EXPECT_EQ(parsed.result, c.lines);
    EXPECT_EQ(parsed.commands, c.commands);
    EXPECT_EQ(parsed.trace, "");
  }
}

TEST(DialogueScriptTest, ErrorsAreTracedAndKeepWhatWasParsed) {
  struct Case {
    const char* name;
    std::string source;
    std::vector<std::string> commands;  // queued before the error
    std::string trace;
  };
  // Each string is one byte longer than what LimitsAreInclusive accepts: 32 for a name, 128 for a
  // value and 1023 for the text inside the brackets.
  const std::string name33(33, 'n');
  const std::string value129(129, 'v');
  const std::string inner1024(1024, 'i');
  // The number in an "Unknown Arguments" trace is the length of the argument text after the
  // command name and its blank: 33 name bytes plus ";1" make 35, and "n;" plus 129 value bytes
  // make 131.
  const Case kCases[] = {
      {"empty source", "", {}, ""},
      {"a zero first byte", std::string("\0abc", 4), {}, "Source file has no content\n"},
      {"unclosed bracket", "ab[ENTER", {L('a'), L('b')}, " !! PARSING ERROR - Syntax Error : ENTER\n\n"},
      {"argument without a name", "x[C ;1|]", {L('x')},
       "no argument name\n !! PARSING ERROR - Unknown Arguments : 3, ;1|\n\n"},
      {"argument name of 33 bytes", "[C " + name33 + ";1]", {},
       "argument name overflow: must be shorter than 32 letters\n !! PARSING ERROR - Unknown Arguments : 35, " +
           name33 + ";1\n\n"},
      {"argument value of 129 bytes", "[C n;" + value129 + "]", {},
       "argument value overflow: must be shorter than 64 letters\n !! PARSING ERROR - Unknown Arguments : 131, n;" +
           value129 + "\n\n"},
      {"command of 1024 bytes", "[" + inner1024 + "]", {},
       " !! PARSING ERROR - Buffer Overflow : 1024, [" + inner1024 + "]\n\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    script::Group group;
    testing::internal::CaptureStderr();
    EXPECT_EQ(group.Create(c.source), kError);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.trace);
    // A failed Create leaves its queue readable: "ab[ENTER" still yields the two letters, so a
    // caller that ignores the error would run them.
    EXPECT_EQ(Drain(group), c.commands);
  }
}

TEST(DialogueScriptTest, LimitsAreInclusive) {
  const std::string name32(32, 'n');
  const std::string value128(128, 'v');
  const std::string inner1023(1023, 'i');
  const Parsed parsed = Parse("[C " + name32 + ";" + value128 + "][" + inner1023 + "]");
  EXPECT_EQ(parsed.result, 1u);
  // The second command has no blank inside, so all 1023 bytes are its name and the argument list
  // stays empty.
  EXPECT_EQ(parsed.commands, (std::vector<std::string>{"C(" + name32 + "=" + value128 + ")", inner1023 + "()"}));
  EXPECT_EQ(parsed.trace, "");
  // Blanks skipped after "[" do not count against the command's length.
  const Parsed padded = Parse("[   " + inner1023 + "]");
  EXPECT_EQ(padded.result, 1u);
  EXPECT_EQ(padded.trace, "");
}

TEST(DialogueScriptTest, ReadPeeksAndGetTakes) {
  script::Group group;
  script::SCmd cmd;
  // On an empty queue both calls report false.
  EXPECT_FALSE(group.ReadCmd(cmd));
  EXPECT_FALSE(group.GetCmd(cmd));
  ASSERT_EQ(group.Create("[RUN_CINEMA value;intro.txt]ok"), 1u);
  ASSERT_TRUE(group.ReadCmd(cmd));
  EXPECT_EQ(Show(cmd), "RUN_CINEMA(value=intro.txt)");
  // The second read returns the same command, which shows that ReadCmd removes nothing.
  ASSERT_TRUE(group.ReadCmd(cmd));
  EXPECT_EQ(Show(cmd), "RUN_CINEMA(value=intro.txt)");
  ASSERT_TRUE(group.GetCmd(cmd));
  EXPECT_EQ(Show(cmd), "RUN_CINEMA(value=intro.txt)");
  ASSERT_TRUE(group.GetCmd(cmd));
  EXPECT_EQ(Show(cmd), L('o'));
  // Create starts a new queue.
  ASSERT_EQ(group.Create("z"), 1u);
  // The letter k of the previous source was never taken, so it would appear here if Create
  // appended to the old queue.
  EXPECT_EQ(Drain(group), (std::vector<std::string>{L('z')}));
}

TEST(DialogueScriptTest, GetArgParsesOnlyTheGivenLength) {
  script::Group group;
  script::TArgList args;
  const char text[] = "a;1|b;2|c;3";
  ASSERT_TRUE(group.GetArg(text, 7, args));  // "a;1|b;2"
  // "|c;3" lies past the given length and is ignored. The end of that length closes the last
  // argument, so b keeps its value without a bar after it.
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args.back().strName, "b");
  EXPECT_EQ(args.back().strValue, "2");
  // Appends to what the list holds.
  ASSERT_TRUE(group.GetArg("z;9", 3, args));
  EXPECT_EQ(args.size(), 3u);
}

TEST(DialogueScriptTest, SkipStopsAtTheFirstOtherCharacter) {
  // Six blanks fill indices 0 to 5 and x is at 6; the blank before y must not be reached.
  const char text[] = " \t\r\n\v\fx y";
  EXPECT_EQ(LocaleString_Skip(text), text + 6);
  EXPECT_EQ(LocaleString_Skip(""), std::string(""));
  // A long run of blanks is cut after 9216 steps, with a trace.
  const std::string blanks(10000, ' ');
  testing::internal::CaptureStderr();
  const char* stop = LocaleString_Skip(blanks.c_str());
  const std::string trace = testing::internal::GetCapturedStderr();
  // The returned pointer still stands on a blank here, so a caller cannot assume that it points at
  // text.
  EXPECT_EQ(stop, blanks.c_str() + 9216);
  // Searching backwards from position 0 matches only a prefix; what follows the bracket is left
  // unchecked.
  EXPECT_EQ(trace.rfind("Infinite loop in LocaleString_Skip [", 0), 0u);
}

}  // namespace
