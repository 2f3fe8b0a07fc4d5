// Quest dialogues through the fake game server on 127.0.0.1: the server's script packets open the
// game window's quest dialogue, whose window (Python, logging every callback) drives its set through
// the event module every frame; answers and quest buttons go back to the server. Callbacks that
// clear sets, even the one whose command runs, and dialogue windows the scripts drop (run under
// AddressSanitizer in the asan preset).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetFeaturePackets.h"
#include "PythonMiniMap.h"
#include "QuestScripts.h"
#include "QuestWorld.h"
#include "ScriptWorld.h"
#include "writers/QuestScriptWriters.h"

namespace nerim::test::quest {
namespace {

using Texts = std::vector<std::string>;
namespace packet = net::packet;

// "조각난 용혼석?....", EUC-KR: the quest whose button is highlighted.
const std::string kHighlightedQuest = "\xC1\xB6\xB0\xA2\xB3\xAD \xBF\xEB\xC8\xA5\xBC\xAE?....";
// The same as the scripts' repr() writes it.
const std::string kHighlightedRepr = "'\\xc1\\xb6\\xb0\\xa2\\xb3\\xad \\xbf\\xeb\\xc8\\xa5\\xbc\\xae?....'";

// Adds a bounded way to run frames up to the next point where a set stops for the player.
class QuestDialogueTest : public QuestSessionTest {
 protected:
  // Frames until the set waits (bounded).
  void FramesUntilWait(int index) {
    // At the default 17 ms a frame the limit is 3.4 seconds of engine time; a set that never waits
    // then fails the assertion below instead of hanging the test.
    for (int frame = 0; frame < 200 && !events().IsWait(index); ++frame) Frame();
    ASSERT_TRUE(events().IsWait(index));
  }
};

// Follows one dialogue from packet to answer: typed text with colour and delay, the button and the
// wait, then the question and the bytes the client sends back.
TEST_F(QuestDialogueTest, TheServersDialogueIsTypedAndAnsweredThroughTheEventModule) {
  const std::string text = QuestText(
      {"Hello", QuestCommand("ENTER"), QuestCommand("COLOR", {{"r", "1"}, {"g", "0"}, {"b", "0"}}), "Red",
       QuestCommand("/COLOR"), QuestCommand("ENTER"), QuestCommand("DELAY", {{"value", "100"}}), "ab",
       QuestCommand("/DELAY"), QuestCommand("NEXT"), QuestCommand("WAIT"),
       QuestCommand("QUESTION", {{"1", "Yes"}, {"2", "No"}, {"3", "Later"}}), QuestCommand("QUESTION")});
  // The 3 is the skin, which the game window receives along with slot 0, the first free one.
  ASSERT_TRUE(Deliver({packet::Script(3, text)}));
  EXPECT_EQ(TakeScriptCalls(), (Texts{"game.OpenQuestWindow(3, 0)"}));
  ASSERT_NE(events().GetEventSet(0), nullptr);
  EXPECT_EQ(events().GetEventSet(0)->iVisibleLineCount, 30);

  // One frame takes "Hello" and the ENTER behind it, so the finished line is followed by a current
  // line that is still empty.
  Frame();
  EXPECT_EQ(Lines(0), (Texts{"Hello", ""})) << "five letters and the line break in the first frame";
  FramesUntilWait(0);
  EXPECT_EQ(Lines(0), (Texts{"Hello", "Red", "ab"}));
  EXPECT_EQ(TakeScriptCalls(), (Texts{"dialog.MakeNextButton(0)"}));
  EXPECT_EQ(Call("event.GetLineCount(0)"), "4") << "two lines and the button's two";
  // The set sits at (40, 300): the script's y negated.
  EXPECT_EQ(events().GetEventSet(0)->iy, 300);

  // Skip has to end the wait at once: if the set still waited, the loop below would run no frame
  // and no question would be logged.
  ASSERT_TRUE(Script("event.Skip(0)"));
  FramesUntilWait(0);
  // The answers keyed "1" to "3" reach the window as indices 0 to 2, after a call that gives their
  // count.
  EXPECT_EQ(TakeScriptCalls(), (Texts{"dialog.MakeQuestion(3)", "dialog.AppendQuestion('Yes', 0)",
                                      "dialog.AppendQuestion('No', 1)", "dialog.AppendQuestion('Later', 2)"}))
      << "a question without answers calls nothing";
  ASSERT_TRUE(Script("event.SelectAnswer(0, 2)"));
  // The record is the byte 29 followed by the chosen answer.
  EXPECT_TRUE(SentRecord({29, 2}));
  ASSERT_TRUE(Script("event.QuestButtonClick(0x01020304)"));
  // The button's index follows the byte 66 in little-endian order, so 0x01020304 goes out as 4, 3,
  // 2, 1.
  EXPECT_TRUE(SentRecord({66, 4, 3, 2, 1}));
  // An empty slot in range still answers; one out of range does not.
  ASSERT_TRUE(
      Script("event.ClearEventSet(0)\nevent.SelectAnswer(0, 1)\nevent.SelectAnswer(5, 3)\n"
             "event.SelectAnswer(0, 4)"));
  // The two records must be adjacent in the sent bytes, which proves that the call for slot 5 put
  // nothing between them.
  EXPECT_TRUE(SentRecord({29, 1, 29, 4}));
}

// Runs a long list of commands in two passes, split by an unknown command in the middle, and
// checks which receiver gets each one: the minimap, the interface window or the dialogue window.
TEST_F(QuestDialogueTest, MapSignalsQuestButtonsAndTheInterfaceWindow) {
  // The quest buttons, the dungeon result and the item selection are logged under "game" because
  // this window is registered for them.
  ASSERT_TRUE(Script("event.SetInterfaceWindow(game)"));
  const std::string text = QuestText(
      {QuestCommand("ADDMAPSIGNAL", {{"x", "100.5"}, {"y", "200"}}),
       QuestCommand("SETCMAPPOS", {{"x", "5"}, {"y", "6"}}),
       QuestCommand("CLEARMAPSIGNAL"),
       QuestCommand("QUESTBUTTON", {{"idx", "7"}, {"name", kHighlightedQuest}}),
       QuestCommand("QUESTBUTTON",
                    {{"idx", "7"}, {"name", kHighlightedQuest}, {"icon_type", "1"}, {"icon_name", "x.tga"}}),
       QuestCommand("QUESTBUTTON",
                    {{"idx", "8"}, {"name", "Hunt"}, {"icon_type", "2"}, {"icon_name", "scroll.tga"}}),
       QuestCommand("QUESTBUTTON", {{"idx", "9"}, {"name", "Plain"}}),
       QuestCommand("QUESTBUTTON_CLOSE", {{"idx", "9"}}),
       QuestCommand("DUNGEON_RESULT", {{"killstone_count", "1"},
                                       {"killmob_count", "2"},
                                       {"find_hidden", "3"},
                                       {"hidden_total", "4"},
                                       {"use_potion", "5"},
                                       {"is_revived", "6"},
                                       {"killallmob", "7"},
                                       {"total_time", "8"},
                                       {"bonus_exp", "9"}}),
       QuestCommand("SELECT_ITEM"),
       QuestCommand("STRANGE"),
       QuestCommand("ITEM", {{"value", std::to_string(kSwordVnum)}}),
       " ",
       QuestCommand("MOB", {{"value", std::to_string(kWolfVnum)}}),
       QuestCommand("LEFTIMAGE", {{"src", "l.tga"}}),
       QuestCommand("TOPIMAGE", {{"src", "t.tga"}}),
       QuestCommand("BGIMAGE", {{"src", "b.tga"}}),
       QuestCommand("TITLE_IMAGE", {{"src", "title.tga"}}),
       QuestCommand("IMAGE", {{"x", "1"}, {"y", "2"}, {"src", "i.tga"}}),
       QuestCommand("WINDOW_SIZE", {{"width", "300"}, {"height", "200"}}),
       QuestCommand("INPUT"),
       QuestCommand("INSERT_IMAGE",
                    {{"image_name", "p.tga"}, {"title", "T"}, {"desc", "D"}, {"index", "1"}, {"total", "2"}}),
       QuestCommand("INSERT_MULTIPLE_IMAGES",
                    {{"image_type", "item"}, {"idx", "5"}, {"title", "T"}, {"index", "2"}}),
       QuestCommand("INSERT_IMAGE_SHOW_ITEM_TOOLTIP", {{"vnum", "10"}, {"index", "1"}, {"total", "3"}}),
       QuestCommand("FADE_IN", {{"speed", "0.5"}}),
       QuestCommand("WHITE_OUT", {{"speed", "2"}}),
       QuestCommand("DONE")});
  ASSERT_TRUE(Deliver({packet::Script(1, text)}));
  // Drops the opening of the dialogue window, so that the lists below hold only what the commands
  // call.
  TakeScriptCalls();
  // The capture has to begin before the pass that meets the unknown command, since the parser's
  // message goes to stderr.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(Script("event.AllProcessEventSet(0)"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find(" !! PARSING ERROR - Strange Command : STRANGE"),
            std::string::npos);
  // The coordinates arrive as text and are passed on as numbers; one SETCMAPPOS gives two calls,
  // opening the atlas and then centring it.
  EXPECT_EQ(miniMap_->TakeCalls(), (Texts{"AddSignalPoint(100.5, 200)", "OpenAtlasWindow()",
                                          "SetAtlasCenterPosition(5, 6)", "ClearAllSignalPoint()"}));
  // The highlighted name decides the first two calls: with or without an icon in the command, the
  // window gets 'highlight' and an empty icon name. Button 8 keeps its own icon type, as a string,
  // and button 9, which has no icon, goes through RecvQuest.
  EXPECT_EQ(TakeScriptCalls(),
            (Texts{"game.BINARY_RecvQuest(7, " + kHighlightedRepr + ", 'highlight', '')",
                   "game.BINARY_RecvQuest(7, " + kHighlightedRepr + ", 'highlight', '')",
                   "game.BINARY_RecvQuest(8, 'Hunt', '2', 'scroll.tga')", "game.RecvQuest(9, 'Plain')",
                   "game.BINARY_ClearQuest(9)", "game.ShowDungeonResult(1, 2, 3, 4, 5, 6, 7, 8, 9)",
                   "game.BINARY_OpenSelectItemWindow()"}))
      << "stopped at the unknown command";
  // The second pass resumes behind the unknown command, which has been consumed; were it still
  // there, the pass would stop on it again. Arguments left out of a command show as defaults:
  // INSERT_MULTIPLE_IMAGES has no description and no total, so '' and 0 are logged.
  ASSERT_TRUE(Script("event.AllProcessEventSet(0)"));
  EXPECT_EQ(
      TakeScriptCalls(),
      (Texts{"dialog.OnLeftImage('l.tga')", "dialog.OnTopImage('t.tga')", "dialog.OnBackgroundImage('b.tga')",
             "dialog.OnTitleImage('title.tga')", "dialog.OnImage(1, 2, 'i.tga')", "dialog.OnSize(300, 200)",
             "dialog.OnInput()", "dialog.OnInsertImage('p.tga', 'T', 'T', 'D', 1, 2)",
             "dialog.OnInsertItemIcon('item', 5, 'T', '', 2, 0)",
             "dialog.OnInsertImageShowItemToolTip(10, 1, 3)", "dialog.FadeIn(0.5)", "dialog.WhiteOut(2.0)",
             "dialog.MakeNextButton(1)", "dialog.DoneEvent()"}));
  // ITEM and MOB put names in the text by looking up 10 and 101 in the loaded tables; the " "
  // between the commands is kept as the space.
  EXPECT_EQ(Lines(0).front(), "Kilic Kurt");
  EXPECT_EQ(Call("event.GetLineCount(0)"), "7")
      << "one line, the two inserted pictures' and the button's lines";
}

// Repeats the map commands with the production minimap, checking its stored points and the calls
// on its atlas window in place of the recorded calls.
TEST_F(QuestDialogueTest, MapSignalsOnTheRealMinimapAndItsAtlasWindow) {
  // The recording minimap goes before the real one is constructed; TearDown's later reset of the
  // empty pointer does nothing.
  miniMap_.reset();
  CPythonMiniMap miniMap;
  ASSERT_TRUE(Script("atlas = Recorder('atlas')"));
  miniMap.RegisterAtlasWindow(ScriptWorld::Get().Main("atlas"));
  ASSERT_TRUE(
      Deliver({packet::Script(1, QuestText({QuestCommand("ADDMAPSIGNAL", {{"x", "1200"}, {"y", "3400.5"}}),
                                            QuestCommand("SETCMAPPOS", {{"x", "12"}, {"y", "34"}}),
                                            QuestCommand("WAIT"), QuestCommand("CLEARMAPSIGNAL")}))}));
  TakeScriptCalls();
  Frame();
  // The first frame has already run ADDMAPSIGNAL, and the fraction in 3400.5 survives the parsing.
  ASSERT_EQ(miniMap.GetSignalPoints().size(), 1u);
  EXPECT_EQ(miniMap.GetSignalPoints()[0].x, 1200.0f);
  EXPECT_EQ(miniMap.GetSignalPoints()[0].y, 3400.5f);
  Frame();
  EXPECT_EQ(TakeScriptCalls(), (Texts{"atlas.Show()", "atlas.SetCenterPositionAdjust(12, 34)"}));
  Frame();
  ASSERT_TRUE(events().IsWait(0));
  // The wait holds CLEARMAPSIGNAL back, so the point stays until Skip lets the set go on.
  EXPECT_EQ(miniMap.GetSignalPoints().size(), 1u);
  ASSERT_TRUE(Script("event.Skip(0)"));
  Frame();
  EXPECT_TRUE(miniMap.GetSignalPoints().empty());
  // The window is unregistered while the local minimap still exists; it is destroyed at the end of
  // this body, before TearDown runs.
  miniMap.UnregisterAtlasWindow();
}

// A message that begins with RUN_CINEMA takes its script from the packs. A path that can't be used
// leaves neither a set nor a window behind.
TEST_F(QuestDialogueTest, CinematicScriptsFromThePacksAndRefusedPaths) {
  ASSERT_TRUE(
      Deliver({packet::Script(2, QuestCommand("RUN_CINEMA", {{"value", kCinemaFile}}) + "server text")}));
  EXPECT_EQ(TakeScriptCalls(), (Texts{"game.OpenQuestWindow(2, 0)"}));
  ASSERT_TRUE(Script("event.AllProcessEventSet(0)"));
  // Only the file's text is typed: the "server text" behind the command in the message does not
  // appear.
  EXPECT_EQ(Lines(0), (Texts{"Scene"}));
  // CLOSE_CINEMA ends the dialogue and also gives the camera back, which the next check reads from
  // the application's log.
  EXPECT_EQ(TakeScriptCalls(), (Texts{"dialog.DoneEvent()"})) << "the cut scene's end";
  EXPECT_EQ(application_.camera, (Texts{"SetDefaultCamera()"}));
  for (const char* path : {"cinema/missing.txt", "../x"}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(Deliver({packet::Script(2, QuestCommand("RUN_CINEMA", {{"value", path}}) + "server text")}));
    // The first dialogue still holds slot 0, so the count stays at 1 and the log stays empty for
    // both paths.
    EXPECT_EQ(TakeScriptCalls(), Texts{}) << "no window";
    EXPECT_EQ(events().GetSlotCount(), 1u) << "no set";
  }
  // The module registers by file and by text as the connection does.
  EXPECT_EQ(Call("event.RegisterEventSet('" + std::string(kCinemaFile) + "')"), "1");
  // A refused registration gives -1, where the good file above got slot 1, the next after the
  // dialogue's slot 0.
  EXPECT_EQ(Call("event.RegisterEventSet('cinema/missing.txt')"), "-1");
  EXPECT_EQ(Call("event.RegisterEventSetFromString('[RUN_CINEMA value;/etc/passwd]')"), "-1");
}

// Dialogue windows that clear sets from inside their own callbacks. Methods defined here are found
// before Recorder's __getattr__ is asked, so they have to append to calls themselves. Setting
// dialog_class makes the game window build this class from the next dialogue on.
constexpr const char* kClearingDialogs = R"(
class ClearingDialog(QuestDialog):
    def DoneEvent(self):
        calls.append('dialog.DoneEvent()')
        event.ClearEventSet(self.index)
        dialogs.pop(self.index, None)
    def CloseSelf(self):
        calls.append('dialog.CloseSelf(%d)' % self.index)
        for index in list(dialogs.keys()):
            event.ClearEventSet(index)
        dialogs.clear()
        event.Destroy()
dialog_class = ClearingDialog
)";

// Checks that the engine survives a callback that removes what it is working on, first a single
// set, then all sets and the engine's state, and last that a set outlives its window.
TEST_F(QuestDialogueTest, CallbacksThatClearTheirOwnSetsAndDroppedWindows) {
  ASSERT_TRUE(Script(kClearingDialogs));
  // "DoneEvent" clears the set whose command runs; the command ends on it and the frame's loop stops.
  ASSERT_TRUE(Deliver({packet::Script(1, "ab" + QuestCommand("DONE") + "cd")}));
  // Taken while the delivered set is in use, so its return to the pool shows as exactly one more.
  const size_t freeSets = events().GetFreeEventSetCount();
  // DoneEvent also removes the window from dialogs, so the frames after it no longer drive the
  // cleared slot, and "cd" has no set left to be typed in.
  for (int frame = 0; frame < 3; ++frame) Frame();
  EXPECT_EQ(TakeScriptCalls(),
            (Texts{"game.OpenQuestWindow(1, 0)", "dialog.MakeNextButton(1)", "dialog.DoneEvent()"}));
  EXPECT_EQ(events().GetEventSet(0), nullptr);
  EXPECT_EQ(events().GetFreeEventSetCount(), freeSets + 1) << "back to the pool once the frame was done";

  // "CloseSelf" of two waiting sets clears every set, the running one among them, and destroys the engine.
  const std::string waiting = "Sure?" + QuestCommand("CONFIRM_WAIT", {{"timeout", "10"}});
  // Slot 0 is free again, so the three sets take slots 0, 1 and 2: two that will wait for a
  // confirmation and one that ends such waits.
  ASSERT_TRUE(Deliver({packet::Script(1, waiting), packet::Script(1, waiting),
                       packet::Script(1, "x" + QuestCommand("END_CONFIRM_WAIT") + "y")}));
  // Brings the first two sets to their confirmation waits; the third must find them waiting when
  // its command runs.
  ASSERT_TRUE(Script("event.AllProcessEventSet(0)\nevent.AllProcessEventSet(1)\n"));
  TakeScriptCalls();
  ASSERT_TRUE(Script("event.AllProcessEventSet(2)"));
  // The first CloseSelf already clears every set and destroys the engine's state, yet the second
  // window is still called. The engine must therefore not rely on the sets between the two calls.
  EXPECT_EQ(TakeScriptCalls(), (Texts{"dialog.CloseSelf(0)", "dialog.CloseSelf(1)"}));
  EXPECT_EQ(events().GetSlotCount(), 0u);
  // A frame with no sets and no windows still steps the clock and the connection, and has to pass
  // without a script error.
  Frame();

  // A window the scripts drop is called no more.
  ASSERT_TRUE(Script("dialog_class = None"));
  // With dialog_class back at None the plain QuestDialog is built, and the set takes slot 0
  // because Destroy left no slots.
  ASSERT_TRUE(Deliver({packet::Script(1, QuestCommand("NEXT") + QuestCommand("NEXT"))}));
  ASSERT_TRUE(Script("event.AllProcessEventSet(0)"));
  EXPECT_EQ(TakeScriptCalls(),
            (Texts{"game.OpenQuestWindow(1, 0)", "dialog.MakeNextButton(0)", "dialog.MakeNextButton(0)"}));
  // The previous set was never cleared, so this one goes to slot 1.
  ASSERT_TRUE(Deliver({packet::Script(1, QuestCommand("NEXT") + "a")}));
  // The dialogs entry is what keeps the window alive, so deleting it ends the window. If the event
  // module held a reference of its own, NEXT would still log MakeNextButton below.
  ASSERT_TRUE(Script("del dialogs[1]"));
  TakeScriptCalls();
  ASSERT_TRUE(Script("event.AllProcessEventSet(1)"));
  EXPECT_EQ(TakeScriptCalls(), Texts{});
  // The set goes on without its window: NEXT is passed over and the text behind it is typed.
  EXPECT_EQ(Lines(1), (Texts{"a"}));
}

}  // namespace
}  // namespace nerim::test::quest
