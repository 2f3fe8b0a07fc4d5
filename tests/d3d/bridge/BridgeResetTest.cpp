// Reset keeps the context and its resources, drops the bindings, rebinds the device's targets and
// turns the scissor off.
#include <cstring>

#include "BridgeFixture.h"

namespace nerim::test::bridge {
namespace {

using nerim::d3d9::VertexElement;

// Checks context creation and Reset by comparing the bridge's getters, reference counts and the
// context's fields before and after. The reset test binds one resource of each kind, tries refused
// resets that must leave all this alone, then resets to a smaller size and expects empty bindings
// but usable resources. After a reset, indices, a declaration and a stream have to be bound again
// before an indexed draw works. The creation tests use the context made by the fixture's SetUp,
// both as their subject and as the device already in the way of a second one.
const VertexElement kResetPositionDecl[] = {{0, 0, 2, 0, 0, 0}, {0xFF, 0, 17, 0, 0, 0}};

TEST_F(BridgeTest, ResetKeepsResourcesAndDropsBindings) {
  Game([&] {
    nb::Resource* tex = nullptr;
    nb::Resource* vb = nullptr;
    nb::Resource* ib = nullptr;
    nb::Resource* decl = nullptr;
    ASSERT_EQ(nb::CreateTexture(ctx_, 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    ASSERT_EQ(nb::CreateBuffer(ctx_, nb::Kind::VertexBuffer, 48, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb), D3D_OK);
    ASSERT_EQ(nb::CreateBuffer(ctx_, nb::Kind::IndexBuffer, 12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    ASSERT_EQ(nb::CreateDeclaration(ctx_, kResetPositionDecl, 2, &decl), D3D_OK);
    ASSERT_EQ(nb::BindTexture(ctx_, 2, tex), D3D_OK);
    ASSERT_EQ(nb::BindStream(ctx_, 0, vb, 0, 12), D3D_OK);
    ASSERT_EQ(nb::BindIndices(ctx_, ib), D3D_OK);
    ASSERT_EQ(nb::BindDeclaration(ctx_, decl), D3D_OK);
    // A rectangle unlike the full target, so the later check can tell whether Reset really
    // replaced it.
    int32_t scissor[4] = {1, 2, 3, 4};
    ASSERT_EQ(nb::AccessState(ctx_, nb::State::Scissor, true, 0, 0, scissor), D3D_OK);
    // Render state 174 is the scissor switch, which the context keeps as scissorEnabled.
    uint32_t on = 1;
    ASSERT_EQ(nb::AccessState(ctx_, nb::State::Render, true, 174, 0, &on), D3D_OK);

    // A refused reset changes nothing.
    nb::Presentation bad = DefaultPresentation();
    // A zero width alone is enough for a refusal, even though the other fields are valid.
    bad.BackBufferWidth = 0;
    EXPECT_EQ(nb::Reset(ctx_, &bad), D3DERR_INVALIDCALL);
    EXPECT_EQ(nb::Reset(ctx_, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(nb::Reset(nullptr, &bad), D3DERR_INVALIDCALL);
    // Two references, the test's and the stream binding's, show that the refused resets did not
    // unbind anything.
    EXPECT_EQ(Refs(vb), 2);
    EXPECT_TRUE(ctx_->scissorEnabled);

    nb::Presentation pp = DefaultPresentation();
    pp.BackBufferWidth = 32;
    pp.BackBufferHeight = 24;
    // A count of 0 is accepted and comes back as 1, so the caller must read the structure again
    // after a reset.
    pp.BackBufferCount = 0;
    ASSERT_EQ(nb::Reset(ctx_, &pp), D3D_OK);
    EXPECT_EQ(pp.BackBufferWidth, 32u);
    EXPECT_EQ(pp.BackBufferCount, 1u) << "the presentation comes back as the device left it";
    EXPECT_EQ(ctx_->presentation.BackBufferHeight, 24u);

    // Bindings are gone, their references with them; the resources live on.
    nb::Resource* out = reinterpret_cast<nb::Resource*>(1);
    uint32_t offset = 0, stride = 9;
    ASSERT_EQ(nb::GetStream(ctx_, 0, &out, &offset, &stride), D3D_OK);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(stride, 0u);
    ASSERT_EQ(nb::GetTexture(ctx_, 2, &out), D3D_OK);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(nb::GetIndices(ctx_, &out), D3D_OK);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(nb::BoundDeclaration(ctx_, &out), D3D_OK);
    EXPECT_EQ(out, nullptr);
    uint32_t fvf = 1;
    ASSERT_EQ(nb::GetFVF(ctx_, &fvf), D3D_OK);
    EXPECT_EQ(fvf, 0u);
    // One reference each is the test's own, so every binding made above has let go of its
    // resource.
    for (nb::Resource* r : {tex, vb, ib, decl}) EXPECT_EQ(Refs(r), 1);
    int32_t pitch = 0;
    void* bits = nullptr;
    // A lock that works shows that the texture is still usable, beyond merely having a live
    // record.
    ASSERT_EQ(nb::LockRect(tex, 0, nullptr, 0, &pitch, &bits), D3D_OK);
    EXPECT_EQ(nb::UnlockRect(tex, 0), D3D_OK);

    // The new back buffer is bound, the scissor covers it and is off.
    nb::Resource* target = nullptr;
    ASSERT_EQ(nb::GetRenderTarget(ctx_, &target), D3D_OK);
    ASSERT_NE(target, nullptr);
    nb::Desc desc{};
    ASSERT_EQ(nb::Description(target, 0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 24u);
    // GetRenderTarget and GetDepth hand the caller a reference, which has to be released or the
    // surface would stay alive after the test.
    nb::Release(target);
    nb::Resource* depth = nullptr;
    ASSERT_EQ(nb::GetDepth(ctx_, &depth), D3D_OK);
    EXPECT_NE(depth, nullptr);
    nb::Release(depth);
    ASSERT_EQ(nb::AccessState(ctx_, nb::State::Scissor, false, 0, 0, scissor), D3D_OK);
    const int32_t full[4] = {0, 0, 32, 24};
    EXPECT_EQ(std::memcmp(scissor, full, sizeof(full)), 0);
    uint32_t enabled = 1;
    ASSERT_EQ(nb::AccessState(ctx_, nb::State::Render, false, 174, 0, &enabled), D3D_OK);
    EXPECT_EQ(enabled, 0u);

    // The adapter forgot its index buffer and format: indexed draws wait for both again.
    EXPECT_EQ(nb::DrawIndexed(ctx_, D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    // Indices alone are not enough, since the reset also cleared the declaration. The draw passes
    // only after the declaration and the stream are bound too.
    ASSERT_EQ(nb::BindIndices(ctx_, ib), D3D_OK);
    EXPECT_EQ(nb::DrawIndexed(ctx_, D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    ASSERT_EQ(nb::BindDeclaration(ctx_, decl), D3D_OK);
    ASSERT_EQ(nb::BindStream(ctx_, 0, vb, 0, 12), D3D_OK);
    EXPECT_EQ(nb::DrawIndexed(ctx_, D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3D_OK);

    // Drops the new bindings first, so that the releases in the next line are the last references.
    nb::ClearBindings(ctx_);
    for (nb::Resource* r : {tex, vb, ib, decl}) nb::Release(r);
  });
}

}  // namespace
}  // namespace nerim::test::bridge

namespace nerim::test::bridge {
namespace {

TEST_F(BridgeTest, CreateContextFailuresLeaveNothing) {
  Game([&] {
    nb::Presentation pp = DefaultPresentation();
    // Starts as a non-null pointer, so the null checks prove that a failed call clears its output.
    nb::Context* other = reinterpret_cast<nb::Context*>(1);
    EXPECT_EQ(nb::CreateContext(factory_, 0, D3DDEVTYPE_HAL, nullptr, 0, &pp, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(nb::CreateContext(nullptr, 0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &other), D3DERR_INVALIDCALL);
    EXPECT_EQ(other, nullptr);
    other = reinterpret_cast<nb::Context*>(1);
    EXPECT_EQ(nb::CreateContext(factory_, 0, D3DDEVTYPE_HAL, nullptr, 0, nullptr, &other), D3DERR_INVALIDCALL);
    EXPECT_EQ(other, nullptr);
    // The device's own refusals come back unchanged: a wrong adapter, a second device.
    EXPECT_EQ(nb::CreateContext(factory_, 1, D3DDEVTYPE_HAL, nullptr, 0, &pp, &other), D3DERR_INVALIDCALL);
    // The adapter number is right this time; the fixture's device already exists and a second one
    // is not available.
    EXPECT_EQ(nb::CreateContext(factory_, 0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &other), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(other, nullptr);
    // The failed attempts must neither replace nor destroy the fixture's device.
    EXPECT_EQ(zd3d::g_device, dev());
    // Both destroy functions accept null and do nothing, and TearDown still needs the real context
    // and factory afterwards.
    nb::DestroyContext(nullptr);
    nb::DestroyFactory(nullptr);
  });
}

TEST_F(BridgeTest, CreateContextBindsTheDeviceTargetsAndAFullScissor) {
  Game([&] {
    // SetUp passed pp_ by pointer, so these check what creation wrote back to the caller, and the
    // line after them checks the context's own copy.
    EXPECT_EQ(pp_.BackBufferWidth, uint32_t{kWidth});
    EXPECT_EQ(pp_.BackBufferCount, 1u);
    EXPECT_EQ(ctx_->presentation.BackBufferHeight, uint32_t{kHeight});
    ASSERT_NE(ctx_->renderTarget, nullptr);
    ASSERT_NE(ctx_->depthStencil, nullptr);
    // The context holds the one reference to its target, and no test code has asked for another.
    EXPECT_EQ(Refs(ctx_->renderTarget), 1);
    // The scissor starts as the whole 64 by 48 target but switched off, the same state that a
    // reset leaves for its new size.
    const int32_t full[4] = {0, 0, kWidth, kHeight};
    EXPECT_EQ(std::memcmp(ctx_->scissor, full, sizeof(full)), 0);
    EXPECT_FALSE(ctx_->scissorEnabled);
    uint32_t fvf = 1;
    ASSERT_EQ(nb::GetFVF(ctx_, &fvf), D3D_OK);
    EXPECT_EQ(fvf, 0u);
    EXPECT_EQ(nb::Cooperative(ctx_), D3D_OK);
    EXPECT_EQ(nb::Cooperative(nullptr), D3DERR_INVALIDCALL);
  });
}

}  // namespace
}  // namespace nerim::test::bridge
