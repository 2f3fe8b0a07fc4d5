// The Direct3D 9 D3DX entries on a front-end device: texture loading through the bridge (refused
// options, default sizes, image information, the wrapped texture), shapes with their argument
// rules and counts, and the D3DX 9 mesh object.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Device9Fixture.h"
#include "writers/ImageWriters.h"
#include "d3dx9.h"

namespace {

using nerim::test::Device9Test;
using nerim::test::RefCount;

// Runs the D3DX 9 texture, shape and mesh entries on a device opened at 64 x 64 before each test.
// The bodies execute inside Game and compare results, output pointers and reference counts.
// Texture tests build PNG and DDS files in memory and compare the reported image information with
// the texture really made. Shape tests compare mesh buffers with what NerimShapeGeometry9
// generates for the same arguments. Output pointers often start as a dummy non-null value, so that
// a null afterwards proves the call cleared them.
class D3DX9Test : public Device9Test {
 protected:
  // The base set-up has to come before Open. If the assertion fails, GoogleTest skips the test
  // body, so the tests can use device_ without checking it.
  void SetUp() override {
    Device9Test::SetUp();
    ASSERT_EQ(Open(64, 64), D3D_OK);
  }
};

TEST_F(D3DX9Test, TextureEntryRefusesWhatDirect3D8Lacks) {
  const std::vector<uint8_t> png = nerim::test::WritePng(nerim::test::SolidImage(8, 4, 0xFF204060), 4);
  Game([&] {
    IDirect3DTexture9* tex = reinterpret_cast<IDirect3DTexture9*>(0x1);
    D3DXIMAGE_INFO info;
    // A non-zero fill makes the later check for Width 0 meaningful: a refused call has to clear
    // the structure, not leave it alone.
    std::memset(&info, 0xAB, sizeof info);
    // 256 entries of four bytes each, the size of a full palette, so the row is refused for
    // passing a palette and not for a short one.
    uint32_t paletteBytes[256] = {};
    auto* palette = reinterpret_cast<PALETTEENTRY*>(paletteBytes);
    struct Case {
      const char* name;
      IDirect3DDevice9* device;
      UINT size;
      DWORD usage;
      PALETTEENTRY* palette;
      HRESULT hr;
    };
    // Wrong arguments give D3DERR_INVALIDCALL, while valid Direct3D 9 options without support here
    // give D3DERR_NOTAVAILABLE. Each row departs from a loadable call in one argument, so its
    // result points to that argument.
    const Case kCases[] = {
        {"null device", nullptr, UINT(png.size()), 0, nullptr, D3DERR_INVALIDCALL},
        {"size 0", device_, 0, 0, nullptr, D3DERR_INVALIDCALL},
        {"automatic mipmaps", device_, UINT(png.size()), D3DUSAGE_AUTOGENMIPMAP, nullptr,
         D3DERR_NOTAVAILABLE},
        {"a palette", device_, UINT(png.size()), 0, palette, D3DERR_NOTAVAILABLE},
    };
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(c.device, png.data(), c.size, D3DX_DEFAULT, D3DX_DEFAULT,
                                                    D3DX_DEFAULT, c.usage, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                    D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, c.palette, &tex),
                c.hr);
      EXPECT_EQ(tex, nullptr);
      EXPECT_EQ(info.Width, 0u) << "the image information is zeroed";
    }
    // The null output pointer is the one wrong argument here; the image and the device are the
    // ones used above.
    EXPECT_EQ(
        D3DXCreateTextureFromFileInMemoryEx(device_, png.data(), UINT(png.size()), 0, 0, 0, 0, D3DFMT_UNKNOWN,
                                            D3DPOOL_MANAGED, 0, 0, 0, nullptr, nullptr, nullptr),
        D3DERR_INVALIDCALL);
    // The arguments are valid but the bytes are no known image format, which has its own code,
    // D3DXERR_INVALIDDATA.
    const std::vector<uint8_t> junk(64, 0x33);
    EXPECT_EQ(
        D3DXCreateTextureFromFileInMemoryEx(device_, junk.data(), UINT(junk.size()), 0, 0, 0, 0,
                                            D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 0, 0, 0, &info, nullptr, &tex),
        D3DXERR_INVALIDDATA);
    EXPECT_EQ(tex, nullptr);
  });
}

TEST_F(D3DX9Test, TextureEntryLoadsWithFileSizesAndReportsTheImage) {
  // 32 x 16 halves through 16 x 8, 8 x 4, 4 x 2 and 2 x 1 to 1 x 1, which are the six levels
  // expected below.
  const std::vector<uint8_t> dds = nerim::test::WriteDds(
      nerim::test::DdsLayout::DXT5, nerim::test::MipChain(nerim::test::SolidImage(32, 16, 0x80FF8000)));
  // Written with three components, so the file holds no alpha; the image information then says
  // R8G8B8.
  const std::vector<uint8_t> png = nerim::test::WritePng(nerim::test::SolidImage(12, 6, 0xFF204060), 3);
  Game([&] {
    // Taken before any texture exists; the counts below are compared with it to show what the
    // wrapper holds and gives back.
    const ULONG deviceRefs = RefCount(device_);
    IDirect3DTexture9* tex = nullptr;
    D3DXIMAGE_INFO info{};
    // Non-power-of-two defaults and "from file" behave as the plain defaults.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_, png.data(), UINT(png.size()), D3DX_DEFAULT_NONPOW2,
                                                  D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT, 0, D3DFMT_FROM_FILE,
                                                  D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info,
                                                  nullptr, &tex),
              D3D_OK);
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(info.Width, 12u);
    EXPECT_EQ(info.Height, 6u);
    // Describes the file, which has a single image; the texture's own chain is counted separately
    // below.
    EXPECT_EQ(info.MipLevels, 1u);
    EXPECT_EQ(info.Format, D3DFMT_R8G8B8);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(tex->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 12u);
    EXPECT_EQ(desc.Height, 6u);
    // The 24-bit file format is widened to 32 bits per pixel in the texture, with the alpha byte
    // unused.
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    // A default level count builds the whole chain: 12 x 6, 6 x 3, 3 x 1, 1 x 1.
    EXPECT_EQ(tex->GetLevelCount(), 4u);
    EXPECT_EQ(RefCount(device_), deviceRefs + 1) << "the wrapper holds the device";
    EXPECT_EQ(tex->Release(), 0u);

    // Asks for 64 x 64 and A8R8G8B8 on purpose: the compressed file must override both.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_, dds.data(), UINT(dds.size()), 64, 64, D3DX_DEFAULT,
                                                  0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 0, &info, nullptr, &tex),
              D3D_OK);
    EXPECT_EQ(info.Format, D3DFMT_DXT5);
    EXPECT_EQ(info.MipLevels, 6u);
    ASSERT_EQ(tex->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_DXT5) << "block files keep their size and format";
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(tex->GetLevelCount(), 6u);
    EXPECT_EQ(tex->Release(), 0u);
    // Both textures are gone, so their references on the device have to be gone too.
    EXPECT_EQ(RefCount(device_), deviceRefs);
  });
}

TEST_F(D3DX9Test, ShapeArgumentRules) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    // Selects the entry to call. A sphere uses r1, slices and stacks; its r2 and length are not
    // passed on.
    bool sphere;
    float r1, r2, length;
    UINT slices, stacks;
    HRESULT hr;
  };
  // The last two rows bracket the size limit, (slices + 1) x (stacks + 3) below 65536: 257 x 253 =
  // 65021 passes and 257 x 256 = 65792 does not. The same product applies to spheres, although
  // they have fewer vertices. Infinity and NaN need rows of their own because a plain "greater
  // than 0" test lets infinity through, and a "not above 0" test lets NaN through.
  const Case kCases[] = {
      {"sphere", true, 1, 1, 1, 8, 4, D3D_OK},
      {"cylinder", false, 1, 1, 2, 8, 2, D3D_OK},
      {"cone (radius2 0)", false, 1, 0, 2, 8, 2, D3D_OK},
      {"radius1 0", false, 0, 1, 2, 8, 2, D3DERR_INVALIDCALL},
      {"negative radius2", false, 1, -0.5f, 2, 8, 2, D3DERR_INVALIDCALL},
      {"sphere radius 0", true, 0, 0, 1, 8, 4, D3DERR_INVALIDCALL},
      {"infinite radius", true, inf, inf, 1, 8, 4, D3DERR_INVALIDCALL},
      {"NaN radius2", false, 1, nan, 2, 8, 2, D3DERR_INVALIDCALL},
      {"length 0", false, 1, 1, 0, 8, 2, D3DERR_INVALIDCALL},
      {"infinite length", false, 1, 1, inf, 8, 2, D3DERR_INVALIDCALL},
      {"NaN length", false, 1, 1, nan, 8, 2, D3DERR_INVALIDCALL},
      {"one stack", false, 1, 1, 2, 8, 1, D3DERR_INVALIDCALL},
      {"one slice", true, 1, 1, 1, 1, 4, D3DERR_INVALIDCALL},
      {"257 slices", true, 1, 1, 1, 257, 4, D3DERR_INVALIDCALL},
      {"257 stacks", true, 1, 1, 1, 4, 257, D3DERR_INVALIDCALL},
      {"256 x 250: (257 x 253) below 65536", true, 1, 1, 1, 256, 250, D3D_OK},
      {"256 x 253: (257 x 256) not below 65536", true, 1, 1, 1, 256, 253, D3DERR_INVALIDCALL},
  };
  Game([&] {
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(0x1);
      const HRESULT hr =
          c.sphere ? D3DXCreateSphere(device_, c.r1, c.slices, c.stacks, &mesh, nullptr)
                   : D3DXCreateCylinder(device_, c.r1, c.r2, c.length, c.slices, c.stacks, &mesh, nullptr);
      EXPECT_EQ(hr, c.hr);
      if (SUCCEEDED(hr)) {
        ASSERT_NE(mesh, nullptr);
        // A count of 0 shows that the caller held the sole reference to the new mesh.
        EXPECT_EQ(mesh->Release(), 0u);
      } else {
        EXPECT_EQ(mesh, nullptr);
      }
    }
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* adjacency = reinterpret_cast<ID3DXBuffer*>(0x1);
    // Adjacency output is not implemented, so asking for it fails the whole call and no mesh is
    // handed out.
    EXPECT_EQ(D3DXCreateSphere(device_, 1, 8, 4, &mesh, &adjacency), E_NOTIMPL);
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(adjacency, nullptr);
    adjacency = reinterpret_cast<ID3DXBuffer*>(0x1);
    // With both problems present the missing mesh pointer decides the code, E_POINTER instead of
    // E_NOTIMPL, and the adjacency pointer is still cleared.
    EXPECT_EQ(D3DXCreateSphere(device_, 1, 8, 4, nullptr, &adjacency), E_POINTER);
    EXPECT_EQ(adjacency, nullptr);
    EXPECT_EQ(D3DXCreateSphere(nullptr, 1, 8, 4, &mesh, nullptr), D3DERR_INVALIDCALL);
    // The vectors start with one element so that the checks below show a refused call empties
    // them.
    std::vector<float> v{1};
    std::vector<uint16_t> i{1};
    EXPECT_EQ(NerimShapeGeometry9(nullptr, true, 1, 1, 1, 8, 4, v, i), D3DERR_INVALIDCALL);
    EXPECT_TRUE(v.empty());
    EXPECT_TRUE(i.empty());
  });
}

TEST_F(D3DX9Test, ShapeCountsMatchTheDirect3D8Geometry) {
  struct Case {
    bool sphere;
    float r2;
    UINT slices, stacks, vertices, faces;
  };
  // A sphere has slices x (stacks - 1) + 2 vertices and 2 x slices x (stacks - 1) faces: 24 x 11 +
  // 2 = 266 and 528. A cylinder has slices x (stacks + 3) + 2 and 2 x slices x (stacks + 1): 16 x
  // 8 + 2 = 130 and 192. The cone, with r2 0, follows the cylinder's formula.
  const Case kCases[] = {{true, 1, 8, 2, 10, 16},
                         {true, 1, 24, 12, 266, 528},
                         {false, 1, 8, 2, 42, 48},
                         {false, 0, 16, 5, 130, 192}};
  Game([&] {
    for (const Case& c : kCases) {
      SCOPED_TRACE(testing::Message() << (c.sphere ? "sphere " : "cylinder ") << c.slices << "x" << c.stacks);
      ID3DXMesh* mesh = nullptr;
      ASSERT_EQ(c.sphere ? D3DXCreateSphere(device_, 1, c.slices, c.stacks, &mesh, nullptr)
                         : D3DXCreateCylinder(device_, 1, c.r2, 2, c.slices, c.stacks, &mesh, nullptr),
                D3D_OK);
      EXPECT_EQ(mesh->GetNumVertices(), c.vertices);
      EXPECT_EQ(mesh->GetNumFaces(), c.faces);
      std::vector<float> v;
      std::vector<uint16_t> idx;
      // For a sphere r2 and the length 2 are passed here although D3DXCreateSphere has no such
      // parameters; the bytes must match all the same.
      ASSERT_EQ(NerimShapeGeometry9(device_, c.sphere, 1, c.r2, 2, c.slices, c.stacks, v, idx), D3D_OK);
      void* p = nullptr;
      ASSERT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
      EXPECT_EQ(std::memcmp(p, v.data(), v.size() * sizeof(float)), 0) << "the buffer holds the geometry";
      mesh->UnlockVertexBuffer();
      ASSERT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
      // Indices are 16 bits wide, hence two bytes per entry.
      EXPECT_EQ(std::memcmp(p, idx.data(), idx.size() * 2), 0);
      mesh->UnlockIndexBuffer();
      EXPECT_EQ(mesh->Release(), 0u);
    }
  });
}

TEST_F(D3DX9Test, MeshObjectAnswers) {
  Game([&] {
    const ULONG deviceRefs = RefCount(device_);
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateSphere(device_, 0.5f, 6, 3, &mesh, nullptr), D3D_OK);
    EXPECT_GT(RefCount(device_), deviceRefs) << "the mesh holds the device";
    // 0x12 is D3DFVF_XYZ with D3DFVF_NORMAL: six floats, which gives the 24 bytes per vertex
    // below.
    EXPECT_EQ(mesh->GetFVF(), 0x12u);
    EXPECT_EQ(mesh->GetNumBytesPerVertex(), 24u);
    EXPECT_EQ(mesh->GetOptions(), 0x220u);

    // The caller supplies room for MAX_FVF_DECL_SIZE elements, as GetDeclaration is not told the
    // array's length.
    D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE];
    EXPECT_EQ(mesh->GetDeclaration(nullptr), E_POINTER);
    ASSERT_EQ(mesh->GetDeclaration(decl), D3D_OK);
    EXPECT_EQ(decl[0].Offset, 0);
    EXPECT_EQ(decl[0].Type, D3DDECLTYPE_FLOAT3);
    EXPECT_EQ(decl[0].Usage, D3DDECLUSAGE_POSITION);
    EXPECT_EQ(decl[1].Offset, 12);
    EXPECT_EQ(decl[1].Usage, D3DDECLUSAGE_NORMAL);
    EXPECT_EQ(decl[2].Stream, 0xFF);
    EXPECT_EQ(decl[2].Type, D3DDECLTYPE_UNUSED);

    D3DXATTRIBUTERANGE range{7, 7, 7, 7, 7};
    DWORD count = 0;
    EXPECT_EQ(mesh->GetAttributeTable(&range, nullptr), E_POINTER);
    // A null table is a query for the number of entries, so it succeeds.
    EXPECT_EQ(mesh->GetAttributeTable(nullptr, &count), D3D_OK);
    EXPECT_EQ(count, 1u);
    count = 0;
    // The count is the table's capacity on entry and the number of entries on return. Capacity 0
    // therefore fails but sets it to 1, and that value lets the next call succeed.
    EXPECT_EQ(mesh->GetAttributeTable(&range, &count), D3DERR_MOREDATA);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(mesh->GetAttributeTable(&range, &count), D3D_OK);
    // Six slices and three stacks give 2 x 6 x 2 = 24 faces and 6 x 2 + 2 = 14 vertices, one range
    // covering the whole mesh.
    EXPECT_EQ(range.FaceCount, 24u);
    EXPECT_EQ(range.VertexCount, 14u);

    DWORD* attributes = reinterpret_cast<DWORD*>(0x1);
    EXPECT_EQ(mesh->LockAttributeBuffer(0, &attributes), E_NOTIMPL);
    EXPECT_EQ(attributes, nullptr);
    EXPECT_EQ(mesh->UnlockAttributeBuffer(), E_NOTIMPL);
    ID3DXBuffer* remap = reinterpret_cast<ID3DXBuffer*>(0x1);
    ID3DXMesh* opt = reinterpret_cast<ID3DXMesh*>(0x1);
    EXPECT_EQ(mesh->Optimize(0, nullptr, nullptr, nullptr, &remap, &opt), E_NOTIMPL);
    EXPECT_EQ(remap, nullptr);
    EXPECT_EQ(opt, nullptr);
    remap = reinterpret_cast<ID3DXBuffer*>(0x1);
    EXPECT_EQ(mesh->OptimizeInplace(0, nullptr, nullptr, nullptr, &remap), E_NOTIMPL);
    EXPECT_EQ(remap, nullptr);
    EXPECT_EQ(mesh->UpdateSemantics(decl), E_NOTIMPL);

    void* out = nullptr;
    for (const GUID* iid : {&IID_IUnknown, &IID_ID3DXMesh, &IID_ID3DXBaseMesh}) {
      ASSERT_EQ(mesh->QueryInterface(*iid, &out), D3D_OK);
      EXPECT_EQ(out, static_cast<ID3DXMesh*>(mesh));
      // Every successful query adds a reference; without this release the final count of 0 could
      // not be reached.
      mesh->Release();
    }
    EXPECT_EQ(mesh->QueryInterface(IID_ID3DXMatrixStack, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    IDirect3DDevice9* dev = nullptr;
    EXPECT_EQ(mesh->GetDevice(nullptr), E_POINTER);
    ASSERT_EQ(mesh->GetDevice(&dev), D3D_OK);
    EXPECT_EQ(dev, static_cast<IDirect3DDevice9*>(device_));
    // GetDevice added a reference, which has to go before the device count is compared at the end.
    dev->Release();
    IDirect3DVertexBuffer9* vb = nullptr;
    EXPECT_EQ(mesh->GetVertexBuffer(nullptr), E_POINTER);
    ASSERT_EQ(mesh->GetVertexBuffer(&vb), D3D_OK);
    D3DVERTEXBUFFER_DESC vdesc{};
    ASSERT_EQ(vb->GetDesc(&vdesc), D3D_OK);
    EXPECT_EQ(vdesc.FVF, 0x12u);
    EXPECT_EQ(vdesc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(vdesc.Size, 14u * 24u);
    vb->Release();

    EXPECT_EQ(device_->BeginScene(), D3D_OK);
    // The mesh has the single subset 0, so any other number is refused, even inside a scene.
    EXPECT_EQ(mesh->DrawSubset(1), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh->DrawSubset(0), D3D_OK);
    EXPECT_EQ(device_->EndScene(), D3D_OK);
    // The draw leaves its vertex format set on the device instead of restoring the earlier one.
    DWORD fvf = 0;
    device_->GetFVF(&fvf);
    EXPECT_EQ(fvf, 0x12u);
    // The draw used the mesh's buffers on this device, so they are unbound before the mesh goes
    // and the device's count is compared with the start.
    device_->SetStreamSource(0, nullptr, 0, 0);
    device_->SetIndices(nullptr);
    EXPECT_EQ(mesh->Release(), 0u);
    EXPECT_EQ(RefCount(device_), deviceRefs) << "nothing of the mesh is left";
  });
}

}  // namespace
