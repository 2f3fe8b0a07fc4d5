// The keeper's quest: at entry one quest with a title and a clock of 300 s; a click on the keeper is
// answered with a dialogue (coloured letters, a question of three answers); "I will" with a second (a
// map signal east of the start, on the atlas, and a "done" button). "Comprar" opens the merchant's
// shop (the whole game's chain, DemoWholeGame.cpp); "Not now" brings nothing.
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

  static std::string FirstDialogue() {
    return QuestText({QuestCommand("COLOR256", {{"r", "255"}, {"g", "200"}, {"b", "80"}}), kNpcName,
                      QuestCommand("/COLOR256"), ": The wolves came down to the meadow again.",
                      QuestCommand("ENTER"), "Will you drive them off?", QuestCommand("ENTER"),
                      QuestCommand("QUESTION", {{"1", "I will"}, {"2", "Comprar"}, {"3", "Not now"}})});
  }

  static std::string SecondDialogue() {
    return QuestText({"They gather east of here. I marked the place on your map.", QuestCommand("ENTER"),
                      QuestCommand("ADDMAPSIGNAL", {{"x", std::to_string(kDemoQuestSignalX)},
                                                    {"y", std::to_string(kDemoQuestSignalY)}}),
                      QuestCommand("DONE")});
  }
};

}  // namespace

std::unique_ptr<DemoFeature> MakeDemoQuest() {
  return std::make_unique<DemoQuest>();
}

}  // namespace nerim::demo_servers
