// The quest list through the fake game server: the quest records begin, update and end quests, the
// game window hears "RefreshQuest" after each, and the quest module reads titles, icons, counters and
// the clocks' seconds left as the game clock runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "CollectorTrap.h"
#include "GraphicImage.h"
#include "NetFeaturePackets.h"
#include "QuestWorld.h"
#include "ResourceManager.h"
#include "ScriptHandle.h"
#include "ScriptWorld.h"

namespace nerim::test::quest {
namespace {

using Texts = std::vector<std::string>;
using net::Writer;
namespace packet = net::packet;

enum : uint8_t {
  kBegin = 0x01,
  kTitle = 0x02,
  kClockName = 0x04,
  kClockValue = 0x08,
  kCounterName = 0x10,
  kCounterValue = 0x20,
  kIcon = 0x40,
};

// A record's fields in flag order; an absent one is left out.
struct Fields {
  int begin = -1;
  const char* title = nullptr;
  const char* clockName = nullptr;
  int64_t clockValue = INT64_MIN;
  const char* counterName = nullptr;
  int64_t counterValue = INT64_MIN;
  const char* icon = nullptr;
};

net::Bytes Record(uint16_t index, const Fields& f) {
  uint8_t flags = 0;
  Writer w;
  if (f.begin >= 0) flags |= kBegin, w.U8(static_cast<uint8_t>(f.begin));
  if (f.title) flags |= kTitle, w.Text(f.title, 31);
  if (f.clockName) flags |= kClockName, w.Text(f.clockName, 17);
  if (f.clockValue != INT64_MIN) flags |= kClockValue, w.U32(static_cast<uint32_t>(f.clockValue));
  if (f.counterName) flags |= kCounterName, w.Text(f.counterName, 17);
  if (f.counterValue != INT64_MIN) flags |= kCounterValue, w.U32(static_cast<uint32_t>(f.counterValue));
  if (f.icon) flags |= kIcon, w.Text(f.icon, 25);
  return packet::QuestInfo(index, flags, w.bytes);
}

class QuestListTest : public QuestSessionTest {
 protected:
  // The list as the quest module reads it: "index:title|counter name=value|clock name=left".
  Texts List() {
    Texts out;
    const int count = std::stoi(Call("quest.GetQuestCount()"));
    for (int i = 0; i < count; ++i) {
      const std::string at = std::to_string(i);
      out.push_back(Call("quest.GetQuestIndex(" + at + ")") + ":" +
                    Call("(lambda d: '%s|%s=%d' % (d[0], d[2], d[3]))(quest.GetQuestData(" + at + "))") +
                    "|" + Call("'%s=%d' % quest.GetQuestLastTime(" + at + ")"));
    }
    return out;
  }
  // The image the icon handle of the quest at a position names.
  CGraphicImage* Icon(int position) {
    const std::string handle = Call("quest.GetQuestData(" + std::to_string(position) + ")[1]");
    return static_cast<CGraphicImage*>(
        CScriptHandleRegistry::Instance().Find(std::stoll(handle), SCRIPT_HANDLE_IMAGE));
  }
  static CResource* Resource(const std::string& path) {
    return CResourceManager::Instance().GetResourcePointer(path.c_str());
  }
};

TEST_F(QuestListTest, RecordsBeginUpdateAndEndQuests) {
  struct Case {
    const char* name;
    net::Bytes record;
    Texts calls;
    Texts list;
  };
  const std::string title31(31, 'T');
  const std::string title30(30, 'T');  // what a full field keeps: its last byte is the terminator's
  const Case kCases[] = {
      {"a quest begins",
       Record(12, {.begin = 1,
                   .title = "Hunt",
                   .clockName = "Time",
                   .clockValue = -1,
                   .counterName = "Wolves",
                   .counterValue = 3}),
       {"game.RefreshQuest()"},
       {"12:'Hunt|Wolves=3'|'Time=0'"}},
      {"an update of an unknown quest makes it",
       Record(20, {.counterValue = 7}),
       {"game.RefreshQuest()"},
       {"12:'Hunt|Wolves=3'|'Time=0'", "20:'|=7'|'=0'"}},
      {"empty strings keep the stored ones",
       Record(12, {.title = "", .clockName = "", .counterName = "", .counterValue = 4, .icon = ""}),
       {"game.RefreshQuest()"},
       {"12:'Hunt|Wolves=4'|'Time=0'", "20:'|=7'|'=0'"}},
      {"a title of 31 bytes without a zero byte",
       Record(20, {.title = title31.c_str()}),
       {"game.RefreshQuest()"},
       {"12:'Hunt|Wolves=4'|'Time=0'", "20:'" + title30 + "|=7'|'=0'"}},
      {"a quest begun again moves to the end",
       Record(12, {.begin = 1, .title = "Again"}),
       {"game.RefreshQuest()"},
       {"20:'" + title30 + "|=7'|'=0'", "12:'Again|=0'|'=0'"}},
      {"a quest ends",
       Record(20, {.begin = 0}),
       {"game.BINARY_ClearQuest(20)", "game.RefreshQuest()"},
       {"12:'Again|=0'|'=0'"}},
      {"an unknown quest ends",
       Record(99, {.begin = 0}),
       {"game.BINARY_ClearQuest(99)", "game.RefreshQuest()"},
       {"12:'Again|=0'|'=0'"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Deliver({c.record}));
    EXPECT_EQ(TakeScriptCalls(), c.calls);
    EXPECT_EQ(List(), c.list);
  }
  EXPECT_EQ(Call("quest.Clear()"), "None");
  EXPECT_EQ(List(), Texts{});
}

TEST_F(QuestListTest, ClocksCountDownFromTheSecondTheyWereSet) {
  SetMs(100000);
  ASSERT_TRUE(Deliver({Record(5, {.begin = 1, .clockName = "Left", .clockValue = 60})}));
  SetMs(145000);
  EXPECT_EQ(Call("quest.GetQuestLastTime(0)"), "('Left', 15)");
  SetMs(165000);
  EXPECT_EQ(Call("quest.GetQuestLastTime(0)"), "('Left', -5)") << "past its end";
  // A new value restarts the clock at the current second.
  ASSERT_TRUE(Deliver({Record(5, {.clockValue = 30})}));
  SetMs(175000);
  EXPECT_EQ(Call("quest.GetQuestLastTime(0)"), "('Left', 20)");
  ASSERT_TRUE(Deliver({Record(5, {.clockValue = -1})}));
  EXPECT_EQ(Call("quest.GetQuestLastTime(0)"), "('Left', 0)");
  ASSERT_TRUE(Deliver({Record(5, {.clockValue = INT32_MAX})}));
  SetMs(100000);
  EXPECT_EQ(Call("quest.GetQuestLastTime(0)"), "('Left', 2147483647)") << "held to the int range";
}

TEST_F(QuestListTest, IconsComeFromTheQuestIconFolderOrTheDefaultScroll) {
  ASSERT_TRUE(
      Deliver({Record(1, {.begin = 1, .icon = "ring.tga"}), Record(2, {.begin = 1}),
               Record(3, {.begin = 1, .icon = "../../x.tga"}), Record(4, {.begin = 1, .icon = "sub/x.tga"}),
               Record(5, {.begin = 1, .icon = "a\\b.tga"})}));
  ASSERT_NE(Icon(0), nullptr);
  EXPECT_EQ(static_cast<CResource*>(Icon(0)), Resource("d:/tolv work/ui/game/quest/questicon/ring.tga"));
  for (int position : {1, 2, 3, 4}) {
    SCOPED_TRACE(position);
    EXPECT_EQ(static_cast<CResource*>(Icon(position)), Resource("season1/icon/scroll_open.tga"));
  }
}

TEST_F(QuestListTest, TheModulesAnswersToPositionsAndArguments) {
  ASSERT_TRUE(Deliver({Record(0xFFFF, {.begin = 1, .title = "Last"})}));
  struct Case {
    const char* call;
    const char* answer;
  };
  const Case kCases[] = {
      {"quest.QUEST_MAX_NUM", "5"},
      {"quest.GetQuestCount()", "1"},
      {"quest.GetQuestIndex(0)", "65535"},
      {"quest.GetQuestIndex(1)", "None"},
      {"quest.GetQuestData(-1)", "None"},
      {"quest.GetQuestLastTime(2)", "None"},
      {"quest.GetQuestData('0')", "TypeError"},
      {"quest.GetQuestData()", "TypeError"},
      {"quest.GetQuestLastTime(None)", "TypeError"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.call);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Call(c.call), c.answer);
    const std::string log = testing::internal::GetCapturedStderr();
    if (std::string(c.answer) == "None") {
      EXPECT_NE(log.find("Failed to find quest by index"), std::string::npos) << log;
    }
  }
}

// The quests found by their index, with the gaps removals leave closed up only when positions are
// read (or the gaps outnumber the quests), answer as a plain list in arrival order does: a random run
// of begins, ends, makes and updates over a few indexes, the list read by position now and then.
TEST_F(QuestTest, TheListAnswersAsAPlainListInArrivalOrder) {
  struct Plain {
    DWORD index;
    std::string title;
    int counter;
  };
  std::vector<Plain> plain;
  const auto at = [&plain](DWORD index) {
    return std::find_if(plain.begin(), plain.end(), [index](const Plain& p) { return p.index == index; });
  };
  std::mt19937 random(5);
  for (int step = 0; step < 6000; ++step) {
    const DWORD index = random() % 40;
    const std::string title = "t" + std::to_string(step);
    switch (random() % 5) {
      case 0: {
        CPythonQuest::SQuestInstance quest;
        quest.dwIndex = index;
        quest.strTitle = title;
        quests().RegisterQuestInstance(quest);
        if (at(index) != plain.end()) plain.erase(at(index));
        plain.push_back({index, title, 0});
        break;
      }
      case 1:
        quests().DeleteQuestInstance(index);
        if (at(index) != plain.end()) plain.erase(at(index));
        break;
      case 2:
        ASSERT_EQ(quests().IsQuest(index), at(index) != plain.end()) << step;
        if (!quests().IsQuest(index)) {
          quests().MakeQuest(index);
          plain.push_back({index, "", 0});
        }
        break;
      default:
        quests().SetQuestTitle(index, title.c_str());
        quests().SetQuestCounterValue(index, step);
        if (at(index) != plain.end()) at(index)->title = title, at(index)->counter = step;
        break;
    }
    ASSERT_EQ(quests().GetQuestCount(), static_cast<int>(plain.size())) << step;
    if (random() % 8 != 0) continue;
    for (size_t position = 0; position <= plain.size(); ++position) {
      CPythonQuest::SQuestInstance* quest = nullptr;
      ASSERT_EQ(quests().GetQuestInstancePtr(static_cast<DWORD>(position), &quest), position < plain.size());
      if (position == plain.size()) break;
      ASSERT_EQ(quest->dwIndex, plain[position].index) << "step " << step << " position " << position;
      ASSERT_EQ(quest->strTitle, plain[position].title) << step;
      ASSERT_EQ(quest->iCounterValue, plain[position].counter) << step;
    }
  }
}

// The answers are made of the quest as it was when looked up: a finalizer that clears the list while
// the answer's tuple is made changes nothing of it. The texts are long enough to live on the heap,
// where a freed one reads as other bytes.
TEST_F(QuestTest, AFinalizerThatClearsTheQuestsChangesNoAnswerBeingMade) {
  StderrCapture quiet;  // the calls after the clear log the missing quest
  const auto remake = [this] {
    quests().Clear();
    CPythonQuest::SQuestInstance quest;
    quest.dwIndex = 7;
    quest.strTitle = "The wolves of the northern pass";
    quest.strClockName = "Time before the pass closes";
    quest.strCounterName = "Wolves hunted down so far";
    quest.iClockValue = 90;
    quest.iCounterValue = 4;
    quests().RegisterQuestInstance(quest);
  };
  const DestroyedRecords kRows[] = {
      {"quest.GetQuestData", "(0,)", "quest.Clear()"},
      {"quest.GetQuestLastTime", "(0,)", "quest.Clear()"},
  };
  for (const DestroyedRecords& row : kRows) ExpectAnswerOutlivesDestroy(row, remake);
}

}  // namespace
}  // namespace nerim::test::quest
