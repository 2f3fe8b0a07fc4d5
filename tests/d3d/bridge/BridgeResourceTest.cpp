// Bridge resources: one resource per Direct3D 8 object, reference counts, bindings and their
// references, descriptions and locks.
#include <cstring>
#include <vector>

#include "BridgeFixture.h"

namespace nerim::test::bridge {
namespace {

using nerim::d3d9::VertexElement;

// Position as three floats at offset 0, a colour at offset 12 (3 floats of 4 bytes), then the end
// marker with stream 0xFF. The element count of 3 that the tests pass includes the end marker.
const VertexElement kPosColor[] = {{0, 0, 2, 0, 0, 0}, {0, 12, 4, 0, 10, 0}, {0xFF, 0, 17, 0, 0, 0}};

TEST_F(BridgeTest, SurfaceLevelTwiceIsOneResource) {
  Game([&] {
    nb::Resource* tex = nullptr;
    ASSERT_EQ(nb::CreateTexture(ctx_, 16, 16, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    ASSERT_EQ(nb::ResourceKind(tex), nb::Kind::Texture);
    IUnknown* texObject = tex->object;
    // Taken with the texture already alive, so a level's surface shows up as before + 1 and the
    // end of the texture itself as before - 1.
    const size_t before = LiveObjects();

    nb::Resource* a = nullptr;
    nb::Resource* b = nullptr;
    // Both calls must hand out the same pointer, each with a reference of its own: two references
    // on the resource, but one new Direct3D 8 object.
    ASSERT_EQ(nb::SurfaceLevel(tex, 0, &a), D3D_OK);
    ASSERT_EQ(nb::SurfaceLevel(tex, 0, &b), D3D_OK);
    EXPECT_EQ(a, b);
    EXPECT_EQ(Refs(a), 2);
    EXPECT_EQ(nb::ResourceKind(a), nb::Kind::Surface);
    EXPECT_EQ(LiveObjects(), before + 1);
    nb::Resource* level1 = nullptr;
    ASSERT_EQ(nb::SurfaceLevel(tex, 1, &level1), D3D_OK);
    EXPECT_NE(level1, a);
    // Level 1 goes at once, so that the counts below concern level 0 alone.
    nb::Release(level1);

    // The first release takes the resource from 2 references to 1 and the surface stays alive; the
    // second one ends it.
    nb::Release(a);
    EXPECT_EQ(LiveObjects(), before + 1);
    nb::Release(b);
    EXPECT_EQ(LiveObjects(), before);

    // The texture is the last holder of its Direct3D 8 object.
    EXPECT_EQ(ObjectRefs(texObject), 1u);
    // The probe reference raises the object's count from 1 to 2. Releasing the resource brings it
    // back to 1, so the final Release returns 0 if the resource gave up exactly the one reference
    // it held.
    texObject->AddRef();
    nb::Release(tex);
    EXPECT_EQ(texObject->Release(), 0u);
    EXPECT_EQ(LiveObjects(), before - 1);
  });
}

TEST_F(BridgeTest, WrapOfAKnownObjectGivesItsResource) {
  Game([&] {
    nb::Resource* vb = nullptr;
    ASSERT_EQ(nb::CreateBuffer(ctx_, nb::Kind::VertexBuffer, 64, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb), D3D_OK);
    IUnknown* object = vb->object;
    // The baseline is read before the extra AddRef below, because Wrap is expected to bring the
    // count back to this value.
    const ULONG objectRefs = ObjectRefs(object);
    object->AddRef();  // the reference Wrap takes over
    // The kind is not compared for a known object.
    nb::Resource* again = nb::Wrap(ctx_, nb::Kind::Texture, object);
    // A vertex buffer is passed as a texture here and still comes back as its own resource, with
    // one more reference on the resource.
    EXPECT_EQ(again, vb);
    EXPECT_EQ(Refs(vb), 2);
    // The AddRef added one and Wrap dropped one: a known resource already holds its object, so the
    // reference handed over must not pile up.
    EXPECT_EQ(ObjectRefs(object), objectRefs);
    // A null object gives a null resource, whatever the kind.
    EXPECT_EQ(nb::Wrap(ctx_, nb::Kind::Surface, nullptr), nullptr);
    // Two references were handed out, one by CreateBuffer and one by Wrap, so the same pointer is
    // released twice.
    nb::Release(again);
    nb::Release(vb);
  });
}

// Each object gets a probe reference from the test. Once the callers and the bindings have let go,
// releasing the probe must return 0; a higher number means that a resource or a binding leaked a
// reference.
TEST_F(BridgeTest, EveryCountReachesZero) {
  Game([&] {
    std::vector<IUnknown*> objects;
    std::vector<nb::Resource*> resources;
    // Remembers the resource for the later release and puts the probe on its object. The lambda
    // returns nothing because ASSERT_NE leaves it with a plain return. A declaration has no
    // object, hence the null test.
    auto keep = [&](nb::Resource* r) {
      ASSERT_NE(r, nullptr);
      resources.push_back(r);
      if (r->object) {
        r->object->AddRef();
        objects.push_back(r->object);
      }
    };
    nb::Resource* r = nullptr;
    ASSERT_EQ(nb::CreateTexture(ctx_, 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &r), D3D_OK);
    keep(r);
    nb::Resource* texture = r;
    ASSERT_EQ(nb::CreateBuffer(ctx_, nb::Kind::VertexBuffer, 96, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &r),
              D3D_OK);
    keep(r);
    nb::Resource* vb = r;
    ASSERT_EQ(nb::CreateBuffer(ctx_, nb::Kind::IndexBuffer, 12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &r), D3D_OK);
    keep(r);
    nb::Resource* ib = r;
    // The argument after the 0 is 1 for the surface bound as a render target, 2 for the depth
    // format below, and 0 for the plain surface created with true.
    ASSERT_EQ(nb::CreateSurface(ctx_, 16, 16, D3DFMT_A8R8G8B8, 0, 1, false, &r), D3D_OK);
    keep(r);
    nb::Resource* target = r;
    ASSERT_EQ(nb::CreateSurface(ctx_, 16, 16, D3DFMT_D24S8, 0, 2, false, &r), D3D_OK);
    keep(r);
    ASSERT_EQ(nb::CreateSurface(ctx_, 16, 16, D3DFMT_A8R8G8B8, 0, 0, true, &r), D3D_OK);
    keep(r);
    ASSERT_EQ(nb::CreateDeclaration(ctx_, kPosColor, 3, &r), D3D_OK);
    keep(r);
    nb::Resource* decl = r;

    // Bindings hold references of their own.
    ASSERT_EQ(nb::BindTexture(ctx_, 3, texture), D3D_OK);
    ASSERT_EQ(nb::BindStream(ctx_, 2, vb, 0, 16), D3D_OK);
    ASSERT_EQ(nb::BindIndices(ctx_, ib), D3D_OK);
    ASSERT_EQ(nb::BindDeclaration(ctx_, decl), D3D_OK);
    // The getter adds a reference, which keeps the first target alive while another is bound. It
    // is needed later, since SetRenderTarget refuses null and the test's target can be let go just
    // by binding another.
    nb::Resource* oldTarget = nullptr;
    ASSERT_EQ(nb::GetRenderTarget(ctx_, &oldTarget), D3D_OK);
    ASSERT_EQ(nb::SetRenderTarget(ctx_, target), D3D_OK);
    // One reference from creation and one from the binding.
    for (nb::Resource* bound : {texture, vb, ib, decl, target}) EXPECT_EQ(Refs(bound), 2);

    // The caller's references go first; the bindings keep the objects alive.
    std::vector<IUnknown*> boundObjects;
    // The declaration is left out because it has no Direct3D 8 object; its life is followed
    // through the device's table instead.
    for (nb::Resource* bound : {texture, vb, ib, target}) boundObjects.push_back(bound->object);
    // Copied out now, while the test still owns decl, because the handle is needed after the
    // resource has ended.
    const uint32_t handle = decl->declaration->handle;
    for (nb::Resource* res : resources) nb::Release(res);
    // At least 2: the probe and the bound resource. The device may hold more, so the exact number
    // is not fixed.
    for (IUnknown* object : boundObjects) EXPECT_GE(ObjectRefs(object), 2u);
    // The device's table is indexed by half the handle. A filled entry shows that the bound
    // declaration survived the caller's release.
    ASSERT_NE(dev()->decls[handle / 2], nullptr);
    // Putting the old target back drops the binding of the test's target; ClearBindings then has
    // to drop the texture, stream, index and declaration bindings before the probes are checked.
    ASSERT_EQ(nb::SetRenderTarget(ctx_, oldTarget), D3D_OK);
    nb::Release(oldTarget);
    nb::ClearBindings(ctx_);
    // Only the probes' references remain.
    for (IUnknown* object : objects) EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(dev()->decls[handle / 2], nullptr);
    // The same two objects that are alive in DeclarationAndFvfBindings when nothing but a
    // declaration has been created, so none of this test's objects is left.
    EXPECT_EQ(LiveObjects(), 2u);
  });
}

TEST_F(BridgeTest, StreamBindings) {
  Game([&] {
    nb::Resource* vb = nullptr;
    nb::Resource* other = nullptr;
    nb::Resource* ib = nullptr;
    ASSERT_EQ(nb::CreateBuffer(ctx_, nb::Kind::VertexBuffer, 64, 0, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
    ASSERT_EQ(nb::CreateBuffer(ctx_, nb::Kind::VertexBuffer, 64, 0, 0, D3DPOOL_MANAGED, &other), D3D_OK);
    ASSERT_EQ(nb::CreateBuffer(ctx_, nb::Kind::IndexBuffer, 64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);

    // The outputs start with values that a working call must replace, so an untouched output
    // cannot pass for an empty stream.
    nb::Resource* out = reinterpret_cast<nb::Resource*>(1);
    uint32_t offset = 7, stride = 7;
    // An empty stream is not an error: the call succeeds with a null buffer and stride 0.
    ASSERT_EQ(nb::GetStream(ctx_, 5, &out, &offset, &stride), D3D_OK);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(stride, 0u);

    ASSERT_EQ(nb::BindStream(ctx_, 5, vb, 0, 20), D3D_OK);
    ASSERT_EQ(nb::GetStream(ctx_, 5, &out, &offset, &stride), D3D_OK);
    EXPECT_EQ(out, vb);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(stride, 20u);
    // Creation, the binding and the pointer just handed out by GetStream make three; the last one
    // is given back below.
    EXPECT_EQ(Refs(vb), 3);
    nb::Release(out);

    // Refusals leave the binding alone.
    EXPECT_EQ(nb::BindStream(ctx_, 5, other, 4, 20), D3DERR_NOTAVAILABLE);
    // Stride 0 is accepted with a null buffer but not with a real one. An index buffer is the
    // wrong kind, and stream 16 lies just past the last one, 15.
    EXPECT_EQ(nb::BindStream(ctx_, 5, other, 0, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(nb::BindStream(ctx_, 5, ib, 0, 20), D3DERR_INVALIDCALL);
    EXPECT_EQ(nb::BindStream(ctx_, 16, other, 0, 20), D3DERR_INVALIDCALL);
    EXPECT_EQ(nb::GetStream(ctx_, 16, &out, &offset, &stride), D3DERR_INVALIDCALL);
    EXPECT_EQ(nb::GetStream(ctx_, 0, &out, nullptr, &stride), D3DERR_INVALIDCALL);
    EXPECT_EQ(nb::GetStream(ctx_, 0, nullptr, &offset, &stride), D3DERR_INVALIDCALL);
    // Read back after all the refusals: stream 5 must still give the first buffer and its stride
    // of 20.
    ASSERT_EQ(nb::GetStream(ctx_, 5, &out, &offset, &stride), D3D_OK);
    EXPECT_EQ(out, vb);
    EXPECT_EQ(stride, 20u);
    nb::Release(out);
    // Four refused binds later, the other buffer has its creation reference and nothing more, so a
    // refusal must not keep a reference.
    EXPECT_EQ(Refs(other), 1);
    // The device is asked as well, since the bridge's own record could be right while the refused
    // call had already changed the device.
    EXPECT_EQ(static_cast<zd3d::Device*>(ctx_->device)->streams[5].stride, 20u);

    // Rebinding the bound buffer is harmless; null with stride 0 unbinds.
    ASSERT_EQ(nb::BindStream(ctx_, 5, vb, 0, 20), D3D_OK);
    // Creation and binding, as before: binding the same buffer again must not add up.
    EXPECT_EQ(Refs(vb), 2);
    ASSERT_EQ(nb::BindStream(ctx_, 5, nullptr, 0, 0), D3D_OK);
    EXPECT_EQ(Refs(vb), 1);
    ASSERT_EQ(nb::GetStream(ctx_, 5, &out, &offset, &stride), D3D_OK);
    EXPECT_EQ(out, nullptr);

    ASSERT_EQ(nb::BindIndices(ctx_, ib), D3D_OK);
    // A vertex buffer is refused as indices, and the index buffer bound before stays in place.
    EXPECT_EQ(nb::BindIndices(ctx_, vb), D3DERR_INVALIDCALL);
    ASSERT_EQ(nb::GetIndices(ctx_, &out), D3D_OK);
    EXPECT_EQ(out, ib);
    nb::Release(out);
    ASSERT_EQ(nb::BindIndices(ctx_, nullptr), D3D_OK);
    EXPECT_EQ(Refs(ib), 1);

    for (nb::Resource* r : {vb, other, ib}) nb::Release(r);
  });
}

// A declaration and an FVF code share one slot on the device, its vertex shader value. Setting one
// therefore has to displace the other, in the bridge's records as well as on the device.
TEST_F(BridgeTest, DeclarationAndFvfBindings) {
  Game([&] {
    nb::Resource* decl = nullptr;
    ASSERT_EQ(nb::CreateDeclaration(ctx_, kPosColor, 3, &decl), D3D_OK);
    EXPECT_EQ(nb::ResourceKind(decl), nb::Kind::Declaration);
    EXPECT_EQ(LiveObjects(), 2u) << "a declaration has no Direct3D 8 object";

    ASSERT_EQ(nb::SetFVF(ctx_, D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
    uint32_t fvf = 0;
    ASSERT_EQ(nb::GetFVF(ctx_, &fvf), D3D_OK);
    EXPECT_EQ(fvf, uint32_t{D3DFVF_XYZ | D3DFVF_DIFFUSE});
    EXPECT_EQ(nb::GetFVF(ctx_, nullptr), D3DERR_INVALIDCALL);

    ASSERT_EQ(nb::BindDeclaration(ctx_, decl), D3D_OK);
    ASSERT_EQ(nb::GetFVF(ctx_, &fvf), D3D_OK);
    // Binding the declaration ends the FVF, which then reads as 0 with a successful result.
    EXPECT_EQ(fvf, 0u);
    // The device is given the declaration's handle as its vertex shader.
    EXPECT_EQ(dev()->vertexShader, decl->declaration->handle);
    nb::Resource* bound = nullptr;
    ASSERT_EQ(nb::BoundDeclaration(ctx_, &bound), D3D_OK);
    EXPECT_EQ(bound, decl);
    nb::Release(bound);

    // A refused FVF keeps the declaration bound.
    EXPECT_EQ(nb::SetFVF(ctx_, 0x006), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(nb::SetFVF(ctx_, 0), D3DERR_INVALIDCALL);
    // Still creation and binding. Had a refused FVF dropped the declaration first, this would be
    // 1.
    EXPECT_EQ(Refs(decl), 2);

    // An accepted FVF releases the bound declaration, leaving the creation reference, and the
    // device then holds the FVF code where the handle was.
    ASSERT_EQ(nb::SetFVF(ctx_, 0x142), D3D_OK);
    EXPECT_EQ(Refs(decl), 1);
    ASSERT_EQ(nb::BoundDeclaration(ctx_, &bound), D3D_OK);
    EXPECT_EQ(bound, nullptr);
    EXPECT_EQ(dev()->vertexShader, 0x142u);

    VertexElement elements[3] = {};
    // The count goes in as the room in the array and comes out as the number needed: room for 1
    // gives D3DERR_MOREDATA and 3.
    uint32_t count = 1;
    EXPECT_EQ(nb::GetDeclaration(decl, elements, &count), D3DERR_MOREDATA);
    EXPECT_EQ(count, 3u);
    count = 0;
    // Without an array the call is a size query, so a count of 0 is no error here. It sets the
    // count to 3, which serves as the room for the next call.
    EXPECT_EQ(nb::GetDeclaration(decl, nullptr, &count), D3D_OK);
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(nb::GetDeclaration(decl, elements, &count), D3D_OK);
    EXPECT_EQ(std::memcmp(elements, kPosColor, sizeof(kPosColor)), 0);
    EXPECT_EQ(nb::GetDeclaration(decl, elements, nullptr), D3DERR_INVALIDCALL);

    nb::Desc desc;
    // Filled with a pattern so that the comparison with a zeroed Desc shows the refused call
    // cleared the whole structure.
    std::memset(&desc, 0xAB, sizeof(desc));
    EXPECT_EQ(nb::Description(decl, 0, &desc), D3DERR_INVALIDCALL);
    const nb::Desc zero{};
    EXPECT_EQ(std::memcmp(&desc, &zero, sizeof(desc)), 0);
    // Priority and PreLoad have nothing to act on for a declaration. Setting a priority returns 0,
    // and PreLoad, which gives no result to check, just has to return.
    EXPECT_EQ(nb::Priority(decl, true, 5), 0u);
    nb::PreLoad(decl);
    nb::Release(decl);
  });
}

TEST_F(BridgeTest, DeclarationOutlivesItsResourceWhileBound) {
  Game([&] {
    nb::Resource* decl = nullptr;
    ASSERT_EQ(nb::CreateDeclaration(ctx_, kPosColor, 3, &decl), D3D_OK);
    const uint32_t handle = decl->declaration->handle;
    ASSERT_EQ(nb::BindDeclaration(ctx_, decl), D3D_OK);
    nb::Release(decl);  // the binding still shares it
    // Guards the index used in the lines below; a handle beyond the table ends the test here
    // instead of reading out of bounds.
    ASSERT_LT(handle / 2, dev()->decls.size());
    EXPECT_NE(dev()->decls[handle / 2], nullptr);
    // This drops the last reference, so the declaration must end and its entry in the device's
    // table become null.
    ASSERT_EQ(nb::BindDeclaration(ctx_, nullptr), D3D_OK);
    EXPECT_EQ(dev()->decls[handle / 2], nullptr) << "the vertex shader was not deleted";
  });
}

TEST_F(BridgeTest, CreateDeclarationResults) {
  Game([&] {
    // A non-null start value shows that a refused creation writes null to the output.
    nb::Resource* decl = reinterpret_cast<nb::Resource*>(1);
    // Without a position element the declaration is invalid, while a tangent next to a position is
    // well formed but has no Direct3D 8 counterpart, hence the two different results.
    const VertexElement noPosition[] = {{0, 0, 1, 0, 5, 0}, {0xFF, 0, 17, 0, 0, 0}};
    EXPECT_EQ(nb::CreateDeclaration(ctx_, noPosition, 2, &decl), D3DERR_INVALIDCALL);
    EXPECT_EQ(decl, nullptr);
    const VertexElement tangent[] = {{0, 0, 2, 0, 0, 0}, {0, 12, 2, 0, 6, 0}, {0xFF, 0, 17, 0, 0, 0}};
    EXPECT_EQ(nb::CreateDeclaration(ctx_, tangent, 3, &decl), D3DERR_NOTAVAILABLE);
    // A count of 1 cuts the array off after the position, before the end marker, and the
    // declaration is refused.
    EXPECT_EQ(nb::CreateDeclaration(ctx_, kPosColor, 1, &decl), D3DERR_INVALIDCALL);
    EXPECT_EQ(nb::CreateDeclaration(ctx_, kPosColor, 3, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(nb::CreateDeclaration(nullptr, kPosColor, 3, &decl), D3DERR_INVALIDCALL);
    EXPECT_EQ(decl, nullptr);
  });
}

TEST_F(BridgeTest, CreateArgumentChecks) {
  Game([&] {
    // Starts non-null so that the null check after the first refusal proves that the output was
    // written.
    nb::Resource* r = reinterpret_cast<nb::Resource*>(1);
    EXPECT_EQ(nb::CreateBuffer(ctx_, nb::Kind::VertexBuffer, 0, 0, 0, D3DPOOL_MANAGED, &r), D3DERR_INVALIDCALL);
    EXPECT_EQ(r, nullptr);
    // Texture is not a buffer kind, so CreateBuffer refuses it even though the size is valid.
    EXPECT_EQ(nb::CreateBuffer(ctx_, nb::Kind::Texture, 64, 0, 0, D3DPOOL_MANAGED, &r), D3DERR_INVALIDCALL);
    // Same arguments as the render target surface in EveryCountReachesZero, except for the 4 in
    // place of the 0 after the format.
    EXPECT_EQ(nb::CreateSurface(ctx_, 16, 16, D3DFMT_A8R8G8B8, 4, 1, false, &r), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(nb::CreateTexture(nullptr, 16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &r), D3DERR_INVALIDCALL);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(nb::CreateTexture(ctx_, 16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, nullptr), D3DERR_INVALIDCALL);
  });
}

TEST_F(BridgeTest, DescriptionsAndLocks) {
  Game([&] {
    nb::Resource* vb = nullptr;
    nb::Resource* ib = nullptr;
    nb::Resource* tex = nullptr;
    nb::Resource* surface = nullptr;
    ASSERT_EQ(nb::CreateBuffer(ctx_, nb::Kind::VertexBuffer, 96, D3DUSAGE_WRITEONLY, 0x142, D3DPOOL_MANAGED, &vb),
              D3D_OK);
    ASSERT_EQ(nb::CreateBuffer(ctx_, nb::Kind::IndexBuffer, 40, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    // Zero levels asks for the full chain. From 32x16 the widths run 32, 16, 8, 4, 2, 1, which
    // gives the 6 levels expected below.
    ASSERT_EQ(nb::CreateTexture(ctx_, 32, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    ASSERT_EQ(nb::CreateSurface(ctx_, 8, 4, D3DFMT_A8R8G8B8, 0, 0, true, &surface), D3D_OK);

    // One Desc serves all the calls, so fields left over from the previous resource would show.
    // The index buffer's FVF must read 0 although the vertex buffer just put 0x142 there.
    nb::Desc d{};
    ASSERT_EQ(nb::Description(vb, 0, &d), D3D_OK);
    EXPECT_EQ(d.Size, 96u);
    EXPECT_EQ(d.FVF, 0x142u);
    EXPECT_EQ(d.Type, uint32_t{D3DRTYPE_VERTEXBUFFER});
    EXPECT_EQ(d.Usage, uint32_t{D3DUSAGE_WRITEONLY});
    EXPECT_EQ(d.Pool, uint32_t{D3DPOOL_MANAGED});
    ASSERT_EQ(nb::Description(ib, 0, &d), D3D_OK);
    EXPECT_EQ(d.Size, 40u);
    EXPECT_EQ(d.Format, uint32_t{D3DFMT_INDEX16});
    EXPECT_EQ(d.FVF, 0u);
    // Level 1 halves both sides: 32x16 becomes 16x8.
    ASSERT_EQ(nb::Description(tex, 1, &d), D3D_OK);
    EXPECT_EQ(d.Width, 16u);
    EXPECT_EQ(d.Height, 8u);
    EXPECT_EQ(d.Format, uint32_t{D3DFMT_A8R8G8B8});
    ASSERT_EQ(nb::Description(surface, 0, &d), D3D_OK);
    EXPECT_EQ(d.Width, 8u);
    EXPECT_EQ(d.Height, 4u);
    EXPECT_EQ(nb::Description(nullptr, 0, &d), D3DERR_INVALIDCALL);

    EXPECT_EQ(nb::LevelCount(tex), 6u);
    // Questions that do not fit the kind are answered with 0 instead of an error: levels of a
    // surface, LOD of a vertex buffer, priority of a surface even after one was set.
    EXPECT_EQ(nb::LevelCount(surface), 0u);
    EXPECT_EQ(nb::SetLOD(vb, 2), 0u);
    EXPECT_EQ(nb::Priority(surface, true, 7), 0u);
    EXPECT_EQ(nb::Priority(surface, false, 0), 0u);
    // With true the value is stored, with false it is read and the last argument has no effect on
    // the answer. Unlike the surface, a vertex buffer keeps its priority.
    nb::Priority(vb, true, 9);
    EXPECT_EQ(nb::Priority(vb, false, 0), 9u);
    nb::PreLoad(surface);

    void* data = reinterpret_cast<void*>(1);
    // A texture cannot be locked as a buffer, and the refusal clears the pointer so that the
    // caller does not write through an old one.
    EXPECT_EQ(nb::LockBuffer(tex, 0, 0, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(data, nullptr);
    // The lock covers 16 bytes from offset 8 of the 96; the memset below writes that length and no
    // more.
    ASSERT_EQ(nb::LockBuffer(vb, 8, 16, &data, 0), D3D_OK);
    ASSERT_NE(data, nullptr);
    std::memset(data, 0x5A, 16);
    EXPECT_EQ(nb::UnlockBuffer(vb), D3D_OK);
    EXPECT_EQ(nb::UnlockBuffer(tex), D3DERR_INVALIDCALL);

    int32_t pitch = 5;
    void* bits = reinterpret_cast<void*>(1);
    // The refused lock resets both outputs, the pitch to 0 and the pointer to null.
    EXPECT_EQ(nb::LockRect(vb, 0, nullptr, 0, &pitch, &bits), D3DERR_INVALIDCALL);
    EXPECT_EQ(pitch, 0);
    EXPECT_EQ(bits, nullptr);
    ASSERT_EQ(nb::LockRect(tex, 1, nullptr, 0, &pitch, &bits), D3D_OK);
    // Level 1 is 16 pixels wide at 4 bytes each, so the pitch is 64; the surface below is 8 wide
    // and gives 32.
    EXPECT_EQ(pitch, 16 * 4);
    EXPECT_NE(bits, nullptr);
    EXPECT_EQ(nb::UnlockRect(tex, 1), D3D_OK);
    ASSERT_EQ(nb::LockRect(surface, 0, nullptr, 0, &pitch, &bits), D3D_OK);
    EXPECT_EQ(pitch, 8 * 4);
    EXPECT_EQ(nb::UnlockRect(surface, 0), D3D_OK);
    EXPECT_EQ(nb::UnlockRect(ib, 0), D3DERR_INVALIDCALL);
    nb::Resource* level = reinterpret_cast<nb::Resource*>(1);
    EXPECT_EQ(nb::SurfaceLevel(surface, 0, &level), D3DERR_INVALIDCALL);
    EXPECT_EQ(level, nullptr);

    for (nb::Resource* r : {vb, ib, tex, surface}) nb::Release(r);
    // Releasing null is allowed and does nothing.
    nb::Release(nullptr);
  });
}

TEST_F(BridgeTest, TargetsAndTextures) {
  Game([&] {
    nb::Resource* target = nullptr;
    nb::Resource* depth = nullptr;
    // Both getters add references. They keep the device's first target and depth surface alive
    // through the test and are released at its end.
    ASSERT_EQ(nb::GetRenderTarget(ctx_, &target), D3D_OK);
    ASSERT_EQ(nb::GetDepth(ctx_, &depth), D3D_OK);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(depth, nullptr);
    nb::Resource* back = nullptr;
    ASSERT_EQ(nb::BackBuffer(ctx_, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(back, target) << "the back buffer is the render target's object";
    nb::Release(back);

    EXPECT_EQ(nb::SetRenderTarget(ctx_, nullptr), D3DERR_INVALIDCALL);
    // A null depth surface unbinds it; the device keeps the render target.
    ASSERT_EQ(nb::SetDepth(ctx_, nullptr), D3D_OK);
    nb::Resource* out = reinterpret_cast<nb::Resource*>(1);
    // No depth surface is a valid state: the bridge answers with success and null, whereas the
    // device's own getter below fails.
    ASSERT_EQ(nb::GetDepth(ctx_, &out), D3D_OK);
    EXPECT_EQ(out, nullptr);
    IDirect3DSurface8* deviceDepth = nullptr;
    EXPECT_NE(dev()->GetDepthStencilSurface(&deviceDepth), D3D_OK);
    if (deviceDepth) deviceDepth->Release();
    IDirect3DSurface8* deviceTarget = nullptr;
    ASSERT_EQ(dev()->GetRenderTarget(&deviceTarget), D3D_OK);
    // Compared as IUnknown, the type in which the resource stores its object.
    EXPECT_EQ(static_cast<IUnknown*>(deviceTarget), target->object);
    deviceTarget->Release();
    // Puts the first depth surface back after the null binding.
    ASSERT_EQ(nb::SetDepth(ctx_, depth), D3D_OK);

    nb::Resource* tex = nullptr;
    nb::Resource* vb = nullptr;
    ASSERT_EQ(nb::CreateTexture(ctx_, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    ASSERT_EQ(nb::CreateBuffer(ctx_, nb::Kind::VertexBuffer, 64, 0, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
    // Stages run from 0 to 7, so 8 is out of range. Vertex buffers and surfaces, the render target
    // among them, are the wrong kind for a stage.
    EXPECT_EQ(nb::BindTexture(ctx_, 8, tex), D3DERR_INVALIDCALL);
    EXPECT_EQ(nb::BindTexture(ctx_, 0, vb), D3DERR_INVALIDCALL);
    EXPECT_EQ(nb::BindTexture(ctx_, 0, target), D3DERR_INVALIDCALL);
    EXPECT_EQ(nb::SetDepth(ctx_, tex), D3DERR_INVALIDCALL);
    ASSERT_EQ(nb::BindTexture(ctx_, 7, tex), D3D_OK);
    ASSERT_EQ(nb::GetTexture(ctx_, 7, &out), D3D_OK);
    EXPECT_EQ(out, tex);
    nb::Release(out);
    EXPECT_EQ(nb::GetTexture(ctx_, 8, &out), D3DERR_INVALIDCALL);
    EXPECT_EQ(out, nullptr);
    // The caller's reference goes; the stage still holds the texture.
    IUnknown* texObject = tex->object;
    nb::Release(tex);
    // The stage's reference kept the resource, so the same pointer comes back with the same
    // object, not a new wrapper.
    ASSERT_EQ(nb::GetTexture(ctx_, 7, &out), D3D_OK);
    EXPECT_EQ(out, tex);
    EXPECT_EQ(out->object, texObject);
    nb::Release(out);
    ASSERT_EQ(nb::BindTexture(ctx_, 7, nullptr), D3D_OK);

    nb::Release(vb);
    nb::Release(target);
    nb::Release(depth);
  });
}

// Binding the bound resource again, when the binding holds its only reference, neither ends it nor
// changes its count; the binding still hands it out and unbinding then ends it.
TEST_F(BridgeTest, BindingTheBoundResourceAgainKeepsItAlive) {
  Game([&] {
    // Kept to undo the last two cases, which have these surfaces bound again when they are done.
    nb::Resource* target = nullptr;
    nb::Resource* depth = nullptr;
    ASSERT_EQ(nb::GetRenderTarget(ctx_, &target), D3D_OK);
    ASSERT_EQ(nb::GetDepth(ctx_, &depth), D3D_OK);
    // One kind of binding: bind sets it, bound reads it back without keeping a reference, and
    // unbind ends it.
    struct Case {
      const char* name;
      std::function<HRESULT(nb::Resource*)> bind;
      std::function<nb::Resource*()> bound;
      std::function<HRESULT()> unbind;
    };
    // Builds the bound function for getters that take just a context and an output. The reference
    // is given back before returning, so that the read leaves the count alone; the pointer stays
    // valid because the binding still holds the resource. The getter is captured by value, as the
    // parameter is gone when the inner lambda runs.
    const auto get = [&](HRESULT (*getter)(nb::Context*, nb::Resource**)) {
      return [this, getter] {
        nb::Resource* out = nullptr;
        EXPECT_EQ(getter(ctx_, &out), D3D_OK);
        if (out) nb::Release(out);
        return out;
      };
    };
    // The texture and stream getters take further arguments and so need lambdas of their own.
    const Case cases[] = {
        {"texture stage 3", [&](nb::Resource* r) { return nb::BindTexture(ctx_, 3, r); },
         [&] {
           nb::Resource* out = nullptr;
           EXPECT_EQ(nb::GetTexture(ctx_, 3, &out), D3D_OK);
           if (out) nb::Release(out);
           return out;
         },
         [&] { return nb::BindTexture(ctx_, 3, nullptr); }},
        {"stream 2", [&](nb::Resource* r) { return nb::BindStream(ctx_, 2, r, 0, 16); },
         [&] {
           nb::Resource* out = nullptr;
           uint32_t offset = 0, stride = 0;
           EXPECT_EQ(nb::GetStream(ctx_, 2, &out, &offset, &stride), D3D_OK);
           if (out) nb::Release(out);
           return out;
         },
         [&] { return nb::BindStream(ctx_, 2, nullptr, 0, 0); }},
        {"indices", [&](nb::Resource* r) { return nb::BindIndices(ctx_, r); }, get(nb::GetIndices),
         [&] { return nb::BindIndices(ctx_, nullptr); }},
        {"render target", [&](nb::Resource* r) { return nb::SetRenderTarget(ctx_, r); }, get(nb::GetRenderTarget),
         [&] { return nb::SetRenderTarget(ctx_, target); }},
        {"depth surface", [&](nb::Resource* r) { return nb::SetDepth(ctx_, r); }, get(nb::GetDepth),
         [&] { return nb::SetDepth(ctx_, depth); }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      nb::Resource* r = nullptr;
      // The name also selects what to create: by its beginning for the texture and the stream, in
      // full for the indices and the depth surface.
      const std::string name = c.name;
      if (name.rfind("texture", 0) == 0) {
        ASSERT_EQ(nb::CreateTexture(ctx_, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &r), D3D_OK);
      } else if (name.rfind("stream", 0) == 0) {
        ASSERT_EQ(nb::CreateBuffer(ctx_, nb::Kind::VertexBuffer, 64, 0, 0, D3DPOOL_MANAGED, &r), D3D_OK);
      } else if (name == "indices") {
        ASSERT_EQ(nb::CreateBuffer(ctx_, nb::Kind::IndexBuffer, 64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &r), D3D_OK);
      } else {
        ASSERT_EQ(nb::CreateSurface(ctx_, 8, 8, name == "depth surface" ? D3DFMT_D16 : D3DFMT_A8R8G8B8, 0,
                                    name == "depth surface" ? 2u : 1u, false, &r),
                  D3D_OK);
      }
      IUnknown* object = r->object;
      object->AddRef();  // a probe that outlives the resource
      ASSERT_EQ(c.bind(r), D3D_OK);
      EXPECT_EQ(Refs(r), 2);
      nb::Release(r);  // the binding's reference is the only one now
      // Read after the caller's release, with just the probe, the binding's resource and the
      // device's own references left.
      const ULONG objectRefs = ObjectRefs(object);
      // From here r is alive through the binding alone. A rebind that released the old resource
      // before adding a reference to the new one would take the count from 1 to 0 and end it. The
      // second round starts from whatever the first one left.
      for (int again = 0; again < 2; ++again) {
        ASSERT_EQ(c.bind(r), D3D_OK);
        EXPECT_EQ(Refs(r), 1);
        EXPECT_EQ(c.bound(), r);
        EXPECT_EQ(ObjectRefs(object), objectRefs);
      }
      ASSERT_EQ(c.unbind(), D3D_OK);
      // The ended resource gives up its object reference, so the count must fall; the probe keeps
      // the object readable until the line below.
      EXPECT_LT(ObjectRefs(object), objectRefs) << "unbinding ended the resource";
      object->Release();
    }
    nb::Release(target);
    nb::Release(depth);
  });
}

TEST_F(BridgeTest, ResourcesOfAnotherContextAreRefused) {
  Game([&] {
    nb::Resource* vb = nullptr;
    ASSERT_EQ(nb::CreateBuffer(ctx_, nb::Kind::VertexBuffer, 64, 0, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
    // A resource that claims another context is refused without reaching the device.
    nb::Context* real = vb->context;
    nb::Context other;
    vb->context = &other;
    EXPECT_EQ(nb::BindStream(ctx_, 0, vb, 0, 12), D3DERR_INVALIDCALL);
    // Put back before the release, so that the buffer ends with the context it was created in and
    // not with the local one.
    vb->context = real;
    nb::Release(vb);
  });
}

TEST_F(BridgeTest, FactoryQueries) {
  Game([&] {
    EXPECT_EQ(nb::AdapterCount(factory_), 1u);
    EXPECT_EQ(nb::AdapterCount(nullptr), 0u);
    // Valid indices run from 0 to count - 1: all of them must answer in the requested format, and
    // the index equal to count is refused.
    const uint32_t count = nb::ModeCount(factory_, 0, D3DFMT_X8R8G8B8);
    EXPECT_GE(count, 1u);
    nb::Mode mode{};
    for (uint32_t i = 0; i < count; ++i) {
      ASSERT_EQ(nb::EnumMode(factory_, 0, D3DFMT_X8R8G8B8, i, &mode), D3D_OK);
      EXPECT_EQ(mode.Format, uint32_t{D3DFMT_X8R8G8B8});
    }
    EXPECT_EQ(nb::EnumMode(factory_, 0, D3DFMT_X8R8G8B8, count, &mode), D3DERR_INVALIDCALL);
    // A format without display modes counts 0, and then even index 0 is refused.
    EXPECT_EQ(nb::ModeCount(factory_, 0, D3DFMT_A8P8), 0u);
    EXPECT_EQ(nb::EnumMode(factory_, 0, D3DFMT_A8P8, 0, &mode), D3DERR_INVALIDCALL);
    EXPECT_EQ(nb::EnumMode(factory_, 0, D3DFMT_X8R8G8B8, 0, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(nb::DisplayMode(factory_, 0, &mode), D3D_OK);
    EXPECT_GT(mode.Width, 0u);

    // The 0xCD pattern shows that the call with the wrong size, 304, did not write to the start of
    // the 212 byte buffer.
    std::vector<uint8_t> caps(212, 0xCD);
    EXPECT_EQ(nb::Caps(factory_, 0, D3DDEVTYPE_HAL, caps.data(), 304), D3DERR_INVALIDCALL);
    EXPECT_EQ(caps[0], 0xCD);
    ASSERT_EQ(nb::Caps(factory_, 0, D3DDEVTYPE_HAL, caps.data(), 212), D3D_OK);
    // Asks Direct3D 8 itself; the bridge must pass on the same 212 bytes unchanged.
    D3DCAPS8 direct{};
    ASSERT_EQ(static_cast<IDirect3D8*>(factory_->d3d)->GetDeviceCaps(0, D3DDEVTYPE_HAL, &direct), D3D_OK);
    EXPECT_EQ(std::memcmp(caps.data(), &direct, 212), 0);

    nb::AdapterInfo info{};
    ASSERT_EQ(nb::AdapterIdentifier(factory_, 0, 0, &info), D3D_OK);
    EXPECT_NE(info.Description[0], '\0');
    EXPECT_EQ(nb::CheckType(factory_, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true), D3D_OK);
    EXPECT_EQ(nb::CheckType(nullptr, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true),
              D3DERR_INVALIDCALL);
    // Without a factory or a context these queries answer null or 0, as AdapterCount does above.
    EXPECT_EQ(nb::Monitor(nullptr, 0), nullptr);
    EXPECT_EQ(nb::MemoryBudgetHint(nullptr), 0u);
    EXPECT_GT(nb::MemoryBudgetHint(ctx_), 0u);
  });
}

}  // namespace
}  // namespace nerim::test::bridge
