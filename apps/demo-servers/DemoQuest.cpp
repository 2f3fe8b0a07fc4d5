// The keeper's quest: at entry one quest with a title and a clock of 300 s, which ends the quest when
// it runs out; a click on the keeper is answered with a dialogue (its name in its colour on a line of
// its own, a question of three answers); "I will" with a second (a map signal east of the start, on
// the atlas, and a "done" button). "I want to buy" opens the merchant's shop (the whole game's chain,
// DemoWholeGame.cpp); "Not now" brings nothing. The dialogues' lines end between words before the
// letter count at which the client breaks a line by itself.
#include <string>
#include <utility>
#include <vector>

#include "DemoFeatures.h"
#include "DemoWorld.h"
#include "NetFeaturePackets.h"

namespace nerim::demo_servers {

namespace {

namespace packet = test::net::packet;
// A bracketed command with its name;value arguments (the servers link none of the tests' writers).
std::string QuestCommand(const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& args = {}) {
  std::string text = "[" + name;
  for (size_t i = 0; i < args.size(); ++i)
    text += (i == 0 ? " " : "|") + args[i].first + ";" + args[i].second;
  return text + "]";
}

std::string QuestText(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += part;
  return text;
}

constexpr uint8_t kHeaderOnClick = 26, kHeaderScriptAnswer = 29;
constexpr uint8_t kQuestBegin = 0x01, kQuestTitle = 0x02, kQuestClockName = 0x04, kQuestClockValue = 0x08;

class DemoQuest : public DemoFeature {
 public:
  void OnEnterGame(std::vector<test::net::Bytes>* out) override {
    test::net::Writer fields;
    fields.U8(1).Text(kDemoQuestTitle, 31).Text("Time left", 17).U32(kDemoQuestSeconds);
    out->push_back(packet::QuestInfo(
        kDemoQuestIndex, kQuestBegin | kQuestTitle | kQuestClockName | kQuestClockValue, fields.bytes));
  }

  // The clock's end ends the quest: the client takes it off its list.
  void Tick(uint32_t sinceEnterMs, std::vector<test::net::Bytes>* out) override {
    if (ended_ || sinceEnterMs < kDemoQuestSeconds * 1000u) return;
    ended_ = true;
    out->push_back(DemoQuestEnd());
  }

  void OnRequest(const test::net::ClientRequest& request, std::vector<test::net::Bytes>* out) override {
    if (request.header == kHeaderOnClick && request.bytes.size() >= 5 && ReadVid(request.bytes) == kNpcVID)
      out->push_back(packet::Script(0, FirstDialogue()));
    else if (request.header == kHeaderScriptAnswer && request.bytes.size() == 2 &&
             request.bytes[1] == kDemoQuestAnswerAccept)
      out->push_back(packet::Script(0, SecondDialogue()));
  }

 private:
  static uint32_t ReadVid(const test::net::Bytes& bytes) {
    return uint32_t(bytes[1]) | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]) << 16 | uint32_t(bytes[4]) << 24;
  }

  // Colour holds for a whole line: the name's line is broken before the text in white begins.
  static std::string FirstDialogue() {
    return QuestText({QuestCommand("COLOR256", {{"r", "255"}, {"g", "200"}, {"b", "80"}}), kNpcName,
                      QuestCommand("/COLOR256"), QuestCommand("ENTER"),
                      "The wolves came down again.", QuestCommand("ENTER"),
                      "Will you drive them off?", QuestCommand("ENTER"),
                      QuestCommand("QUESTION", {{"1", "I will"}, {"2", "I want to buy"}, {"3", "Not now"}})});
  }

  static std::string SecondDialogue() {
    return QuestText({"They gather east of here.", QuestCommand("ENTER"), "I marked it on your map.",
                      QuestCommand("ENTER"),
                      QuestCommand("ADDMAPSIGNAL", {{"x", std::to_string(kDemoQuestSignalX)},
                                                    {"y", std::to_string(kDemoQuestSignalY)}}),
                      QuestCommand("DONE")});
  }

  bool ended_ = false;
};

}  // namespace

test::net::Bytes DemoQuestEnd() {
  return packet::QuestInfo(kDemoQuestIndex, kQuestBegin, test::net::Writer().U8(0).bytes);
}

std::unique_ptr<DemoFeature> MakeDemoQuest() {
  return std::make_unique<DemoQuest>();
}

}  // namespace nerim::demo_servers
