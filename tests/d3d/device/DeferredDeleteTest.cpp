// GL objects of resources released away from the render thread: their names wait in the device's
// queue and are deleted at the next Present; their destroy notices may run while the game thread
// draws and presents.
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "DeviceFixture.h"
#include "GlNames.h"
#include "UiDriver.h"

namespace {

using nerim::test::DeviceFixture;

class DeferredDeleteTest : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    PostWindow(32, 16);
    ASSERT_EQ(Create(32, 16), D3D_OK);
    d_ = device();
  }

  // A managed texture with GL storage (game thread).
  zd3d::Texture* UploadedTexture() {
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    texture->UnlockRect(0);
    zd3d::Texture* t = static_cast<zd3d::Texture*>(texture);
    EXPECT_TRUE(t->Sync());
    EXPECT_NE(t->glTexture, 0u);
    return t;
  }

  // A render-target texture that has been drawn into once, so the cache holds its framebuffer.
  zd3d::Texture* DrawnRenderTarget(uint32_t* framebuffer) {
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(dev_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture),
              D3D_OK);
    IDirect3DSurface8* level = nullptr;
    EXPECT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    EXPECT_EQ(dev_->SetRenderTarget(level, nullptr), D3D_OK);
    EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    *framebuffer = static_cast<uint32_t>(d_->boundFramebuffer);
    EXPECT_EQ(dev_->SetRenderTarget(d_->backBuffer, nullptr), D3D_OK);
    level->Release();
    return static_cast<zd3d::Texture*>(texture);
  }

  size_t FboCount() {
    std::lock_guard<std::mutex> guard(d_->bindMutex);
    return d_->fbos.size();
  }

  zd3d::Device* d_ = nullptr;
};

TEST_F(DeferredDeleteTest, TextureReleasedOnAnotherThreadIsDeletedAtTheNextPresent) {
  zd3d::Texture* texture = nullptr;
  uint32_t name = 0;
  Game([&] {
    texture = UploadedTexture();
    name = texture->glTexture;
  });
  ASSERT_NE(name, 0u);

  std::thread([&] { EXPECT_EQ(texture->Release(), 0u); }).join();
  EXPECT_EQ(d_->PendingDeletes(), 1u);

  Game([&] {
    EXPECT_EQ(glIsTexture(name), GL_TRUE) << "not touched off the render thread";
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
  });
  EXPECT_EQ(d_->PendingDeletes(), 0u);
}

TEST_F(DeferredDeleteTest, ARenderTargetReleasedElsewhereLeavesTheFramebufferCache) {
  zd3d::Texture* texture = nullptr;
  uint32_t framebuffer = 0, name = 0;
  Game([&] {
    texture = DrawnRenderTarget(&framebuffer);
    name = texture->glTexture;
  });
  ASSERT_NE(framebuffer, 0u);
  EXPECT_EQ(FboCount(), 1u);

  std::thread([&] { texture->Release(); }).join();
  EXPECT_EQ(FboCount(), 0u) << "the entry left the cache at once";
  EXPECT_EQ(d_->PendingDeletes(), 2u) << "framebuffer and texture queued";

  Game([&] {
    EXPECT_EQ(glIsFramebuffer(framebuffer), GL_TRUE);
    dev_->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(glIsFramebuffer(framebuffer), GL_FALSE);
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
  });
}

TEST_F(DeferredDeleteTest, OnTheRenderThreadDeletionIsImmediateAndTheMirrorForgets) {
  Game([&] {
    GLuint buffer = 0, texture = 0;
    glGenBuffers(1, &buffer);
    d_->BindBuffer(GL_ARRAY_BUFFER, buffer);
    glGenTextures(1, &texture);
    d_->BindTextureUnit(3, texture);
    ASSERT_EQ(d_->mirror.buffers.arrayBuffer, buffer);

    zd3d::GLDeleteBuffer(buffer);
    zd3d::GLDeleteTexture(texture);
    zd3d::GLDeleteTexture(0);
    EXPECT_EQ(glIsBuffer(buffer), GL_FALSE);
    EXPECT_EQ(glIsTexture(texture), GL_FALSE);
    EXPECT_EQ(d_->mirror.buffers.arrayBuffer, 0u);
    EXPECT_EQ(d_->mirror.texture[3], 0u);
  });
  EXPECT_EQ(d_->PendingDeletes(), 0u);
}

TEST_F(DeferredDeleteTest, WithoutADeviceQueuedNamesAreDropped) {
  ReleaseDevice();
  GLuint name = 0;
  Game([&] {
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glBindTexture(GL_TEXTURE_2D, 0);
  });
  std::thread([&] { zd3d::GLDeleteTexture(name); }).join();
  ASSERT_EQ(Create(32, 16), D3D_OK);
  EXPECT_EQ(device()->PendingDeletes(), 0u);
  Game([&] {
    EXPECT_EQ(glIsTexture(name), GL_TRUE);
    glDeleteTextures(1, &name);
  });
}

// The loading thread releases render-target textures while the game thread keeps drawing into
// another one and presenting: the cache, the slots and the queue are shared between them.
TEST_F(DeferredDeleteTest, ReleasesFromALoadingThreadWhileTheGameThreadPresents) {
  constexpr int kTextures = 24;
  std::vector<zd3d::Texture*> doomed;
  std::vector<uint32_t> framebuffers, names;
  IDirect3DTexture8* keeper = nullptr;
  IDirect3DSurface8* keeperLevel = nullptr;
  Game([&] {
    for (int i = 0; i < kTextures; ++i) {
      uint32_t fb = 0;
      zd3d::Texture* t = DrawnRenderTarget(&fb);
      doomed.push_back(t);
      framebuffers.push_back(fb);
      names.push_back(t->glTexture);
    }
    ASSERT_EQ(dev_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &keeper),
              D3D_OK);
    keeper->GetSurfaceLevel(0, &keeperLevel);
  });
  ASSERT_EQ(FboCount(), static_cast<size_t>(kTextures));

  std::atomic<bool> loaderDone{false};
  auto frames = game_->Post([&] {
    int frame = 0;
    // At least a few frames, and on until the loader has finished.
    while (frame < 4 || !loaderDone.load()) {
      dev_->SetTexture(0, keeper);
      dev_->SetRenderTarget(keeperLevel, nullptr);
      dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
      dev_->SetRenderTarget(d_->backBuffer, nullptr);
      dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
      dev_->SetTexture(0, nullptr);
      dev_->Present(nullptr, nullptr, nullptr, nullptr);
      ++frame;
    }
  });
  std::thread loader([&] {
    for (zd3d::Texture* t : doomed) t->Release();
    loaderDone.store(true);
  });
  loader.join();
  frames.get();

  Game([&] {
    dev_->Present(nullptr, nullptr, nullptr, nullptr);
    for (int i = 0; i < kTextures; ++i) {
      EXPECT_EQ(glIsFramebuffer(framebuffers[i]), GL_FALSE) << i;
      EXPECT_EQ(glIsTexture(names[i]), GL_FALSE) << i;
    }
    keeperLevel->Release();
    keeper->Release();
  });
  EXPECT_EQ(FboCount(), 0u) << "the keeper's entry went with it";
  EXPECT_EQ(d_->PendingDeletes(), 0u);
}

// The engine lets go of a bound texture and depth surface once too often, on its loading thread,
// while the game thread keeps setting states and clearing into them: the destroy notices move the
// device back to the back buffer under the lock the game thread reads the targets with, and mark
// the framebuffer dirty without losing the game thread's own dirty bits.
TEST_F(DeferredDeleteTest, OverReleasedTargetsDyingOnALoadingThreadFallBackToTheBackBuffer) {
  IDirect3DTexture8* texture = nullptr;
  IDirect3DSurface8* level = nullptr;
  IDirect3DSurface8* depth = nullptr;
  uint32_t framebuffer = 0;
  Game([&] {
    ASSERT_EQ(dev_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture),
              D3D_OK);
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(dev_->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
    ASSERT_EQ(dev_->SetRenderTarget(level, depth), D3D_OK);
    ASSERT_EQ(dev_->SetTexture(0, texture), D3D_OK);
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    framebuffer = static_cast<uint32_t>(d_->boundFramebuffer);
    level->Release();
  });
  ASSERT_NE(framebuffer, 0u);

  std::atomic<bool> loaderDone{false};
  nerim::test::Gate looping;
  auto frames = game_->Post([&] {
    looping.Open();
    int frame = 0;
    while (frame < 4 || !loaderDone.load()) {
      dev_->SetRenderState(D3DRS_ZWRITEENABLE, frame & 1);
      dev_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u | static_cast<DWORD>(frame));
      dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
      ++frame;
    }
  });
  std::thread loader([&] {
    ASSERT_TRUE(looping.Wait());
    // The test's own reference, the stage slot's and the render target's; then the depth surface.
    for (int i = 0; i < 3; ++i) texture->Release();
    for (int i = 0; i < 2; ++i) depth->Release();
    loaderDone.store(true);
  });
  loader.join();
  frames.get();

  Game([&] {
    IDirect3DSurface8* target = nullptr;
    ASSERT_EQ(dev_->GetRenderTarget(&target), D3D_OK);
    EXPECT_EQ(target, d_->backBuffer);
    target->Release();
    IDirect3DSurface8* none = nullptr;
    EXPECT_EQ(dev_->GetDepthStencilSurface(&none), D3DERR_NOTFOUND);
    EXPECT_EQ(d_->textures[0], nullptr);
    EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040u, 1.0f, 0), D3D_OK);
    EXPECT_EQ(d_->logicalWidth, 32u) << "drawing went back to the back buffer";
    EXPECT_EQ(d_->dirtyFlags & zd3d::DirtyFramebuffer, 0u);
    dev_->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(glIsFramebuffer(framebuffer), GL_FALSE);
  });
  EXPECT_EQ(FboCount(), 0u);
}

// The game thread keeps evaluating its framebuffer (a Clear after each change of binding) while
// the loading thread lets go of the current render-target texture and depth surface once too
// often, one pair after another: each evaluation either sees them whole or already replaced by
// the back buffer, never freed under it.
TEST_F(DeferredDeleteTest, TargetsDyingOnALoadingThreadDuringTheEvaluation) {
  constexpr int kRounds = 48;
  struct Round {
    IDirect3DTexture8* texture = nullptr;
    IDirect3DSurface8* depth = nullptr;
    nerim::test::Gate current;   // the game thread draws into them
    nerim::test::Gate released;  // the loader has let go of them
  };
  std::vector<std::unique_ptr<Round>> rounds;
  for (int i = 0; i < kRounds; ++i) rounds.push_back(std::make_unique<Round>());

  std::atomic<int> fellBack{0};
  auto frames = game_->Post([&] {
    for (const std::unique_ptr<Round>& round : rounds) {
      IDirect3DSurface8* level = nullptr;
      ASSERT_EQ(dev_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                    &round->texture),
                D3D_OK);
      ASSERT_EQ(dev_->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, &round->depth),
                D3D_OK);
      ASSERT_EQ(round->texture->GetSurfaceLevel(0, &level), D3D_OK);
      ASSERT_EQ(dev_->SetRenderTarget(level, round->depth), D3D_OK);
      level->Release();
      round->current.Open();
      // Every Clear evaluates again, as after any change of binding.
      while (!round->released.IsOpen()) {
        d_->dirtyFlags |= zd3d::DirtyFramebuffer;
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0);
      }
      dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
      if (d_->logicalWidth == 32u) fellBack.fetch_add(1);
      dev_->Present(nullptr, nullptr, nullptr, nullptr);
    }
  });
  std::thread loader([&] {
    for (const std::unique_ptr<Round>& round : rounds) {
      if (!round->current.Wait()) break;
      // The test's reference and the device's, of each.
      round->texture->Release();
      round->depth->Release();
      round->texture->Release();
      round->depth->Release();
      round->released.Open();
    }
  });
  loader.join();
  frames.get();

  EXPECT_EQ(fellBack.load(), kRounds) << "each round ended on the back buffer";
  Game([&] { dev_->Present(nullptr, nullptr, nullptr, nullptr); });
  EXPECT_EQ(FboCount(), 0u);
  EXPECT_EQ(d_->PendingDeletes(), 0u);
}

// A device whose last reference goes away on another thread: its GL objects (programs, samplers,
// stream buffers, vertex array, cached, off-screen and world framebuffers, the textures and
// buffers it still held) can only be deleted where the context is current, so the game thread ends
// it at its next GL deletion or the next device, and then nothing of it is left in GL.
class DeviceTeardownTest : public DeviceFixture {
 protected:
  // Game thread: uses everything that owns GL objects; the device keeps a texture, a render
  // target texture and a vertex buffer bound. Returns another uploaded texture.
  IDirect3DTexture8* Work() {
    IDirect3DTexture8* picture = Uploaded();
    IDirect3DTexture8* target = nullptr;
    EXPECT_EQ(dev_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target),
              D3D_OK);
    IDirect3DSurface8* level = nullptr;
    target->GetSurfaceLevel(0, &level);
    dev_->SetRenderTarget(level, nullptr);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    DrawTextureFullScreen(picture);
    dev_->SetRenderTarget(device()->backBuffer, device()->autoDepth);

    struct Coloured {
      float x, y, z;
      DWORD colour;
    };
    const Coloured triangle[3] = {
        {-1, -1, 0.5f, 0xFFFF0000u}, {1, -1, 0.5f, 0xFF00FF00u}, {0, 1, 0.5f, 0xFF0000FFu}};
    IDirect3DVertexBuffer8* vb = nullptr;
    EXPECT_EQ(dev_->CreateVertexBuffer(sizeof triangle, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &vb),
              D3D_OK);
    BYTE* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, triangle, sizeof triangle);
    vb->Unlock();
    zd3d::g_scenePercent = 50;
    zd3d::Scene3D_Begin();
    dev_->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev_->SetStreamSource(0, vb, sizeof(Coloured));
    EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(Coloured)), D3D_OK);
    dev_->SetStreamSource(0, vb, sizeof(Coloured));
    zd3d::Scene3D_End();
    dev_->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(device()->offFramebuffer, 0u) << "the window is wider than the back buffer";
    EXPECT_NE(device()->worldFramebuffer, 0u);

    dev_->SetTexture(0, picture);
    dev_->SetRenderTarget(level, nullptr);
    picture->Release();
    level->Release();
    target->Release();
    vb->Release();
    return Uploaded();
  }

  IDirect3DTexture8* Uploaded() {
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    D3DLOCKED_RECT lr{};
    t->LockRect(0, &lr, nullptr, 0);
    std::memset(lr.pBits, 0xA0, 64);
    t->UnlockRect(0);
    EXPECT_TRUE(static_cast<zd3d::Texture*>(t)->Sync());
    return t;
  }
};

TEST_F(DeviceTeardownTest, ADeviceReleasedOnAnotherThreadLeavesNoGLObjects) {
  struct Case {
    const char* name;
    int32_t stream;
    bool nextDevice;  // ended by the next device, else by a later release on the game thread
  };
  const Case kCases[] = {
      {"ring buffers, ended by the next device", 0, true},
      {"pooled buffers, ended by a later release", 1, false},
  };
  struct Restore {
    int32_t stream = zd3d::g_glcaps.stream, percent = zd3d::g_scenePercent;
    ~Restore() {
      zd3d::g_glcaps.stream = stream;
      zd3d::g_scenePercent = percent;
    }
  } restore;
  PostWindow(40, 16);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    nerim::test::GlNameCounts before, held, waiting, after;
    Game([&] {
      zd3d::g_glcaps.stream = c.stream;
      before = nerim::test::LiveGlNames();
    });
    ASSERT_EQ(Create(32, 16), D3D_OK);
    IDirect3DTexture8* leftover = nullptr;
    Game([&] {
      leftover = Work();
      zd3d::g_scenePercent = restore.percent;
      held = nerim::test::LiveGlNames();
      if (c.nextDevice) leftover->Release();
    });
    EXPECT_GT(held.programs, before.programs);
    EXPECT_GT(held.samplers, before.samplers);
    EXPECT_GT(held.framebuffers, before.framebuffers);

    IDirect3DDevice8* device = std::exchange(dev_, nullptr);
    IDirect3D8* factory = std::exchange(d3d_, nullptr);
    std::thread([&] {
      EXPECT_EQ(device->Release(), 0u);
      factory->Release();
    }).join();
    Game([&] { waiting = nerim::test::LiveGlNames(); });
    EXPECT_NE(waiting, before) << "nothing of it was deleted off the render thread";

    if (c.nextDevice) {
      ASSERT_EQ(Create(32, 16), D3D_OK);
      ReleaseDevice();
    } else {
      Game([&] { EXPECT_EQ(leftover->Release(), 0u); });
    }
    Game([&] { after = nerim::test::LiveGlNames(); });
    EXPECT_EQ(after, before);
  }
}

}  // namespace
