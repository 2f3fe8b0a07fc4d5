// Quest-script texts as the game server and the packs hold them: letters as they stand, commands
// bracketed with name;value arguments ("[DELAY value;500]", "[QUESTION 1;Yes|2;No]"), and cinematic
// script files in an archive.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "PlovArchiveWriter.h"

namespace nerim::test {

using QuestArgs = std::vector<std::pair<std::string, std::string>>;

// One command: "[NAME]" or "[NAME a;1|b;2]"; a closing form is named with its "/".
std::string QuestCommand(const std::string& name, const QuestArgs& args = {});
// The parts (letters and commands) one after the other.
std::string QuestText(const std::vector<std::string>& parts);
// Adds each (path, text) as a cinematic script file of the archive.
void AddCinematics(PlovArchiveWriter& archive, const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace nerim::test
