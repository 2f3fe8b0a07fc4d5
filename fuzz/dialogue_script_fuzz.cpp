// Arbitrary bytes as a dialogue script, and as the argument text of one command: the queue holds only
// commands within the limits, whatever the parse answered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Parser.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckArguments(const script::TArgList& args) {
  for (const script::SArgumet& arg : args) {
    Check(!arg.strName.empty() && arg.strName.size() <= 32);
    Check(arg.strValue.size() <= 128);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  script::Group group;
  const DWORD lines = group.Create(source);
  if (lines != 0xFFFFFFFFu) Check(lines <= size + 1);

  script::SCmd peeked, cmd;
  while (group.ReadCmd(peeked)) {
    Check(group.GetCmd(cmd));
    Check(cmd.name == peeked.name && cmd.argList.size() == peeked.argList.size());
    // A letter of plain text always holds its character, but a bracketed "[LETTER value;]" is a
    // command like any other and may hold nothing: no check on a LETTER's value.
    Check(cmd.name.size() <= 1023);
    CheckArguments(cmd.argList);
  }

  script::TArgList args;
  group.GetArg(source.c_str(), static_cast<int>(source.size()), args);
  CheckArguments(args);
  return 0;
}
