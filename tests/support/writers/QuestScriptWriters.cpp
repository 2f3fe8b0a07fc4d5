/*
 * Assembles quest script text from commands and plain parts, and stores finished texts in an
 * archive as raw entries.
 */
#include "QuestScriptWriters.h"

namespace nerim::test {

std::string QuestCommand(const std::string& name, const QuestArgs& args) {
  std::string text = "[" + name;
  for (size_t i = 0; i < args.size(); ++i) {
    // Arguments (x, 1) and (y, 2) of command a give "[a x;1|y;2]"; separators inside names or
    // values are not escaped.
    text += i == 0 ? " " : "|";
    text += args[i].first + ";" + args[i].second;
  }
  return text + "]";
}

std::string QuestText(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += part;
  return text;
}

void AddCinematics(PlovArchiveWriter& archive,
                   const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [path, text] : files) archive.Add(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace nerim::test
