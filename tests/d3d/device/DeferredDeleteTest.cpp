// GL objects of resources released away from the render thread: their names wait in the device's
// queue and are deleted at the next Present; their destroy notices may run while the game thread
// draws and presents.
#include <atomic>
#include <thread>
#include <vector>

#include "DeviceFixture.h"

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

}  // namespace
