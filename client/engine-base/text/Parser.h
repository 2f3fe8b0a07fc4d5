#pragma once

// Dialogue scripts: text to type out character by character mixed with bracketed commands, such as
// "Hello[ENTER][DELAY value;500]". script::Group turns a script into a queue of commands in which every
// visible character is a LETTER command of its own. Built and consumed on the game thread.

#include <windows.h>

#include <list>
#include <string>
#include <utility>

namespace script {

struct SArgumet {
  SArgumet() = default;
  SArgumet(std::string name, std::string value) : strName(std::move(name)), strValue(std::move(value)) {}

  std::string strName;
  std::string strValue;
};

typedef std::list<SArgumet> TArgList;

struct SCmd {
  std::string name;
  TArgList argList;
};

class Group {
 public:
  Group();
  ~Group();

  // Clears the queue and parses source into it. Returns the number of lines (line feeds, plus one unless
  // the last character handled was a line break), or 0xFFFFFFFF on an error, which is traced; the commands
  // parsed before the error stay queued.
  DWORD Create(const std::string& source);
  // Copies the first command into cmd and removes it; false when the queue is empty.
  bool GetCmd(SCmd& cmd);
  // The same without removing it.
  bool ReadCmd(SCmd& cmd);
  // Parses the first length bytes of an argument text ("name;value|name;value") onto arguments; false
  // (traced) for an argument without a name or a name or value that is too long.
  bool GetArg(const char* text, int length, TArgList& arguments);

 private:
  std::string m_strName;  // kept for the owner; the parser never touches it
  std::list<SCmd> m_cmdList;
};

}  // namespace script

// Steps over blank characters (and characters of more than one byte) of the default code page, at most
// 9216 of them; stops at a zero byte or any other character.
const char* LocaleString_Skip(const char* text);
