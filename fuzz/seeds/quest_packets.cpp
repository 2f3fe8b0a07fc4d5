// Seeds of quest_packets_fuzz: dialogue scripts of the session's commands (letters, colours and their
// closing forms, delays, questions, buttons, a confirm wait and its end, a cut scene's lock, a fade,
// map signals, quest buttons, an unknown command), a cinematic and a refused path, and quest records
// beginning, updating and ending quests with fields filled to their ends.
#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "writers/QuestScriptWriters.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A record of the target's input: kind (even: a dialogue script of skin kind / 2; odd: a quest record),
// length, body.
void AddRecord(Bytes& input, uint8_t kind, const std::string& body) {
  input.push_back(kind);
  input.push_back(static_cast<uint8_t>(body.size()));
  input.insert(input.end(), body.begin(), body.end());
}

std::string QuestBody(uint16_t index, uint8_t flags, const std::string& fields) {
  std::string body;
  body += static_cast<char>(index & 0xFF);
  body += static_cast<char>(index >> 8);
  body += static_cast<char>(flags);
  return body + fields;
}

std::string Field(const std::string& text, size_t size) {
  std::string field = text.substr(0, size);
  field.resize(size, '\0');
  return field;
}

}  // namespace

NERIM_FUZZ_SEEDS(quest_packets_fuzz) {
  using nerim::test::QuestCommand;
  using nerim::test::QuestText;
  Bytes dialogue;
  AddRecord(dialogue, 2,
            QuestText({"Hello", QuestCommand("COLOR", {{"r", "1"}, {"g", "0"}, {"b", "0"}}), "Red",
                       QuestCommand("/COLOR"), QuestCommand("DELAY", {{"value", "40"}}), "ab",
                       QuestCommand("/DELAY"), QuestCommand("NEXT"), QuestCommand("WAIT"),
                       QuestCommand("QUESTION", {{"1", "Yes"}, {"2", "No"}}), QuestCommand("DONE")}));
  AddRecord(
      dialogue, 0,
      QuestText({QuestCommand("CONFIRM_WAIT", {{"timeout", "-5"}}), QuestCommand("SLEEP", {{"value", "20"}}),
                 QuestCommand("END_CONFIRM_WAIT"), QuestCommand("FADE_OUT", {{"speed", "1"}}),
                 QuestCommand("SET_KEYBOARD_MOUSE_LOCK", {{"value", "1"}}), QuestCommand("CLEAR"),
                 QuestCommand("ADDMAPSIGNAL", {{"x", "1e30"}, {"y", "-1"}}), QuestCommand("STRANGE"),
                 QuestCommand("QUESTBUTTON", {{"idx", "3"}, {"name", "Hunt"}}),
                 QuestCommand("CLOSE_CINEMA")}));
  AddRecord(dialogue, 4, QuestCommand("RUN_CINEMA", {{"value", "../secret.txt"}}) + "x");
  AddRecord(dialogue, 4, std::string(200, 'a') + QuestCommand("ENTER") + "\xB0\xA1");
  seeds.Add("dialogues", dialogue);

  Bytes quests;
  AddRecord(
      quests, 1,
      QuestBody(7, 0x7F,
                std::string(1, '\1') + Field("Hunt", 31) + Field("Time", 17) + std::string("\x3c\0\0\0", 4) +
                    Field("Wolves", 17) + std::string("\3\0\0\0", 4) + Field("ring.tga", 25)));
  AddRecord(quests, 3, QuestBody(8, 0x02, std::string(31, 'T')));
  AddRecord(
      quests, 5,
      QuestBody(7, 0x58, std::string("\xff\xff\xff\x7f", 4) + std::string(17, 'c') + std::string(25, 'i')));
  AddRecord(quests, 7, QuestBody(7, 0x01, std::string(1, '\0')));
  AddRecord(quests, 9, QuestBody(9, 0x20, "\1"));
  seeds.Add("quests", quests);
}
