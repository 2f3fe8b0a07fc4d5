// A static vertex buffer (usage 0) made through the graphics core on the real Direct3D emulation
// (headless Mesa), filled through its Lock, drawn and read back; then filled again, as a model
// or terrain owner refills a buffer it keeps, and drawn again.
#include <cstring>

#include "GraphicVertexBuffer.h"
#include "GraphicsFixture.h"
#include "StateManager.h"

namespace nerim::test {
namespace {

constexpr int kWidth = 32;
constexpr int kHeight = 24;

struct VertexBufferGLVertex {
  float x, y, z, rhw;
  DWORD colour;
};
constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

class VertexBufferGLTest : public GraphicsDeviceTest {
 protected:
  void SetUp() override {
    GraphicsDeviceTest::SetUp();
    ASSERT_EQ(Open(kWidth, kHeight), CGraphicDevice::CREATE_OK);
  }

  // Writes a quad over the whole back buffer in one colour, over the first four vertices.
  static void Fill(void* data, DWORD colour) {
    const float w = kWidth, h = kHeight;
    const VertexBufferGLVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1.0f, colour},
                                          {w - 0.5f, -0.5f, 0.5f, 1.0f, colour},
                                          {-0.5f, h - 0.5f, 0.5f, 1.0f, colour},
                                          {w - 0.5f, h - 0.5f, 0.5f, 1.0f, colour}};
    std::memcpy(data, quad, sizeof quad);
  }

  // One frame drawing the buffer's quad; the pixel in the middle.
  Bgra Draw(const CGraphicVertexBuffer& vb) {
    CStateManager& state = CStateManager::Instance();
    EXPECT_TRUE(state.BeginScene());
    ms_device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    state.SetRenderState(D3DRS_ZENABLE, FALSE);
    state.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    state.SetRenderState(D3DRS_LIGHTING, FALSE);
    state.SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    state.SetTexture(0, nullptr);
    state.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    state.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    state.SetFVF(kFvf);
    state.SetStreamSource(0, vb.GetD3DVertexBuffer(), sizeof(VertexBufferGLVertex));
    state.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    state.EndScene();
    ms_device()->Present(nullptr, nullptr, nullptr, nullptr);
    const std::vector<uint8_t> pixels = ReadBack();
    state.SetStreamSource(0, nullptr, 0);
    return At(pixels, kWidth / 2, kHeight / 2);
  }

  static IDirect3DDevice9Ex* ms_device() { return CGraphicBase::ms_lpd3dDevice; }
};

TEST_F(VertexBufferGLTest, AStaticBufferFilledThroughLockReachesTheScreenEachTime) {
  Game([&] {
    CGraphicVertexBuffer vb;
    ASSERT_TRUE(vb.Create(6, kFvf, 0, D3DPOOL_MANAGED));
    const struct Step {
      const char* name;
      bool range;
      DWORD colour;
    } kSteps[] = {
        {"first fill", false, 0xFFFF0000u},
        {"filled again", false, 0xFF00FF00u},
        {"a range filled again", true, 0xFF0000FFu},
        {"filled again some frames later", false, 0xFFFFFF00u},
    };
    for (const Step& step : kSteps) {
      SCOPED_TRACE(step.name);
      void* data = nullptr;
      ASSERT_TRUE(step.range ? vb.LockRange(4, &data) : vb.Lock(&data));
      Fill(data, step.colour);
      ASSERT_TRUE(vb.Unlock());
      const Bgra drawn = Draw(vb);
      EXPECT_EQ(drawn.r, int(step.colour >> 16 & 0xFF));
      EXPECT_EQ(drawn.g, int(step.colour >> 8 & 0xFF));
      EXPECT_EQ(drawn.b, int(step.colour & 0xFF));
      // Frames in which the buffer is not written, so that the last fill is no stream.
      for (int frame = 0; frame < 6; ++frame) ms_device()->Present(nullptr, nullptr, nullptr, nullptr);
    }
  });
}

}  // namespace
}  // namespace nerim::test
