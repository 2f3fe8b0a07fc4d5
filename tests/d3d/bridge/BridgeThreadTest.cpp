// The last reference of a resource may be dropped on any thread while the game thread works with
// the same context's object map (run under ThreadSanitizer too).
#include <atomic>
#include <thread>
#include <vector>

#include "BridgeFixture.h"

namespace nerim::test::bridge {
namespace {

TEST_F(BridgeTest, FinalReleaseFromAnotherThread) {
  Game([&] {
    constexpr int kTextures = 48;
    constexpr int kRounds = 40;
    std::vector<nb::Resource*> textures(kTextures);
    std::vector<nb::Resource*> levels(kTextures);
    for (int i = 0; i < kTextures; ++i) {
      ASSERT_EQ(nb::CreateTexture(ctx_, 8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures[i]), D3D_OK);
      ASSERT_EQ(nb::SurfaceLevel(textures[i], 0, &levels[i]), D3D_OK);
    }
    const size_t baseline = LiveObjects() - kTextures;  // the level surfaces go on the other thread

    // The other thread drops the only reference of each level surface while this thread asks for
    // the same surfaces again and makes and drops resources of its own.
    std::atomic<bool> go{false};
    std::thread releaser([&] {
      while (!go.load()) std::this_thread::yield();
      for (nb::Resource* level : levels) nb::Release(level);
    });
    go = true;
    for (int round = 0; round < kRounds; ++round) {
      for (int i = 0; i < kTextures; ++i) {
        nb::Resource* again = nullptr;
        ASSERT_EQ(nb::SurfaceLevel(textures[i], round % 2, &again), D3D_OK);
        ASSERT_NE(again, nullptr);
        EXPECT_GE(Refs(again), 1);
        nb::Release(again);
      }
      nb::Resource* vb = nullptr;
      ASSERT_EQ(nb::CreateBuffer(ctx_, nb::Kind::VertexBuffer, 64, 0, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
      nb::Release(vb);
    }
    releaser.join();

    EXPECT_EQ(LiveObjects(), baseline);
    for (nb::Resource* texture : textures) {
      IUnknown* object = texture->object;
      object->AddRef();
      nb::Release(texture);
      EXPECT_EQ(object->Release(), 0u) << "a level surface kept its texture";
    }
  });
}

TEST_F(BridgeTest, DeclarationReleasedOnAnotherThreadEndsOnTheGameThread) {
  Game([&] {
    const nerim::d3d9::VertexElement elements[] = {{0, 0, 2, 0, 0, 0}, {0xFF, 0, 17, 0, 0, 0}};
    nb::Resource* decl = nullptr;
    ASSERT_EQ(nb::CreateDeclaration(ctx_, elements, 2, &decl), D3D_OK);
    const uint32_t handle = decl->declaration->handle;
    std::thread([decl] { nb::Release(decl); }).join();
    // The device's shader table belongs to the game thread: nothing was deleted over there.
    ASSERT_LT(handle / 2, dev()->decls.size());
    EXPECT_NE(dev()->decls[handle / 2], nullptr);
    ASSERT_EQ(nb::Present(ctx_, nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(dev()->decls[handle / 2], nullptr);
  });
}

}  // namespace
}  // namespace nerim::test::bridge
