// The module textTail from Python 2.7, as tables: its 19 methods in their order, wrong arguments
// answered with None and nothing changed, GetPosition with a tag, without one and without a main
// character, Pick without a name under the point, the script's registrations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ActorInstance.h"
#include "GraphicTextInstance.h"
#include "ScriptWorld.h"
#include "PythonGraphic.h"
#include "TextTailWorld.h"

namespace nerim::test::hud {

// Drives the textTail module through the embedded interpreter while the C++ side of the same tails
// stays open for checking: a test makes a script call, then reads the outcome from the tag, the
// bubble or the lists.
class TextTailModuleTest : public TextTailTest {
 public:
  // The module's name is bound once here and every later snippet uses it, so the snippets must
  // share one namespace. A failed import is fatal in SetUp, and gtest then skips the test body.
  void SetUp() override {
    TextTailTest::SetUp();
    ASSERT_TRUE(Run("import textTail"));
  }
  static bool Run(const std::string& code) { return ScriptWorld::Get().Run(code); }
  // repr of the expression's value, or the name of the exception it raised.
  static std::string Call(const std::string& expression) {
    // The expression is pasted in unescaped, and the except form is Python 2 syntax. A raised
    // exception leaves its type's name in r, so a TypeError reads "TypeError" and cannot pass for
    // an answer of "None".
    if (!Run("try:\n    r = repr(" + expression + ")\nexcept Exception, e:\n    r = type(e).__name__\n"))
      return "<failed>";
    return ScriptWorld::Get().Eval("r");
  }
};

TEST_F(TextTailModuleTest, TheMethodsInTheirOrder) {
  // Names with two leading underscores are Python's own and would spoil the count.
  ASSERT_TRUE(Run("names = [n for n in dir(textTail) if not n.startswith('__')]"));
  const std::vector<std::string> kMethods = {
      "Clear", "UpdateAllTextTail", "UpdateShowingTextTail", "Render", "ShowCharacterTextTail", "ShowItemTextTail",
      "GetPosition", "IsChat", "ArrangeTextTail", "HideAllTextTail", "ShowAllTextTail", "Pick", "SelectItemName",
      "EnablePKTitle", "RegisterCharacterTextTail", "RegisterChatTail", "RegisterInfoTail", "AttachTitle",
      "Initialize"};
  // An equal count, with each listed name found below, means the module offers these names and no
  // others.
  EXPECT_EQ(ScriptWorld::Get().Eval("len(names)"), std::to_string(kMethods.size()));
  for (const std::string& method : kMethods) EXPECT_EQ(Call("callable(textTail." + method + ")"), "True") << method;
}

TEST_F(TextTailModuleTest, WrongArgumentsAnswerNoneAndChangeNothing) {
  CreateMain(characters::CharacterWorld::Player(1, 0, 0));
  CInstanceBase::SCreateData titled = characters::CharacterWorld::Player(10, 200, 0);
  // Alignment 1000 gives a grade that may carry a title. Without it the title would stay null
  // whatever the arguments, and the null check after the wrong calls would prove nothing.
  titled.m_sAlignment = 1000;
  ASSERT_NE(Create(titled), nullptr);
  struct Case {
    const char* call;
    const char* answer;
  };
  const Case kCases[] = {
      {"textTail.ShowCharacterTextTail()", "None"},
      {"textTail.ShowCharacterTextTail('10')", "None"},
      {"textTail.ShowItemTextTail(None)", "None"},
      {"textTail.GetPosition()", "None"},
      {"textTail.IsChat('x')", "None"},
      {"textTail.Pick(1)", "None"},
      {"textTail.Pick(1.5, 'y')", "None"},
      {"textTail.SelectItemName()", "None"},
      {"textTail.EnablePKTitle()", "None"},
      {"textTail.RegisterCharacterTextTail(0)", "None"},
      {"textTail.RegisterChatTail(10)", "None"},
      {"textTail.RegisterChatTail(10, 5)", "None"},
      {"textTail.RegisterInfoTail('10', 'x')", "None"},
      {"textTail.AttachTitle(10, 'Hero', 1.0, 1.0)", "None"},
      {"textTail.AttachTitle(10, 'Hero', 1.0, 1.0, 'b')", "None"},
      {"textTail.AttachTitle(10, 5, 1.0, 1.0, 1.0)", "None"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Call(c.call), c.answer) << c.call;
  EXPECT_EQ(Tag(10)->titleText, nullptr) << "AttachTitle with four arguments changed nothing";
  EXPECT_TRUE(tails().GetChatTails().empty());
  EXPECT_EQ(CPythonTextTail::IsPKTitleEnabled(), 1);
  // No pass has run, so a tag on this list could only come from one of the ShowCharacterTextTail
  // calls above.
  EXPECT_TRUE(tails().GetShowingCharacterTails().empty());

  // The same calls done right.
  EXPECT_EQ(Call("textTail.AttachTitle(10, 'Hero', 1.0, 0.5, 0.0)"), "None");
  ASSERT_NE(Tag(10)->titleText, nullptr);
  EXPECT_EQ(Text(Tag(10)->titleText), "Hero");
  EXPECT_EQ(Call("textTail.RegisterChatTail(10, 'hi')"), "None");
  EXPECT_EQ(Call("textTail.IsChat(10)"), "1");
  EXPECT_EQ(Call("textTail.IsChat(1)"), "0");
  EXPECT_EQ(Call("textTail.RegisterInfoTail(1, 'info')"), "None");
  EXPECT_EQ(Call("textTail.IsChat(1)"), "1");
  // An info tail is a bubble too, so IsChat answers 1 for it; only the bubble's own isChat field
  // tells the two kinds apart.
  EXPECT_EQ(Bubble(1)->isChat, 0);
  EXPECT_EQ(Call("textTail.EnablePKTitle(0)"), "None");
  EXPECT_EQ(CPythonTextTail::IsPKTitleEnabled(), 0);
  // The switch belongs to the class and not to one tail, so it is turned on again before the test
  // ends.
  EXPECT_EQ(Call("textTail.EnablePKTitle(1)"), "None");
}

TEST_F(TextTailModuleTest, GetPositionIsTheTagsPointOrTheMainCharactersOrNothing) {
  EXPECT_EQ(Call("textTail.GetPosition(10)"), "(0.0, 0.0, 0.0)") << "neither a tag nor a main character";
  CInstanceBase* main = CreateMain(characters::CharacterWorld::Player(1, 100, 0));
  Player(10, 200, 0);
  Frame();
  // A new tag stands at (-100, -100) until the passes place it, so they must run before its point
  // is worth comparing. They go through the module here, which exercises five methods that take no
  // arguments.
  ASSERT_TRUE(Run("textTail.UpdateAllTextTail()\ntextTail.ShowAllTextTail()\ntextTail.UpdateShowingTextTail()\n"
                  "textTail.ArrangeTextTail()\ntextTail.Render()\n"));
  const STextTail* tag = Tag(10);
  ASSERT_TRUE(Run("x, y, z = textTail.GetPosition(10)"));
  // The tag's point comes back cut to whole pixels but still as floats: an x of 412.7 is expected
  // as "412.0".
  EXPECT_EQ(ScriptWorld::Get().Eval("(x, y, z)"),
            "(" + std::to_string(int(tag->x)) + ".0, " + std::to_string(int(tag->y)) + ".0, 0.0)");

  // Without a tag: the main character's actor projected, without height, at depth 0.
  const D3DXVECTOR3& position = main->GetGraphicThingInstanceRef().GetPosition();
  float sx = 0.0f, sy = 0.0f;
  CScreen::ProjectPosition(position.x, position.y, position.z, &sx, &sy);
  ASSERT_TRUE(Run("x, y, z = textTail.GetPosition(99)"));
  // This point is not cut to whole pixels: 412.7 returned as 412.0 would miss by far more than the
  // 0.01 allowed for the trip through text.
  EXPECT_NEAR(std::stof(ScriptWorld::Get().Eval("x")), sx, 0.01f);
  EXPECT_NEAR(std::stof(ScriptWorld::Get().Eval("y")), sy, 0.01f);
  EXPECT_EQ(ScriptWorld::Get().Eval("z"), "0.0");
  EXPECT_EQ(ScriptWorld::Get().Eval("[type(v).__name__ for v in (x, y, z)]"), "['float', 'float', 'float']");
}

TEST_F(TextTailModuleTest, ScriptsRegisterTagsPickAndSelect) {
  CreateMain(characters::CharacterWorld::Player(1, 0, 0));
  CInstanceBase* player = Player(10, 200, 0);
  // The character registered its own tag when it was made, and a second registration of a taken
  // VID keeps the old one, so that tag has to go first.
  tails().DeleteCharacterTextTail(10);
  EXPECT_EQ(Call("textTail.RegisterCharacterTextTail(5, 10)"), "None");
  const STextTail* tag = Tag(10);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->color, D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f));
  // The script passes neither colour nor height: the module supplies white and 10 units above the
  // actor's height.
  EXPECT_FLOAT_EQ(tag->heightOffset, player->GetGraphicThingInstanceRef().GetHeight() + 10.0f);
  EXPECT_EQ(Call("textTail.RegisterCharacterTextTail(0, 99)"), "None");
  EXPECT_EQ(Tag(99), nullptr) << "a VID the characters do not know";

  // No pass has put a tag on the showing list, so nothing lies under the point and the answer is
  // -1.
  EXPECT_EQ(Call("textTail.Pick(400, 300)"), "-1");
  EXPECT_EQ(Call("textTail.SelectItemName(3)"), "None");
  EXPECT_EQ(Call("textTail.Clear()"), "None");
  // Both characters are still alive here; Clear drops their tags without waiting for them to go.
  EXPECT_TRUE(tails().GetCharacterTails().empty());
  EXPECT_EQ(Call("textTail.Initialize()"), "None");
  EXPECT_EQ(Call("textTail.HideAllTextTail()"), "None");
}

}  // namespace nerim::test::hud
