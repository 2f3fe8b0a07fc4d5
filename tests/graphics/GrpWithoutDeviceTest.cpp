// The modules grp, grpImage and grpText called by a script that went on after a failed device
// creation. Every function of the three modules is called with arguments it takes with a device,
// on objects the script made while an earlier device lived: those that would reach the device, its
// state manager or its resources do nothing and answer their "nothing" (None, 0, (0, '')), quietly;
// the others work as ever. Every function that takes arguments is also called with bad ones: it
// answers and logs as it does with a device. Two failures are tried: before anything was made, and
// after the state manager had been made and released again. A later creation brings everything back.
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "D3dGameThread.h"
#include "FakeGdi.h"
#include "FakeGraphics.h"
#include "GraphicTextInstance.h"
#include "GrpScripts.h"
#include "ImageFixture.h"
#include "PythonGraphic.h"
#include "ScriptHandle.h"
#include "TextFixture.h"
#include "ZibarPlatformIOS.h"

namespace nerim::test::graphics {
namespace {

using ::testing::IsEmpty;

struct FailurePoint {
  const char* name;
  void (*arrange)(fake::Fake&);
  int result;
};

const FailurePoint kFailurePoints[] = {
    {"NoFactory", [](fake::Fake& f) { f.Fail("Direct3DCreate9Ex", E_OUTOFMEMORY); }, 0x2},
    {"RingBufferAfterTheStateManager",
     [](fake::Fake& f) { f.Fail("CreateVertexBuffer", E_OUTOFMEMORY, fake::Times::Once, 56); }, 0},
};

void PrintTo(const FailurePoint& point, std::ostream* out) {
  *out << point.name;
}

// A script expression and the repr() of its answer after the failed creation, in script order.
struct Row {
  const char* call;
  const char* answer;
};

// Wrapped functions answer their "nothing"; the rest keep working on the objects made before.
const Row kRows[] = {
    // Render state and frame.
    {"grp.InitScreenEffect()", "None"},
    {"grp.Culling()", "None"},
    {"grp.ClearDepthBuffer()", "None"},
    {"grp.SetInterfaceRenderState()", "None"},
    {"grp.SetGameRenderState()", "None"},
    {"grp.SetColorRenderState()", "None"},
    {"grp.SetOmniLight()", "None"},
    {"grp.SetGamma(1.0)", "None"},
    {"grp.SetViewport(0, 0, 0.5, 0.5)", "None"},
    {"grp.RestoreViewport()", "None"},
    {"grp.GetAvailableMemory()", "0"},
    // Matrices, cameras, projections.
    {"grp.Identity()", "None"},
    {"grp.PushState()", "None"},
    {"grp.PopState()", "None"},
    {"grp.PushMatrix()", "None"},
    {"grp.Translate(1, 2, 3)", "None"},
    {"grp.Rotate(90, 0, 0, 1)", "None"},
    {"grp.PopMatrix()", "None"},
    {"grp.SetAroundCamera(100, 10, 20, 5)", "None"},
    {"grp.SetPositionCamera(1, 2, 3, 100, 10, 20)", "None"},
    {"grp.SetEyeCamera(1, 2, 3, 4, 5, 6, 0, 0, 1)", "None"},
    {"grp.SetPerspective(45, 1.5, 10, 500)", "None"},
    {"grp.SetOrtho2d(100, 50, 1000)", "None"},
    {"grp.SetOrtho3d(200, 100, 1, 10)", "None"},
    {"len(grp.GetCameraPosition())", "3"},
    {"len(grp.GetTargetPosition())", "3"},
    // Colours and the cursor.
    {"grp.GenerateColor(1, 0, 0, 1)", "4294901760"},
    {"grp.SetColor(0xFF102030)", "None"},
    {"grp.SetDiffuseColor(1, 0, 0, 0.5)", "None"},
    {"grp.SetAlpha(0.5)", "None"},
    {"grp.SetClearColor(0, 0, 1)", "None"},
    {"grp.SetCursorPosition(10, 20)", "None"},
    {"len(grp.GetCursorPosition3d())", "3"},
    // Primitives.
    {"grp.RenderLine(1, 2, 3, 4)", "None"},
    {"grp.RenderBox(1, 2, 3, 4)", "None"},
    {"grp.RenderBar(1, 2, 3, 4)", "None"},
    {"grp.RenderRoundBox(0, 0, 10, 10)", "None"},
    {"grp.RenderGradationBar(0, 0, 8, 4, 0xFFFF0000, 0xFF0000FF)", "None"},
    {"grp.RenderUpButton(10, 10, 20, 5)", "None"},
    {"grp.RenderDownButton(10, 10, 20, 5)", "None"},
    {"grp.RenderBar3d(1, 2, 3, 4, 5, 6)", "None"},
    {"grp.RenderBox3d(1, 2, 3, 4, 5, 6)", "None"},
    {"grp.RenderCube(0, 0, 0, 1, 1, 1)", "None"},
    // Screenshots: nothing written, no folder made.
    {"grp.SaveScreenShot()", "(0, '')"},
    {"grp.SaveScreenShotToPath('shot_')", "(0, '')"},
    // Text bars: none made; the one made before is measured, coloured and clipped, not drawn or
    // uploaded, and can be destroyed.
    {"grp.CreateTextBar(64, 16)", "0L"},
    {"grp.CreateBigTextBar(64, 16, 14)", "0L"},
    {"grp.RenderTextBar(bar, 1, 2)", "None"},
    {"grp.TextBarTextOut(bar, 1, 2, 'x')", "None"},
    {"grp.ClearTextBar(bar)", "None"},
    {"grp.TextBarSetTextColor(bar, 255, 0, 0)", "None"},
    {"grp.TextBarGetTextExtent(bar, 'abc')[0] > 0", "True"},
    {"grp.SetTextBarClipRect(bar, 0, 0, 10, 10)", "None"},
    {"grp.DestroyTextBar(bar)", "None"},
    // Image instances: none made and no image loaded; those made before keep their image.
    {"grpImage.Generate('ui/blue.tga')", "0"},
    {"grpImage.GenerateExpanded('ui/blue.tga')", "0"},
    {"grpImage.GenerateFromHandle(blueHandle)", "0"},
    {"grpImage.SetFileName(image, 'ui/blue.tga')", "None"},
    {"grpImage.GetWidth(image)", "32"},
    {"grpImage.GetHeight(image)", "16"},
    {"grpImage.SetPosition(image, 1, 2)", "None"},
    {"grpImage.SetDiffuseColor(image, 1, 1, 1, 0.5)", "None"},
    {"grpImage.Render(image)", "None"},
    {"grpImage.SetOrigin(big, 1, 2)", "None"},
    {"grpImage.SetRotation(big, 90)", "None"},
    {"grpImage.SetScale(big, 2, 2)", "None"},
    {"grpImage.SetRenderingRect(big, 0, 0, -0.5, 0)", "None"},
    {"grpImage.Render(big)", "None"},
    {"grpImage.Delete(image)", "None"},
    {"grpImage.DeleteExpanded(big)", "None"},
    // Text instances: no font loaded and no layout (the size is the one laid out before), the
    // values kept; made and destroyed as ever.
    {"grpText.SetFontName(text, 'tahoma:14')", "None"},
    {"grpText.SetText(text, 'efghij')", "None"},
    {"grpText.GetText(text)", "'efghij'"},
    {"grpText.Update(text)", "None"},
    {"grpText.GetSize(text)", "(16, 8)"},
    {"grpText.PixelPositionToCharacterPosition(text, 5)", "1"},
    {"grpText.SetFontColor(text, 0xFF00FF00)", "None"},
    {"grpText.SetOutLineColor(text, 0, 0, 1, 1)", "None"},
    {"grpText.SetSecret(text, 1)", "None"},
    {"grpText.SetOutline(text, 1)", "None"},
    {"grpText.SetPosition(text, 1, 2)", "None"},
    {"grpText.ShowCursor(text)", "None"},
    {"grpText.HideCursor(text)", "None"},
    {"grpText.SetHorizontalAlign(text, 3)", "None"},
    {"grpText.SetVerticalAlign(text, 32)", "None"},
    {"grpText.SetMax(text, 10)", "None"},
    {"grpText.Render(text)", "None"},
    {"grpText.GetSplitingTextLineCount('abcdef|gh', 4)", "3"},
    {"grpText.GetSplitingTextLine('abcdef|gh', 4, 1)", "'ef'"},
    {"grpText.Destroy(grpText.Generate())", "None"},
    {"grpText.Destroy(text)", "None"},
};

// Bad calls: a missing, mistyped or refused argument (0, a handle of another kind), one or two per
// function that takes arguments. Each answers as it does with a device: the script's TypeError or
// ValueError, or None with the refusal in the log.
const Row kBadCalls[] = {
    // Render state, matrices, cameras, projections.
    {"grp.SetGamma('x')", "None"},
    {"grp.SetViewport(0, 0, 'x', 1)", "None"},
    {"grp.Translate(1, 'x', 3)", "None"},
    {"grp.Rotate(90, 0, 0)", "None"},
    {"grp.SetAroundCamera(100, 10, 'x', 5)", "None"},
    {"grp.SetPositionCamera(1, 2, 3, 100, 10)", "None"},
    {"grp.SetEyeCamera(1, 2, 3, 4, 5, 6, 0, 0, 'x')", "None"},
    {"grp.SetPerspective('x', 1.5, 10, 500)", "None"},
    {"grp.SetOrtho2d(100, 50)", "None"},
    {"grp.SetOrtho3d(200, 100, 1, None)", "None"},
    // Colours and the cursor.
    {"grp.GenerateColor(1, 0, 'x', 1)", "None"},
    {"grp.SetColor('x')", "None"},
    {"grp.SetDiffuseColor(1, 0, 0)", "None"},
    {"grp.SetAlpha('x')", "None"},
    {"grp.SetClearColor(0, 'x', 1)", "None"},
    {"grp.SetCursorPosition(10)", "None"},
    // Primitives.
    {"grp.RenderLine(1, 2, 3)", "None"},
    {"grp.RenderBox(1, 2, 3, 'x')", "None"},
    {"grp.RenderBar('x', 2, 3, 4)", "None"},
    {"grp.RenderRoundBox(0, 0, 10)", "None"},
    {"grp.RenderGradationBar(0, 0, 8, 4, 0xFFFF0000)", "TypeError: bad argument type for built-in operation"},
    {"grp.RenderUpButton(10, 10, 20, 'x')", "None"},
    {"grp.RenderDownButton(10, 10, 20)", "None"},
    {"grp.RenderBar3d(1, 2, 3, 4, 5, 'x')", "None"},
    {"grp.RenderBox3d(1, 2, 3, 4, 5)", "None"},
    {"grp.RenderCube(0, 0, 0, 1, 1, 'x')", "None"},
    {"grp.SaveScreenShotToPath(7)", "None"},
    // Text bars.
    {"grp.CreateTextBar(64, 'x')", "None"},
    {"grp.CreateBigTextBar(64, 16)", "None"},
    {"grp.DestroyTextBar('x')", "None"},
    {"grp.RenderTextBar(bar, 1)", "None"},
    {"grp.RenderTextBar(text, 1, 2)",
     "TypeError: handle %TEXT%: text instance given where text bar is wanted"},
    {"grp.TextBarTextOut(bar, 1, 2, 5)", "None"},
    {"grp.TextBarTextOut(123456789, 1, 2, 'x')",
     "ValueError: handle 123456789: no live object (text bar wanted)"},
    {"grp.ClearTextBar('x')", "None"},
    {"grp.TextBarSetTextColor(bar, 255, 'x', 0)", "None"},
    {"grp.TextBarGetTextExtent(bar, 5)", "None"},
    {"grp.SetTextBarClipRect(bar, 0, 0, 10)", "None"},
    // Image instances.
    {"grpImage.Generate(5)", "TypeError: bad argument type for built-in operation"},
    {"grpImage.GenerateExpanded(None)", "TypeError: bad argument type for built-in operation"},
    {"grpImage.GenerateFromHandle(0)", "TypeError: bad argument type for built-in operation"},
    {"grpImage.GenerateFromHandle(image)",
     "TypeError: handle %IMAGE%: image instance given where image is wanted"},
    {"grpImage.SetFileName(0, 'ui/blue.tga')", "TypeError: bad argument type for built-in operation"},
    {"grpImage.SetFileName(image, 5)", "TypeError: bad argument type for built-in operation"},
    {"grpImage.Render(0)", "TypeError: bad argument type for built-in operation"},
    {"grpImage.Render(text)",
     "TypeError: handle %TEXT%: text instance given where image instance or expanded image instance is "
     "wanted"},
    {"grpImage.Render(123456789)",
     "ValueError: handle 123456789: no live object (image instance or expanded image instance wanted)"},
    {"grpImage.SetPosition(image, 1)", "TypeError: bad argument type for built-in operation"},
    {"grpImage.SetDiffuseColor(image, 1, 1, 'x', 0.5)",
     "TypeError: bad argument type for built-in operation"},
    {"grpImage.SetOrigin(image, 1, 2)",
     "TypeError: handle %IMAGE%: image instance given where expanded image instance is wanted"},
    {"grpImage.SetRotation(big, 'x')", "TypeError: bad argument type for built-in operation"},
    {"grpImage.SetScale(big, 2)", "TypeError: bad argument type for built-in operation"},
    {"grpImage.SetRenderingRect(big, 0, 0, 0)", "TypeError: bad argument type for built-in operation"},
    {"grpImage.GetWidth(0)", "TypeError: bad argument type for built-in operation"},
    {"grpImage.GetHeight('x')", "TypeError: bad argument type for built-in operation"},
    {"grpImage.Delete(0)", "TypeError: bad argument type for built-in operation"},
    {"grpImage.DeleteExpanded(image)",
     "TypeError: handle %IMAGE%: image instance given where expanded image instance is wanted"},
    // Text instances.
    {"grpText.Update(0)", "None"},
    {"grpText.Render(image)",
     "TypeError: handle %IMAGE%: image instance given where text instance is wanted"},
    {"grpText.SetFontName(text, 5)", "None"},
    {"grpText.SetFontName(0, 'tahoma:14')", "None"},
    {"grpText.SetText(text, 5)", "None"},
    {"grpText.GetText('x')", "None"},
    {"grpText.GetSize(0)", "None"},
    {"grpText.PixelPositionToCharacterPosition(text, 'x')", "None"},
    {"grpText.SetFontColor(text, 1, 0)", "None"},
    {"grpText.SetOutLineColor(text, 0, 0, 1)", "None"},
    {"grpText.SetSecret(text, 'x')", "None"},
    {"grpText.SetOutline(text)", "None"},
    {"grpText.SetPosition(text, 1)", "None"},
    {"grpText.ShowCursor(0)", "None"},
    {"grpText.HideCursor('x')", "None"},
    {"grpText.SetHorizontalAlign(text, 'x')", "None"},
    {"grpText.SetVerticalAlign(text)", "None"},
    {"grpText.SetMax(text, None)", "None"},
    {"grpText.GetSplitingTextLineCount('abc', 'x')", "None"},
    {"grpText.GetSplitingTextLine('abc', 4)", "None"},
    {"grpText.Destroy(0)", "None"},
};

// The functions that take no arguments, and so have no bad call.
const std::set<std::string> kWithoutArguments = {
    "grp.ClearDepthBuffer",
    "grp.Culling",
    "grp.GetAvailableMemory",
    "grp.GetCameraPosition",
    "grp.GetCursorPosition3d",
    "grp.GetTargetPosition",
    "grp.Identity",
    "grp.InitScreenEffect",
    "grp.PopMatrix",
    "grp.PopState",
    "grp.PushMatrix",
    "grp.PushState",
    "grp.RestoreViewport",
    "grp.SaveScreenShot",
    "grp.SetColorRenderState",
    "grp.SetGameRenderState",
    "grp.SetInterfaceRenderState",
    "grp.SetOmniLight",
    "grpText.Generate",
};

class GrpWithoutDeviceTest : public FakeGraphicsTest, public ::testing::WithParamInterface<FailurePoint> {
 protected:
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    game_ = &D3dGameThread::Get();
    NerimIOS_SetDataPath(dir_.path().c_str());
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    Game([&] {
      ASSERT_EQ(Create(true, 60, 1280, 720), CGraphicDevice::CREATE_OK);
      graphic_ = std::make_unique<CPythonGraphic>();
      data_.Open(dir_, {
                           {"ui/red.png", WritePng(SolidImage(32, 16, 0xFFFF0000u))},
                           {"ui/blue.tga", WriteTga(SolidImage(8, 12, 0xFF0000FFu))},
                       });
      CGraphicImageInstance::CreateSystem(32);
      GrpScripts::Start();
    });
  }
  void TearDown() override {
    Game([&] {
      data_.Close();
      CScriptHandleRegistry::Instance().UnregisterKinds(SCRIPT_HANDLE_ANY_IMAGE_INSTANCE |
                                                        SCRIPT_HANDLE_TEXT_INSTANCE | SCRIPT_HANDLE_IMAGE);
      graphic_.reset();
      device_.Destroy();
    });
    cwd_.reset();
    NerimIOS_SetDataPath("");
    FakeGraphicsTest::TearDown();
  }

  void Game(std::function<void()> fn) { game_->Run(std::move(fn)); }
  void Run(const std::string& code) { ASSERT_EQ(GrpScripts::Exec(code), "") << code; }

  D3dGameThread* game_ = nullptr;
  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  FontFiles fonts_;
  gdifake::Fake gdi_;
  ImageData data_;
  std::unique_ptr<CPythonGraphic> graphic_;
};

// "module.Function" for every function the three modules offer.
std::set<std::string> ModuleFunctions() {
  const std::string listed = GrpScripts::Eval(
      "' '.join(m.__name__ + '.' + n for m in (grp, grpImage, grpText) for n in dir(m) if n[0] != '_')");
  std::istringstream words(listed.substr(1, listed.size() - 2));
  std::set<std::string> names;
  for (std::string name; words >> name;) names.insert(name);
  return names;
}

// "module.Function" for every function the rows call.
template <size_t N>
std::set<std::string> CalledFunctions(const Row (&rows)[N]) {
  std::set<std::string> called;
  const std::regex function(R"(\b(grp|grpImage|grpText)\.(\w+)\()");
  for (const Row& row : rows) {
    const std::string call = row.call;
    for (auto it = std::sregex_iterator(call.begin(), call.end(), function); it != std::sregex_iterator();
         ++it)
      called.insert((*it)[1].str() + "." + (*it)[2].str());
  }
  return called;
}

TEST_P(GrpWithoutDeviceTest, EveryFunctionIsSafeAndQuietAfterAFailedCreate) {
  // The table calls every function of the three modules.
  Game([&] { EXPECT_EQ(CalledFunctions(kRows), ModuleFunctions()); });

  Game([&] {
    ScopedCodePage codePage(1252);
    // What a script holds from the time a device lived.
    Run("image = grpImage.Generate('ui/red.png')\nbig = grpImage.GenerateExpanded('ui/red.png')\n"
        "text = grpText.Generate()\ngrpText.SetFontName(text, 'arial:12')\ngrpText.SetText(text, 'abcd')\n"
        "grpText.Update(text)\nbar = grp.CreateTextBar(64, 16)");
    ASSERT_EQ(GrpScripts::Eval("grpText.GetSize(text)"), "(16, 8)");
    ASSERT_NE(GrpScripts::Int("bar"), 0);
    const int64_t blue =
        CScriptHandleRegistry::Instance().Register(data_.Image("ui/blue.tga"), SCRIPT_HANDLE_IMAGE);
    Run("blueHandle = " + std::to_string(blue));
    const size_t live = CScriptHandleRegistry::Instance().GetCount();

    device_.Destroy();
    GetParam().arrange(fake_);
    ASSERT_EQ(Create(true, 60, 1280, 720), GetParam().result);
    ASSERT_FALSE(CScreen::HasDevice());
    ASSERT_EQ(CStateManager::ms_singleton, nullptr);

    const size_t mark = fake_.Mark();
    {
      StderrCapture log;
      for (const Row& row : kRows) {
        SCOPED_TRACE(row.call);
        EXPECT_EQ(GrpScripts::Eval(row.call), row.answer);
      }
      EXPECT_EQ(log.Text(), "") << "quiet";
    }
    EXPECT_THAT(fake_.Since(mark), IsEmpty()) << "nothing reached Direct3D";
    EXPECT_FALSE(dir_.exists("RAVOK2"));
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      EXPECT_NE(entry.path().filename().string().rfind("shot_", 0), 0u) << entry.path();
    // The bar, both image instances and the text instance are gone; nothing new was made.
    EXPECT_EQ(CScriptHandleRegistry::Instance().GetCount(), live - 4);
    EXPECT_EQ(CGraphicImageInstance::ms_kPool.GetFreeCount(), CGraphicImageInstance::ms_kPool.GetSlotCount());

    // A later creation: the functions reach the device again, and the image that Generate was
    // refused for without one was not left behind as a failed load.
    fake_.ClearFailures();
    ASSERT_EQ(Create(true, 60, 1280, 720), CGraphicDevice::CREATE_OK);
    ASSERT_TRUE(CScreen::HasDevice());
    EXPECT_EQ(GrpScripts::Eval("grp.GetAvailableMemory()"), std::to_string(fake_.textureMemory()));
    Run("blue = grpImage.Generate('ui/blue.tga')");
    EXPECT_EQ(GrpScripts::Eval("grpImage.GetWidth(blue)"), "8");
    ASSERT_TRUE(CScreen::Begin());
    const size_t drawn = fake_.Mark();
    Run("grp.SetInterfaceRenderState()\ngrp.RenderBar(1, 2, 3, 4)\ngrpImage.Render(blue)");
    EXPECT_EQ(fake_.Since(drawn, {"DrawPrimitive", "DrawIndexedPrimitive"}).size(), 2u);
    CScreen::End();
    Run("grpImage.Delete(blue)");
  });
}

TEST_P(GrpWithoutDeviceTest, ABadCallAnswersAsItDoesWithADevice) {
  // Every function that takes arguments is called badly.
  std::set<std::string> covered = CalledFunctions(kBadCalls);
  covered.insert(kWithoutArguments.begin(), kWithoutArguments.end());
  Game([&] { EXPECT_EQ(covered, ModuleFunctions()); });

  Game([&] {
    ScopedCodePage codePage(1252);
    Run("image = grpImage.Generate('ui/red.png')\nbig = grpImage.GenerateExpanded('ui/red.png')\n"
        "text = grpText.Generate()\nbar = grp.CreateTextBar(64, 16)");
    ASSERT_NE(GrpScripts::Int("bar"), 0);
    // A refusal names the handle it was given.
    const std::pair<std::string, long long> handles[] = {{"%TEXT%", GrpScripts::Int("text")},
                                                         {"%IMAGE%", GrpScripts::Int("image")}};
    const auto expected = [&](std::string answer) {
      for (const auto& [mark, id] : handles)
        if (const size_t at = answer.find(mark); at != std::string::npos)
          answer.replace(at, mark.size(), std::to_string(id));
      return answer;
    };
    // Each call's answer and log with the device, then without one.
    const auto callAll = [&] {
      std::vector<std::pair<std::string, std::string>> seen;
      for (const Row& row : kBadCalls) {
        StderrCapture log;
        std::string answer = GrpScripts::Eval(row.call);
        seen.emplace_back(std::move(answer), log.Text());
      }
      return seen;
    };
    const auto withDevice = callAll();

    device_.Destroy();
    GetParam().arrange(fake_);
    ASSERT_EQ(Create(true, 60, 1280, 720), GetParam().result);
    ASSERT_FALSE(CScreen::HasDevice());
    const size_t mark = fake_.Mark();
    const auto withoutDevice = callAll();
    EXPECT_THAT(fake_.Since(mark), IsEmpty()) << "nothing reached Direct3D";

    for (size_t i = 0; i < std::size(kBadCalls); ++i) {
      SCOPED_TRACE(kBadCalls[i].call);
      EXPECT_EQ(withDevice[i].first, expected(kBadCalls[i].answer));
      EXPECT_EQ(withoutDevice[i].first, withDevice[i].first);
      EXPECT_EQ(withoutDevice[i].second, withDevice[i].second) << "the same log";
    }
    Run("grpImage.Delete(image)\ngrpImage.Delete(big)\ngrpText.Destroy(text)\ngrp.DestroyTextBar(bar)");
  });
}

INSTANTIATE_TEST_SUITE_P(FailurePoints, GrpWithoutDeviceTest, ::testing::ValuesIn(kFailurePoints),
                         [](const ::testing::TestParamInfo<FailurePoint>& info) { return info.param.name; });

}  // namespace
}  // namespace nerim::test::graphics
