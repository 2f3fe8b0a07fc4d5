// The modules grp, grpImage and grpText called from scripts, on the recording Direct3D fake with
// the GDI fake's glyphs (every character 4 pixels wide and 8 high on screen): the method tables,
// forwarding to the graphics core, the vertices each primitive streams, image and text instances
// and text bars by handle, the line-splitting table, screenshots, and the refusals of bad
// arguments and bad handles. The interpreter and everything drawn run on the d3d game thread.
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "D3dGameThread.h"
#include "FakeGdi.h"
#include "FakeGraphics.h"
#include "GraphicExpandedImageInstance.h"
#include "GraphicImageInstance.h"
#include "GraphicTextInstance.h"
#include "GrpScripts.h"
#include "ImageFixture.h"
#include "PythonGraphic.h"
#include "ScriptHandle.h"
#include "TextBar.h"
#include "TextFixture.h"
#include "ZibarPlatformIOS.h"

namespace nerim::test::graphics {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr int kGrpModuleWidth = 1280;
constexpr int kGrpModuleHeight = 720;

// One immediate draw: the primitive type and the streamed points and colours.
struct Drawn {
  int type = 0;
  std::vector<std::array<float, 3>> points;
  std::vector<DWORD> colours;
};

class GrpModuleTest : public FakeGraphicsTest {
 protected:
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    game_ = &D3dGameThread::Get();
    NerimIOS_SetDataPath(dir_.path().c_str());
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    Game([&] {
      ASSERT_EQ(Create(true, 60, kGrpModuleWidth, kGrpModuleHeight), CGraphicDevice::CREATE_OK);
      graphic_ = std::make_unique<CPythonGraphic>();
      data_.Open(dir_, {
                           {"ui/red.png", WritePng(SolidImage(32, 16, 0xFFFF0000u))},
                           {"ui/blue.tga", WriteTga(SolidImage(8, 12, 0xFF0000FFu))},
                           {"ui/bad.png", TextBytes("not an image")},
                           {"ui/readme.txt", TextBytes("no factory for this")},
                       });
      CGraphicImageInstance::CreateSystem(32);
      GrpScripts::Start();
    });
  }
  void TearDown() override {
    Game([&] {
      data_.Close();
      // The pools and the images went with the resources: their handles go too (an entry left for
      // a freed image would meet a later object made at its address).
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

  // Game thread: statements that must run.
  void Run(const std::string& code) { ASSERT_EQ(GrpScripts::Exec(code), "") << code; }
  template <typename T>
  T* Object(long long handle, uint32_t kinds) {
    return static_cast<T*>(CScriptHandleRegistry::Instance().Find(handle, kinds));
  }

  // The immediate draws since the mark, with the ring buffer bound as stream 0 at each.
  std::vector<Drawn> DrawsSince(size_t mark) {
    std::vector<Drawn> draws;
    std::string stream;
    const std::vector<fake::Call>& calls = fake_.calls();
    for (size_t i = mark; i < calls.size(); ++i) {
      if (calls[i].name == "SetStreamSource" && calls[i].args.rfind("0,", 0) == 0)
        stream = calls[i].args.substr(2, calls[i].args.find(',', 2) - 2);
      if (calls[i].name != "DrawPrimitive" && calls[i].name != "DrawIndexedPrimitive") continue;
      Drawn draw;
      int primitives = 0, vertices = 0;
      if (calls[i].name == "DrawPrimitive") {
        std::sscanf(calls[i].args.c_str(), "%d,%*d,%d", &draw.type, &primitives);
        vertices = draw.type == D3DPT_LINELIST ? primitives * 2 : primitives + 2;
      } else {
        std::sscanf(calls[i].args.c_str(), "%d,%*d,%*d,%d", &draw.type, &vertices);
      }
      for (IDirect3DVertexBuffer9* buffer : CGraphicBase::ms_alpd3dPDTVB) {
        if (fake::Fake::Label(buffer) != stream) continue;
        const std::vector<uint8_t> bytes = fake::BufferBytes(buffer);
        for (int v = 0; v < vertices && size_t(v + 1) * sizeof(SPDTVertex) <= bytes.size(); ++v) {
          SPDTVertex vertex;
          std::memcpy(&vertex, bytes.data() + v * sizeof(SPDTVertex), sizeof vertex);
          draw.points.push_back({vertex.position.x, vertex.position.y, vertex.position.z});
          draw.colours.push_back(vertex.diffuse);
        }
      }
      draws.push_back(draw);
    }
    return draws;
  }

  D3dGameThread* game_ = nullptr;
  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  FontFiles fonts_;
  gdifake::Fake gdi_;
  ImageData data_;
  std::unique_ptr<CPythonGraphic> graphic_;
};

std::vector<std::string> Names(const std::string& module) {
  const std::string listed = GrpScripts::Eval("[n for n in dir(" + module + ") if not n.startswith('__')]");
  std::vector<std::string> names;
  const std::regex quoted("'([^']*)'");
  for (auto it = std::sregex_iterator(listed.begin(), listed.end(), quoted); it != std::sregex_iterator();
       ++it)
    names.push_back((*it)[1]);
  return names;
}

// The method tables, and the state, matrix and camera functions reaching the graphics core.
TEST_F(GrpModuleTest, TablesStatesMatricesAndCameras) {
  Game([&] {
    const std::vector<std::string> grp = Names("grp");
    EXPECT_EQ(grp.size(), 54u);
    for (const char* name : {"InitScreenEffect", "Culling", "RenderRoundBox", "SaveScreenShotToPath",
                             "SetTextBarClipRect", "GetTargetPosition", "SetColorRenderState"})
      EXPECT_THAT(grp, testing::Contains(name));
    EXPECT_THAT(Names("grpImage"),
                ElementsAre("Delete", "DeleteExpanded", "Generate", "GenerateExpanded", "GenerateFromHandle",
                            "GetHeight", "GetWidth", "Render", "SetDiffuseColor", "SetFileName", "SetOrigin",
                            "SetPosition", "SetRenderingRect", "SetRotation", "SetScale"));
    EXPECT_EQ(Names("grpText").size(), 21u);
    EXPECT_THAT(Names("grpText"), testing::Contains("PixelPositionToCharacterPosition"));
    EXPECT_EQ(GrpScripts::Eval("[type(getattr(grp, n)).__name__ for n in dir(grp) if n[0] != '_' and "
                               "type(getattr(grp, n)).__name__ != 'builtin_function_or_method']"),
              "[]");

    EXPECT_EQ(GrpScripts::Eval("grp.GenerateColor(1, 1, 1, 1)"), "4294967295");
    EXPECT_EQ(GrpScripts::Eval("grp.GenerateColor(0, 0, 0, 1)"), "4278190080");
    // Channels beyond what the packing holds: NaN is 0, huge and infinite ones are held at its
    // limit instead of overflowing the conversion.
    EXPECT_EQ(GrpScripts::Eval("grp.GenerateColor(float('nan'), 0, 0, 1)"), "4278190080");
    EXPECT_EQ(GrpScripts::Eval("grp.GenerateColor(1e30, -1e30, float('inf'), 1) >= 0"), "True");

    // Fractions of the 1280 x 720 back buffer; the viewport before comes back.
    const D3DVIEWPORT9 before = DeviceState().viewport;
    Run("grp.SetViewport(0.5, 0, 0.5, 1)");
    const D3DVIEWPORT9 set = DeviceState().viewport;
    EXPECT_EQ(std::vector<DWORD>({set.X, set.Y, set.Width, set.Height}),
              std::vector<DWORD>({640, 0, 640, 720}));
    Run("grp.RestoreViewport()");
    EXPECT_EQ(DeviceState().viewport.Width, before.Width);
    EXPECT_EQ(DeviceState().viewport.Height, before.Height);

    Run("grp.SetColor(0xFF00FF00)");
    EXPECT_EQ(CScreen::ms_diffuseColor, 0xFF00FF00u);
    Run("grp.SetDiffuseColor(1.0, 0.0, 0.0, 0.5)");
    EXPECT_EQ(CScreen::ms_diffuseColor, 0x7FFF0000u);
    Run("grp.SetAlpha(0.25)");
    EXPECT_EQ(CScreen::ms_diffuseColor, 0x7FFF0000u) << "SetAlpha only reads its argument";
    Run("grp.SetClearColor(0, 0, 1)");
    EXPECT_EQ(CScreen::ms_clearColor, 0xFF0000FFu);
    Run("grp.SetClearColor(float('nan'), 0, 1)");
    EXPECT_EQ(CScreen::ms_clearColor, 0xFF0000FFu);
    Run("grp.SetDiffuseColor(float('nan'), 0, 0, 1)");
    EXPECT_EQ(CScreen::ms_diffuseColor, 0xFF000000u);

    Run("grp.SetEyeCamera(1, 2, 3, 4, 5, 6, 0, 0, 1)");
    EXPECT_EQ(GrpScripts::Eval("grp.GetCameraPosition()"), "(1.0, 2.0, 3.0)");
    EXPECT_EQ(GrpScripts::Eval("grp.GetTargetPosition()"), "(4.0, 5.0, 6.0)");

    Run("grp.SetPerspective(45, 2, 10, 500)");
    EXPECT_EQ(CGraphicBase::GetFOV(), 45.0f);
    EXPECT_EQ(CGraphicBase::GetAspect(), 2.0f);
    const D3DXMATRIX perspective = CGraphicBase::ms_matProj;
    // The projection stack: an ortho projection pushed over it and popped off again.
    Run("grp.PushState()\ngrp.SetOrtho2d(100, 50, 1000)");
    EXPECT_NEAR(CGraphicBase::ms_matProj._11, 2.0f / 100.0f, 1e-7f);
    Run("grp.PopState()\ngrp.PopState()\ngrp.PopState()");
    EXPECT_TRUE(CGraphicBase::ms_matProj == perspective);
    Run("grp.SetOrtho3d(200, 100, 1, 10)");
    EXPECT_NEAR(CGraphicBase::ms_matProj._22, 2.0f / 100.0f, 1e-7f);

    // The world stack: a translation pushed, read at the top, popped.
    Run("grp.PushMatrix()\ngrp.Translate(5, 6, 7)");
    EXPECT_EQ(CGraphicBase::ms_lpd3dMatStack->GetTop()->_42, 6.0f);
    {
      StderrCapture log;
      Run("grp.Translate(1, 2)");
      EXPECT_THAT(log.Text(), HasSubstr("grp.Translate:Wrong Z"));
    }
    EXPECT_EQ(CGraphicBase::ms_lpd3dMatStack->GetTop()->_43, 7.0f) << "a refused Translate moves nothing";
    Run("grp.Rotate(90, 0, 0, 1)");
    EXPECT_NEAR(CGraphicBase::ms_lpd3dMatStack->GetTop()->_12, 1.0f, 1e-6f);
    Run("grp.PopMatrix()\ngrp.Identity()");
    EXPECT_TRUE(D3DXMATRIX(*CGraphicBase::ms_lpd3dMatStack->GetTop()) == CGraphicBase::ms_matIdentity);

    fake_.textureMemory() = 123456;
    EXPECT_EQ(GrpScripts::Eval("grp.GetAvailableMemory()"), "123456");
    // The pick ray through that pixel, where it meets the ground.
    Run("grp.SetCursorPosition(640, 360)");
    float x = 0, y = 0, z = 0;
    ASSERT_TRUE(CScreen::GetCursorPosition(&x, &y, &z));
    Run("cursor = grp.GetCursorPosition3d()");
    const std::string near = "[abs(a - b) < 1e-3 for a, b in zip(cursor, (" + std::to_string(x) + ", " +
                             std::to_string(y) + ", " + std::to_string(z) + "))]";
    EXPECT_EQ(GrpScripts::Eval(near), "[True, True, True]");

    ASSERT_TRUE(CScreen::Begin());
    Run("grp.SetGameRenderState()");
    EXPECT_EQ(DeviceState().renderStates[D3DRS_LIGHTING], DWORD(TRUE));
    Run("grp.SetInterfaceRenderState()");
    EXPECT_EQ(DeviceState().renderStates[D3DRS_LIGHTING], DWORD(FALSE));
    EXPECT_EQ(DeviceState().renderStates[D3DRS_ALPHABLENDENABLE], DWORD(TRUE));
    Run("grp.SetOmniLight()");
    EXPECT_EQ(DeviceState().material.Ambient.r, 0.3f);
    size_t mark = fake_.Mark();
    Run("grp.ClearDepthBuffer()");
    EXPECT_THAT(fake_.Since(mark, {"Clear"}), ElementsAre(testing::StartsWith("Clear(0,null,2,")));
    mark = fake_.Mark();
    Run("grp.SetColorRenderState()\ngrp.Culling()\ngrp.InitScreenEffect()\ngrp.SetGamma(1.0)");
    EXPECT_THAT(fake_.Since(mark, {"SetRenderState", "DrawPrimitive"}), IsEmpty());
    CScreen::End();
  });
}

// The vertices each 2D primitive streams: integers become floats, the end point is the start plus
// the size, z is 0.
TEST_F(GrpModuleTest, PrimitivesStreamTheirCorners) {
  using P = std::array<float, 3>;
  struct Case {
    const char* call;
    int type;
    std::vector<P> points;
  };
  const Case cases[] = {
      {"grp.RenderLine(10, 20, 30, -5)", D3DPT_LINELIST, {{10, 20, 0}, {40, 15, 0}}},
      {"grp.RenderBar(1, 2, 3, 4)", D3DPT_TRIANGLESTRIP, {{1, 2, 0}, {1, 6, 0}, {4, 2, 0}, {4, 6, 0}}},
      {"grp.RenderBox(0, 0, 5, 5)",
       D3DPT_LINELIST,
       {{0, 0, 0}, {5, 0, 0}, {0, 0, 0}, {0, 5, 0}, {5, 0, 0}, {5, 5, 0}, {0, 5, 0}, {6, 5, 0}}},
      {"grp.RenderBar3d(1, 2, 3, 4, 5, 6)",
       D3DPT_TRIANGLESTRIP,
       {{1, 2, 3}, {1, 5, 6}, {4, 2, 3}, {4, 5, 6}}},
      {"grp.RenderBox3d(1.5, 0, 0, 2.5, 1, 0)",
       D3DPT_LINELIST,
       {{1.5f, 0, 0},
        {2.5f, 0, 0},
        {1.5f, 0, 0},
        {1.5f, 1, 0},
        {2.5f, 0, 0},
        {2.5f, 1, 0},
        {1.5f, 1, 0},
        {3.5f, 1, 0}}},
  };
  Game([&] {
    ASSERT_TRUE(CScreen::Begin());
    Run("grp.SetColor(0xFF102030)");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.call);
      const size_t mark = fake_.Mark();
      Run(c.call);
      const std::vector<Drawn> draws = DrawsSince(mark);
      ASSERT_EQ(draws.size(), 1u);
      EXPECT_EQ(draws[0].type, c.type);
      EXPECT_EQ(draws[0].points, c.points);
      EXPECT_THAT(draws[0].colours, testing::Each(0xFF102030u));
    }

    // Eight lines in the current colour: the corners cut by diagonals.
    size_t mark = fake_.Mark();
    Run("grp.RenderRoundBox(0, 0, 10, 10)");
    std::vector<Drawn> draws = DrawsSince(mark);
    ASSERT_EQ(draws.size(), 8u);
    EXPECT_EQ(draws[0].points, std::vector<P>({{2, 0, 0}, {9, 0, 0}})) << "top";
    EXPECT_EQ(draws[1].points, std::vector<P>({{2, 10, 0}, {9, 10, 0}})) << "bottom";
    EXPECT_EQ(draws[2].points, std::vector<P>({{0, 2, 0}, {0, 8, 0}})) << "left";
    EXPECT_EQ(draws[3].points, std::vector<P>({{10, 1, 0}, {10, 8, 0}})) << "right";
    EXPECT_EQ(draws[4].points, std::vector<P>({{0, 2, 0}, {2, 0, 0}}));
    EXPECT_EQ(draws[5].points, std::vector<P>({{0, 8, 0}, {2, 10, 0}}));
    EXPECT_EQ(draws[6].points, std::vector<P>({{8, 0, 0}, {10, 2, 0}}));
    EXPECT_EQ(draws[7].points, std::vector<P>({{8, 10, 0}, {10, 8, 0}}));

    // The gradation runs from the start colour at the top to the end colour at the bottom.
    mark = fake_.Mark();
    Run("grp.RenderGradationBar(0, 0, 8, 4, 0xFFFF0000, 0xFF0000FF)");
    draws = DrawsSince(mark);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_THAT(draws[0].colours, ElementsAre(0xFFFF0000u, 0xFF0000FFu, 0xFFFF0000u, 0xFF0000FFu));
    EXPECT_THAT(GrpScripts::Exec("grp.RenderGradationBar(0, 0, 8, 4, 0xFFFF0000)"), HasSubstr("TypeError"));

    // Button frames: a box, then light top and left edges over dark bottom and right ones.
    mark = fake_.Mark();
    Run("grp.RenderUpButton(10, 10, 20, 5)");
    draws = DrawsSince(mark);
    ASSERT_EQ(draws.size(), 5u);
    EXPECT_EQ(draws[1].points, std::vector<P>({{10, 10, 0}, {30, 10, 0}}));
    EXPECT_EQ(draws[1].colours[0], 0xFFFFFFFFu);
    EXPECT_EQ(draws[3].points, std::vector<P>({{10, 15, 0}, {30, 15, 0}}));
    EXPECT_EQ(draws[3].colours[0], 0xFF000000u);
    mark = fake_.Mark();
    Run("grp.RenderDownButton(10, 10, 20, 5)");
    draws = DrawsSince(mark);
    ASSERT_EQ(draws.size(), 5u);
    EXPECT_EQ(draws[1].colours[0], 0xFF000000u);

    mark = fake_.Mark();
    Run("grp.RenderCube(0, 0, 0, 1, 1, 1)");
    EXPECT_EQ(DrawsSince(mark).size(), 1u);
    CScreen::End();
  });
}

// Argument rules: a missing or unreadable argument answers None and draws nothing; a wrong string
// type is unreadable; extra arguments are ignored.
TEST_F(GrpModuleTest, BadArgumentsAnswerNoneAndDrawNothing) {
  const char* calls[] = {
      "grp.RenderLine(1, 2, 3)",
      "grp.RenderBar()",
      "grp.RenderRoundBox(1, 2, 3)",
      "grp.RenderBar3d(1, 2, 3, 4, 5)",
      "grp.RenderBox3d(1, 2, 3, 4, 5)",
      "grp.RenderCube(1, 2, 3, 4, 5)",
      "grp.RenderUpButton(1, 2, 3)",
      "grp.SetEyeCamera(1, 2, 3, 4, 5, 6, 7, 8)",
      "grp.SetPerspective(45, 1, 1)",
      "grp.SetViewport(0, 0, 1)",
      "grp.SetColor()",
      "grp.SetDiffuseColor(1, 1, 1)",
      "grp.GenerateColor(1, 1, 1)",
      "grp.SaveScreenShotToPath(u'unicode_')",
      "grp.SaveScreenShotToPath(5)",
      "grp.CreateTextBar(10)",
      "grp.CreateBigTextBar(10, 10)",
      "grpText.GetSplitingTextLineCount('abc')",
      "grpText.GetSplitingTextLine('abc', 2)",
      "grpText.SetText(grpText.Generate())",
      // Numbers of the wrong type are refused like missing ones, not read as -1.
      "grp.RenderLine(1, 2, '3', 4)",
      "grp.RenderBar(1, 2, 3, None)",
      "grp.SetViewport(0, 0, 1, '1')",
      "grp.SetDiffuseColor(1, 1, 1, 'opaque')",
      "grp.GenerateColor(1, 1, [1], 1)",
      "grp.CreateTextBar('10', 10)",
      "grpText.GetSplitingTextLineCount('abc', '2')",
  };
  Game([&] {
    ASSERT_TRUE(CScreen::Begin());
    const D3DVIEWPORT9 viewport = DeviceState().viewport;
    const size_t bars = CScriptHandleRegistry::Instance().GetCount();
    for (const char* call : calls) {
      SCOPED_TRACE(call);
      const size_t mark = fake_.Mark();
      EXPECT_EQ(GrpScripts::Eval(call), "None");
      EXPECT_THAT(fake_.Since(mark, {"DrawPrimitive", "SetViewport", "SetTransform"}), IsEmpty());
    }
    EXPECT_EQ(DeviceState().viewport.Width, viewport.Width);
    EXPECT_EQ(CScriptHandleRegistry::Instance().GetCount(), bars + 1) << "only the text instance";
    // An integer given as a float is truncated, and extra arguments are ignored.
    const size_t mark = fake_.Mark();
    Run("grp.RenderLine(1.9, 2, 3, 4, 'extra')");
    const std::vector<Drawn> draws = DrawsSince(mark);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].points[0][0], 1.0f);
    CScreen::End();
  });
}

TEST_F(GrpModuleTest, ImageInstancesByHandle) {
  Game([&] {
    ASSERT_TRUE(CScreen::Begin());
    Run("image = grpImage.Generate('ui/red.png')");
    const long long image = GrpScripts::Int("image");
    auto* instance = Object<CGraphicImageInstance>(image, SCRIPT_HANDLE_IMAGE_INSTANCE);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(GrpScripts::Eval("(grpImage.GetWidth(image), grpImage.GetHeight(image))"), "(32, 16)");

    // A quad at the position, in the colour.
    Run("grpImage.SetPosition(image, 100.5, 50)\ngrpImage.SetDiffuseColor(image, 1, 1, 1, 0.5)");
    size_t mark = fake_.Mark();
    Run("grpImage.Render(image)");
    std::vector<Drawn> draws = DrawsSince(mark);
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].points.size(), 4u);
    EXPECT_FLOAT_EQ(draws[0].points[0][0], 100.5f);
    EXPECT_FLOAT_EQ(draws[0].points[0][1], 50.0f);
    EXPECT_EQ(draws[0].colours[0], 0x80FFFFFFu);

    // Another image on the same instance.
    Run("grpImage.SetFileName(image, 'ui/blue.tga')");
    EXPECT_EQ(GrpScripts::Eval("grpImage.GetWidth(image)"), "8");

    // The expanded instance's own functions; plain ones refuse them.
    Run("big = grpImage.GenerateExpanded('ui/red.png')\n"
        "grpImage.SetOrigin(big, 16, 8)\ngrpImage.SetRotation(big, 90)\ngrpImage.SetScale(big, 2, 3)\n"
        "grpImage.SetRenderingRect(big, 0, 0, -0.5, 0)");
    auto* expanded = static_cast<CGraphicExpandedImageInstance*>(
        Object<CGraphicImageInstance>(GrpScripts::Int("big"), SCRIPT_HANDLE_EXPANDED_IMAGE_INSTANCE));
    ASSERT_NE(expanded, nullptr);
    EXPECT_EQ(expanded->GetScaledWidth(), 64);
    EXPECT_EQ(expanded->GetScaledHeight(), 48);
    EXPECT_THAT(GrpScripts::Exec("grpImage.SetScale(image, 2, 2)"),
                HasSubstr("TypeError: handle " + std::to_string(image) +
                          ": image instance given where expanded image instance is wanted"));

    // Images handed out by other modules as image handles.
    CGraphicImage* red = data_.Image("ui/red.png");
    const int64_t redHandle = CScriptHandleRegistry::Instance().Register(red, SCRIPT_HANDLE_IMAGE);
    EXPECT_EQ(CScriptHandleRegistry::Instance().Register(red, SCRIPT_HANDLE_IMAGE), redHandle)
        << "one id per image";
    Run("fromHandle = grpImage.GenerateFromHandle(" + std::to_string(redHandle) + ")");
    EXPECT_EQ(GrpScripts::Eval("grpImage.GetHeight(fromHandle)"), "16");
    EXPECT_THAT(GrpScripts::Exec("grpImage.GenerateFromHandle(image)"), HasSubstr("TypeError"));

    // Delete gives an expanded instance back to its own pool; the handles are refused afterwards.
    const size_t plainFree = CGraphicImageInstance::ms_kPool.GetFreeCount();
    const size_t expandedFree = CGraphicExpandedImageInstance::ms_kPool.GetFreeCount();
    Run("grpImage.Delete(big)\ngrpImage.Delete(image)\ngrpImage.DeleteExpanded(grpImage.GenerateExpanded('ui/"
        "blue.tga'))");
    EXPECT_EQ(CGraphicExpandedImageInstance::ms_kPool.GetFreeCount(), expandedFree + 1);
    EXPECT_EQ(CGraphicImageInstance::ms_kPool.GetFreeCount(), plainFree + 1);
    EXPECT_THAT(GrpScripts::Exec("grpImage.Render(image)"), HasSubstr("ValueError"));
    EXPECT_THAT(GrpScripts::Exec("grpImage.Delete(big)"), HasSubstr("ValueError"));
    // A new instance in the freed slot has a new handle; the old one stays refused.
    Run("again = grpImage.Generate('ui/red.png')");
    EXPECT_NE(GrpScripts::Int("again"), image);
    EXPECT_THAT(GrpScripts::Exec("grpImage.Render(image)"), HasSubstr("ValueError"));
    Run("grpImage.Delete(again)\ngrpImage.Delete(fromHandle)");
    CScreen::End();

    // Failures are reported and leave no instance behind.
    const size_t live = CScriptHandleRegistry::Instance().GetCount();
    StderrCapture log;
    EXPECT_EQ(GrpScripts::Eval("grpImage.Generate('')"), "0");
    EXPECT_EQ(GrpScripts::Eval("grpImage.Generate('ui/readme.txt')"), "None");
    EXPECT_EQ(GrpScripts::Eval("grpImage.GenerateExpanded('ui/bad.png')"), "None");
    EXPECT_EQ(GrpScripts::Eval("grpImage.Generate('ui/missing.png')"), "None");
    Run("image = grpImage.Generate('ui/red.png')");
    EXPECT_EQ(GrpScripts::Eval("grpImage.SetFileName(image, 'ui/readme.txt')"), "None");
    EXPECT_EQ(GrpScripts::Eval("grpImage.GetWidth(image)"), "32") << "a refused name changes nothing";
    Run("grpImage.SetFileName(image, 'ui/missing.png')");
    EXPECT_EQ(GrpScripts::Eval("grpImage.GetWidth(image)"), "None");
    const std::string text = log.Text();
    EXPECT_THAT(text, HasSubstr("Resource is not an image (filename: ui/readme.txt)"));
    EXPECT_THAT(text, HasSubstr("Cannot load image (filename: ui/bad.png)"));
    EXPECT_THAT(text, HasSubstr("Cannot load image (filename: ui/missing.png)"));
    EXPECT_THAT(text, HasSubstr("Image is empty"));
    Run("grpImage.Delete(image)");
    EXPECT_EQ(CGraphicImageInstance::ms_kPool.GetFreeCount(), CGraphicImageInstance::ms_kPool.GetSlotCount());
    EXPECT_EQ(CGraphicExpandedImageInstance::ms_kPool.GetFreeCount(),
              CGraphicExpandedImageInstance::ms_kPool.GetSlotCount());
    EXPECT_EQ(CScriptHandleRegistry::Instance().GetCount(), live);
  });
}

TEST_F(GrpModuleTest, TextInstancesAndLineSplitting) {
  Game([&] {
    ScopedCodePage codePage(1252);
    ASSERT_TRUE(CScreen::Begin());
    Run("text = grpText.Generate()\ngrpText.SetFontName(text, 'arial:12')\ngrpText.SetText(text, 'abcd')\n"
        "grpText.SetPosition(text, 10, 20)\ngrpText.Update(text)");
    auto* text = Object<CGraphicTextInstance>(GrpScripts::Int("text"), SCRIPT_HANDLE_TEXT_INSTANCE);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->GetTextPointer(), nullptr);
    EXPECT_EQ(GrpScripts::Eval("grpText.GetText(text)"), "'abcd'");
    EXPECT_EQ(GrpScripts::Eval("grpText.GetSize(text)"), "(16, 8)");
    EXPECT_EQ(text->GetPosition(), D3DXVECTOR3(10, 20, 0));
    EXPECT_EQ(
        GrpScripts::Eval("[grpText.PixelPositionToCharacterPosition(text, x) for x in (0, 5, 15, 16, 99)]"),
        "[0, 1, 3, 3, -1]");

    // Colours: one ARGB integer, or three floats with alpha 1; any other count changes nothing.
    Run("grpText.SetFontColor(text, 0x80FF0000)");
    EXPECT_EQ(text->GetColor(), 0x80FF0000u);
    Run("grpText.SetFontColor(text, 0.0, 1.0, 0.0)");
    EXPECT_EQ(text->GetColor(), 0xFF00FF00u);
    EXPECT_EQ(GrpScripts::Eval("grpText.SetFontColor(text, 1.0, 0.0)"), "None");
    EXPECT_EQ(GrpScripts::Eval("grpText.SetFontColor(text, 1.0, 0.0, 0.0, 1.0)"), "None");
    EXPECT_EQ(text->GetColor(), 0xFF00FF00u);

    Run("grpText.SetHorizontalAlign(text, 3)\ngrpText.SetVerticalAlign(text, 32)\ngrpText.SetMax(text, 7)\n"
        "grpText.SetSecret(text, 1)\ngrpText.SetOutline(text, 2)\ngrpText.ShowCursor(text)\n"
        "grpText.SetOutLineColor(text, 0, 0, 1, 1)");
    EXPECT_EQ(text->GetHorizontalAlign(), 3);
    EXPECT_EQ(text->GetVerticalAlign(), 32);
    EXPECT_EQ(text->GetMax(), 7);
    EXPECT_TRUE(text->IsSecret());
    EXPECT_TRUE(text->IsOutline());
    EXPECT_TRUE(text->IsShowCursor());
    Run("grpText.HideCursor(text)\ngrpText.SetSecret(text, 0)\ngrpText.SetOutline(text, 0)\n"
        "grpText.Update(text)");
    EXPECT_FALSE(text->IsShowCursor());

    size_t mark = fake_.Mark();
    Run("grpText.Render(text)");
    EXPECT_FALSE(fake_.Since(mark, {"DrawPrimitive", "DrawIndexedPrimitive", "DrawPrimitiveUP"}).empty());

    // The font resource is the name with ".fnt".
    Run("grpText.SetFontName(text, 'Tahoma:14')");
    ASSERT_NE(text->GetTextPointer(), nullptr);
    EXPECT_STREQ(text->GetTextPointer()->GetFileName(), "tahoma:14.fnt");

    const size_t free = CGraphicTextInstance::ms_kPool.GetFreeCount();
    Run("grpText.Destroy(text)");
    EXPECT_EQ(CGraphicTextInstance::ms_kPool.GetFreeCount(), free + 1);
    EXPECT_THAT(GrpScripts::Exec("grpText.GetText(text)"), HasSubstr("ValueError"));
    CScreen::End();
  });

  // Line splitting: by characters, not pixels; a byte with the high bit set starts a two-byte
  // character.
  struct Case {
    const char* text;  // a script literal
    int width;
    std::vector<std::string> lines;  // as repr() shows them
  };
  const Case cases[] = {
      {"'abcdef|gh'", 4, {"'abcd'", "'ef'", "'gh'"}},
      {"'ab||cd'", 10, {"'ab'", "'cd'"}},
      {"'|ab|'", 10, {"'ab'"}},
      {"'abc'", 1, {"'a'", "'b'", "'c'"}},
      {"'abc'", 0, {"'a'", "'b'", "'c'"}},
      {"'ab\\xb0\\xa1cd'", 3, {"'ab\\xb0\\xa1'", "'cd'"}},
      {"'a\\xb0|c'", 9, {"'a\\xb0|c'"}},  // a bar after a lead byte belongs to its character
      {"'ab\\xb0'", 9, {"'ab\\xb0'"}},    // a lead byte at the end stands alone
      {"''", 5, {}},
      {"'|'", 5, {}},
  };
  Game([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text) + " width " + std::to_string(c.width));
      const std::string args = std::string(c.text) + ", " + std::to_string(c.width);
      EXPECT_EQ(GrpScripts::Int("grpText.GetSplitingTextLineCount(" + args + ")"), long(c.lines.size()));
      for (size_t i = 0; i <= c.lines.size(); ++i) {
        const std::string line =
            GrpScripts::Eval("grpText.GetSplitingTextLine(" + args + ", " + std::to_string(i) + ")");
        EXPECT_EQ(line, i < c.lines.size() ? c.lines[i] : "''") << "line " << i;
      }
    }
    EXPECT_EQ(GrpScripts::Eval("grpText.GetSplitingTextLine('abc', 1, -1)"), "''");
  });
}

TEST_F(GrpModuleTest, TextBarsByHandle) {
  Game([&] {
    ASSERT_TRUE(CScreen::Begin());
    Run("bar = grp.CreateTextBar(300, 20)");
    auto* bar = Object<CTextBar>(GrpScripts::Int("bar"), SCRIPT_HANDLE_TEXT_BAR);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetBlocks().size(), 2u);
    ASSERT_FALSE(gdi_.fonts().empty());
    EXPECT_EQ(gdi_.fonts().back().lfHeight, 12);
    EXPECT_EQ(gdi_.fonts().back().lfWeight, FW_NORMAL);

    Run("grp.TextBarSetTextColor(bar, 255, 0, 0)\ngrp.TextBarTextOut(bar, 2, 3, 'Hi')");
    // Red glyphs from x = 2 on, the rest of the bar untouched.
    const uint32_t* dib = static_cast<const uint32_t*>(bar->GetDib().GetPointer());
    int red = 0, left = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 300; ++x) {
        red += (dib[y * 300 + x] & 0xFFFFFFu) == 0xFF0000u;
        left += x < 2 && dib[y * 300 + x] != 0;
      }
    EXPECT_GT(red, 5);
    EXPECT_EQ(left, 0);
    SIZE extent{0, 0};
    bar->GetTextExtent("abc", &extent);
    EXPECT_GT(extent.cx, 10);
    EXPECT_EQ(GrpScripts::Eval("grp.TextBarGetTextExtent(bar, 'abc')"),
              "(" + std::to_string(extent.cx) + ", " + std::to_string(extent.cy) + ")");
    size_t mark = fake_.Mark();
    Run("grp.RenderTextBar(bar, 5, 6)");
    EXPECT_EQ(DrawsSince(mark).size(), 2u) << "one quad per block";
    Run("grp.SetTextBarClipRect(bar, 0, 0, 100, 100)");
    mark = fake_.Mark();
    Run("grp.RenderTextBar(bar, 5, 6)");
    EXPECT_EQ(DrawsSince(mark).size(), 1u) << "the second block lies outside the clip";
    Run("grp.ClearTextBar(bar)");
    EXPECT_EQ(static_cast<const uint32_t*>(bar->GetDib().GetPointer())[3 * 300 + 2], 0u);

    Run("big = grp.CreateBigTextBar(64, 32, 20)");
    EXPECT_EQ(gdi_.fonts().back().lfHeight, 20);
    EXPECT_EQ(gdi_.fonts().back().lfWeight, FW_BOLD);

    // Handle 0 does nothing; its extent is (0, 0).
    mark = fake_.Mark();
    for (const char* call : {"grp.RenderTextBar(0, 1, 2)", "grp.TextBarTextOut(0, 1, 2, 'x')",
                             "grp.ClearTextBar(0)", "grp.DestroyTextBar(0)",
                             "grp.SetTextBarClipRect(0, 1, 2, 3, 4)", "grp.TextBarSetTextColor(0, 1, 2, 3)"})
      EXPECT_EQ(GrpScripts::Eval(call), "None") << call;
    EXPECT_THAT(fake_.Since(mark, {"DrawIndexedPrimitive", "DrawPrimitive"}), IsEmpty());
    EXPECT_EQ(GrpScripts::Eval("grp.TextBarGetTextExtent(0, 'abc')"), "(0, 0)");

    // A bar that cannot be made is 0.
    EXPECT_EQ(GrpScripts::Eval("grp.CreateTextBar(-1, 20)"), "0L");

    const size_t live = CScriptHandleRegistry::Instance().GetCount();
    Run("grp.DestroyTextBar(bar)\ngrp.DestroyTextBar(big)");
    EXPECT_EQ(CScriptHandleRegistry::Instance().GetCount(), live - 2);
    EXPECT_THAT(GrpScripts::Exec("grp.RenderTextBar(bar, 1, 2)"), HasSubstr("ValueError"));
    CScreen::End();
  });
}

// A script's sizes decide the DIB and the number of block textures: each side goes up to the
// device's largest texture (4096 on the fake) and no further.
TEST_F(GrpModuleTest, TextBarSizesReachTheLargestTextureAndNoFurther) {
  struct Case {
    const char* call;
    bool made;
    size_t blocks;
  };
  const Case kCases[] = {
      {"grp.CreateTextBar(4096, 1)", true, 16},
      {"grp.CreateBigTextBar(1, 4096, 14)", true, 16},
      {"grp.CreateTextBar(4097, 1)", false, 0},
      {"grp.CreateBigTextBar(1, 4097, 14)", false, 0},
      {"grp.CreateTextBar(30000, 30000)", false, 0},
      {"grp.CreateTextBar(0, 20)", false, 0},
      {"grp.CreateTextBar(20, -20)", false, 0},
      {"grp.CreateTextBar(-2147483648, -2147483648)", false, 0},
  };
  Game([&] {
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.call);
      const size_t live = CScriptHandleRegistry::Instance().GetCount();
      const size_t mark = fake_.Mark();
      StderrCapture log;
      Run(std::string("bar = ") + c.call);
      const long long handle = GrpScripts::Int("bar");
      auto* bar = Object<CTextBar>(handle, SCRIPT_HANDLE_TEXT_BAR);
      if (c.made) {
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->GetBlocks().size(), c.blocks);
        Run("grp.DestroyTextBar(bar)");
      } else {
        EXPECT_EQ(handle, 0);
        EXPECT_THAT(fake_.Since(mark, {"CreateTexture"}), IsEmpty());
        EXPECT_THAT(log.Text(), HasSubstr("refused: each side 1 to 4096 x 4096"));
      }
      EXPECT_EQ(CScriptHandleRegistry::Instance().GetCount(), live);
    }
  });
}

// A handle from one module refused by another, handles that never were, and handles that are no
// integer: a refused handle raises at the call; 0, missing and unreadable ones get the module's
// answer to a bad argument (None for grp and grpText, TypeError for grpImage).
TEST_F(GrpModuleTest, HandleRefusals) {
  struct Case {
    const char* call;
    const char* outcome;  // a prefix of Exec's answer, or "None" for Eval's
  };
  const Case cases[] = {
      {"grpText.SetText(image, 'x')", "TypeError: handle "},
      {"grpImage.Render(text)", "TypeError: handle "},
      {"grp.RenderTextBar(text, 1, 2)", "TypeError: handle "},
      {"grp.DestroyTextBar(image)", "TypeError: handle "},
      {"grpImage.SetOrigin(image, 1, 2)", "TypeError: handle "},
      {"grpImage.DeleteExpanded(image)", "TypeError: handle "},
      {"grpText.Update(123456789)", "ValueError: handle 123456789: no live object (text instance wanted)"},
      {"grpImage.Render(-1)",
       "ValueError: handle -1: no live object (image instance or expanded image instance wanted)"},
      {"grpText.Render(2 ** 70)", "ValueError: handle out of range"},
      {"grpImage.Render(0)", "TypeError: bad argument"},
      {"grpImage.Render()", "TypeError: bad argument"},
      {"grpImage.Render(1.0)", "TypeError: bad argument"},
      {"grpImage.SetPosition(image, 1)", "TypeError: bad argument"},
      {"grpImage.GenerateFromHandle(0)", "TypeError: bad argument"},
      {"grpText.Update(0)", "None"},
      {"grpText.Update()", "None"},
      {"grpText.Update('1')", "None"},
      {"grpText.Update(True)", "None"},
      {"grpText.SetText(text)", "None"},
      {"grp.RenderTextBar('x', 1, 2)", "None"},
  };
  Game([&] {
    Run("image = grpImage.Generate('ui/red.png')\ntext = grpText.Generate()");
    const long long image = GrpScripts::Int("image");
    EXPECT_THAT(GrpScripts::Exec("grpText.SetText(image, 'x')"),
                HasSubstr(std::to_string(image) + ": image instance given where text instance is wanted"));
    const size_t mark = fake_.Mark();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.call);
      if (std::string(c.outcome) == "None") {
        EXPECT_EQ(GrpScripts::Eval(c.call), "None");
      } else {
        EXPECT_THAT(GrpScripts::Exec(c.call), testing::StartsWith(c.outcome));
      }
    }
    EXPECT_THAT(fake_.Since(mark, {"DrawIndexedPrimitive", "DrawPrimitive"}), IsEmpty());
    // Both objects are untouched and still theirs.
    EXPECT_EQ(GrpScripts::Eval("grpText.GetText(text)"), "''");
    EXPECT_EQ(GrpScripts::Eval("grpImage.GetWidth(image)"), "32");
    Run("grpImage.Delete(image)\ngrpText.Destroy(text)");
  });
}

// A later argument whose conversion (its __int__ or __float__) destroys the object that the call's
// handle named: the call finishes on the object, which leaves the scripts' reach at once and is
// freed at the next safe point. (Freed at once, the call wrote into the freed slot: ASan's
// use-after-poison in the text instance's SetColor.)
TEST_F(GrpModuleTest, AnArgumentThatDestroysTheCallsObjectLeavesItAllocatedUntilTheSafePoint) {
  const std::function<size_t()> textSlots = [] { return CGraphicTextInstance::ms_kPool.GetFreeCount(); };
  const std::function<size_t()> imageSlots = [] { return CGraphicImageInstance::ms_kPool.GetFreeCount(); };
  const std::function<size_t()> expandedSlots = [] {
    return CGraphicExpandedImageInstance::ms_kPool.GetFreeCount();
  };
  struct Case {
    const char* make;                  // h = ...
    const char* destroy;               // the function that destroys h
    const char* call;                  // k destroys h when read
    const char* use;                   // refused once h is destroyed
    std::function<size_t()> freeSlots;  // of h's pool; none for text bars
  };
  const Case kCases[] = {
      {"grpText.Generate()", "grpText.Destroy", "grpText.SetFontColor(h, k)", "grpText.GetText(h)", textSlots},
      {"grpText.Generate()", "grpText.Destroy", "grpText.SetFontColor(h, 0.5, k, 0.5)", "grpText.GetText(h)",
       textSlots},
      {"grpText.Generate()", "grpText.Destroy", "grpText.SetOutLineColor(h, 0, 0, 0, k)", "grpText.GetText(h)",
       textSlots},
      {"grpText.Generate()", "grpText.Destroy", "grpText.SetSecret(h, k)", "grpText.GetText(h)", textSlots},
      {"grpText.Generate()", "grpText.Destroy", "grpText.SetPosition(h, 1, k)", "grpText.GetText(h)", textSlots},
      {"grpText.Generate()", "grpText.Destroy", "grpText.PixelPositionToCharacterPosition(h, k)",
       "grpText.GetText(h)", textSlots},
      {"grpImage.Generate('ui/red.png')", "grpImage.Delete", "grpImage.SetPosition(h, 1, k)",
       "grpImage.GetWidth(h)", imageSlots},
      {"grpImage.Generate('ui/red.png')", "grpImage.Delete", "grpImage.SetDiffuseColor(h, 1, 1, 1, k)",
       "grpImage.GetWidth(h)", imageSlots},
      {"grpImage.GenerateExpanded('ui/red.png')", "grpImage.DeleteExpanded", "grpImage.SetRotation(h, k)",
       "grpImage.GetWidth(h)", expandedSlots},
      {"grpImage.GenerateExpanded('ui/red.png')", "grpImage.Delete", "grpImage.SetScale(h, k, 1)",
       "grpImage.GetWidth(h)", expandedSlots},
      {"grp.CreateTextBar(64, 16)", "grp.DestroyTextBar", "grp.TextBarSetTextColor(h, k, 0, 0)",
       "grp.ClearTextBar(h)", nullptr},
      {"grp.CreateTextBar(64, 16)", "grp.DestroyTextBar", "grp.SetTextBarClipRect(h, 0, 0, k, 4)",
       "grp.ClearTextBar(h)", nullptr},
      {"grp.CreateTextBar(64, 16)", "grp.DestroyTextBar", "grp.TextBarTextOut(h, k, 1, 'x')",
       "grp.ClearTextBar(h)", nullptr},
  };
  Game([&] {
    CScriptHandleRegistry& registry = CScriptHandleRegistry::Instance();
    Run("class Killer(object):\n"
        "    def __init__(self, destroy, handle):\n"
        "        self.destroy, self.handle = destroy, handle\n"
        "    def __int__(self):\n"
        "        self.destroy(self.handle)\n"
        "        return 1\n"
        "    def __float__(self):\n"
        "        self.destroy(self.handle)\n"
        "        return 1.0\n");
    ASSERT_TRUE(CScreen::Begin());
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.call);
      Run(std::string("h = ") + c.make);
      const size_t live = registry.GetCount();
      const size_t free = c.freeSlots ? c.freeSlots() : 0;
      Run(std::string("k = Killer(") + c.destroy + ", h)\n" + c.call);
      EXPECT_EQ(registry.GetCount(), live - 1);
      EXPECT_THAT(GrpScripts::Exec(c.use), HasSubstr("ValueError: handle ")) << "refused at once";
      EXPECT_EQ(registry.GetReleasedCount(), 1u);
      if (c.freeSlots) EXPECT_EQ(c.freeSlots(), free) << "allocated until the safe point";
      registry.FreeReleased();
      EXPECT_EQ(registry.GetReleasedCount(), 0u);
      if (c.freeSlots) EXPECT_EQ(c.freeSlots(), free + 1);
      // Destroyed once: destroying again is refused.
      EXPECT_THAT(GrpScripts::Exec(std::string(c.destroy) + "(h)"), HasSubstr("ValueError: handle "));
    }
    CScreen::End();
  });
}

// "<prefix>MMDD_hhmmss.jpg" of the local time, the data being PNG.
std::string Stamp(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char name[32];
  std::snprintf(name, sizeof name, "%02d%02d_%02d%02d%02d.jpg", local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  return name;
}

TEST_F(GrpModuleTest, ScreenShotsLandInTheDataDirectory) {
  Game([&] {
    // Into "RAVOK2" under the data directory, made on the way.
    std::time_t before = std::time(nullptr);
    Run("saved, path = grp.SaveScreenShot()");
    std::time_t after = std::time(nullptr);
    EXPECT_EQ(GrpScripts::Eval("saved"), "1");
    std::string path = GrpScripts::Eval("path");
    const std::string folder = "'" + dir_.path() + "\\\\RAVOK2\\\\";
    EXPECT_TRUE(path == folder + Stamp(before) + "'" || path == folder + Stamp(after) + "'") << path;
    const std::string name = path.substr(folder.size(), path.size() - folder.size() - 1);
    EXPECT_EQ(dir_.read("RAVOK2/" + name).substr(0, 4), "\x89PNG");

    // A prefix of the script's own; the same refusal of paths outside the data directory.
    before = std::time(nullptr);
    Run("saved, path = grp.SaveScreenShotToPath('shot_')");
    after = std::time(nullptr);
    EXPECT_EQ(GrpScripts::Eval("saved"), "1");
    path = GrpScripts::Eval("path");
    EXPECT_TRUE(path == "'shot_" + Stamp(before) + "'" || path == "'shot_" + Stamp(after) + "'") << path;
    EXPECT_TRUE(dir_.exists(path.substr(1, path.size() - 2)));
    {
      StderrCapture log;
      Run("outside = grp.SaveScreenShotToPath('../')");
      EXPECT_THAT(log.Text(), HasSubstr("Refused screenshot path outside the data directory"));
    }
    EXPECT_EQ(GrpScripts::Eval("outside[0]"), "0");
    EXPECT_THAT(GrpScripts::Eval("outside[1]"), testing::StartsWith("'../"));
    // A long prefix is cut to 515 characters.
    EXPECT_EQ(GrpScripts::Eval("len(grp.SaveScreenShotToPath('x' * 600)[1])"), "515");

    // A folder that cannot be made: (0, "").
    NerimIOS_SetDataPath("/proc/nerim-no-such-dir");
    StderrCapture log;
    EXPECT_EQ(GrpScripts::Eval("grp.SaveScreenShot()"), "(0, '')");
    EXPECT_THAT(log.Text(), HasSubstr("Failed to create directory [/proc/nerim-no-such-dir\\RAVOK2\\]"));
  });
}

}  // namespace
}  // namespace nerim::test::graphics
