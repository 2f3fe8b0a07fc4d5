// D3DX meshes on the Direct3D 8 device: vertex and face counts of spheres and cylinders, their
// geometry (unit normals, radii, front faces clockwise seen from outside), the mesh and
// adjacency objects, shapes too large for 16-bit indices, and FVF declarators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "../device/DeviceFixture.h"
#include "d3dx8.h"

namespace {

using nerim::test::DeviceFixture;

// Mirrors one vertex of the mesh buffers byte for byte: position, then normal, six floats in 24
// bytes. ReadBack copies the raw buffer into these with memcpy, so the order and size must stay in
// step with FVF 0x12; the object test below checks that size as vertices x 24.
struct Vtx {
  float px, py, pz, nx, ny, nz;
};

// The helpers report through out pointers and return void because the ASSERT macros of GoogleTest
// can only be used in functions returning void.
class D3DXMeshTest : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    // A fatal failure here makes GoogleTest skip the test body, so the tests can use dev_ without
    // checking it.
    ASSERT_EQ(Create(64, 64), D3D_OK);
  }

  // Takes copies while each buffer is locked, so the callers work on their own vectors and hold no
  // pointer into the mesh after the unlock. The vector sizes come from the mesh's own counts,
  // which the tests compare with their tables before calling this.
  static void ReadBack(d3dx8::ID3DXMesh* mesh, std::vector<Vtx>* v, std::vector<uint16_t>* idx) {
    BYTE* p = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
    v->resize(mesh->GetNumVertices());
    std::memcpy(v->data(), p, v->size() * sizeof(Vtx));
    ASSERT_EQ(mesh->UnlockVertexBuffer(), D3D_OK);
    ASSERT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
    // Three 16-bit indices per face: 24 faces give 72 indices, copied as 144 bytes. The count is
    // widened to size_t before the multiplication.
    idx->resize(size_t(mesh->GetNumFaces()) * 3);
    std::memcpy(idx->data(), p, idx->size() * 2);
    ASSERT_EQ(mesh->UnlockIndexBuffer(), D3D_OK);
  }

  // Every non-degenerate face has its geometric normal (b - a) x (c - a) pointing inwards: with
  // y up and the viewer outside, a clockwise triangle's right-handed cross product faces away.
  static void ExpectClockwiseFromOutside(const std::vector<Vtx>& v, const std::vector<uint16_t>& idx) {
    // Counts the faces really compared. Without the final check a mesh made only of degenerate
    // faces, or an empty one, would pass.
    int checked = 0;
    for (size_t f = 0; f + 2 < idx.size(); f += 3) {
      // The bounds have to be fatal and come first, as the next step reads the vertices through
      // these indices.
      ASSERT_LT(idx[f], v.size());
      ASSERT_LT(idx[f + 1], v.size());
      ASSERT_LT(idx[f + 2], v.size());
      const Vtx &a = v[idx[f]], &b = v[idx[f + 1]], &c = v[idx[f + 2]];
      const double ux = b.px - a.px, uy = b.py - a.py, uz = b.pz - a.pz;
      const double wx = c.px - a.px, wy = c.py - a.py, wz = c.pz - a.pz;
      const double cx = uy * wz - uz * wy, cy = uz * wx - ux * wz, cz = ux * wy - uy * wx;
      // A face without area has no direction to test. Such faces appear where a cone's rim
      // collapses to a point: two corners coincide and the cross product is zero.
      if (std::sqrt(cx * cx + cy * cy + cz * cz) < 1e-6) continue;
      // The sum of the three vertex normals stands for the outward direction. It is not normalised
      // because only the sign of the dot product matters.
      const double nx = a.nx + b.nx + c.nx, ny = a.ny + b.ny + c.ny, nz = a.nz + b.nz + c.nz;
      // Example with the viewer on +z: a (0,0,0), b (0,1,0), c (1,0,0) run clockwise. The cross
      // product is (0,0,-1), the normals add up to (0,0,3), and the dot product is -3.
      EXPECT_LT(cx * nx + cy * ny + cz * nz, 0) << "face " << f / 3;
      ++checked;
    }
    EXPECT_GT(checked, 0);
  }
};

TEST_F(D3DXMeshTest, SphereCountsAndGeometry) {
  struct Case {
    UINT slices, stacks, vertices, faces;
  };
  // Vertices are two poles plus one ring per inner stack boundary, 2 + slices x (stacks - 1);
  // faces are 2 x slices x (stacks - 1). For 16 slices and 8 stacks: 2 + 16 x 7 = 114 and 2 x 16 x
  // 7 = 224. The last row is the smallest sphere accepted.
  const Case kCases[] = {{8, 2, 10, 16}, {3, 3, 8, 12}, {16, 8, 114, 224}, {32, 16, 482, 960}, {2, 2, 4, 4}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.slices << " slices, " << c.stacks << " stacks");
    d3dx8::ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateSphere(dev_, 2.5f, c.slices, c.stacks, &mesh, nullptr), D3D_OK);
    EXPECT_EQ(mesh->GetNumVertices(), c.vertices);
    EXPECT_EQ(mesh->GetNumFaces(), c.faces);
    std::vector<Vtx> v;
    std::vector<uint16_t> idx;
    ReadBack(mesh, &v, &idx);
    for (const Vtx& p : v) {
      EXPECT_NEAR(std::sqrt(p.px * p.px + p.py * p.py + p.pz * p.pz), 2.5, 1e-5);
      EXPECT_NEAR(std::sqrt(p.nx * p.nx + p.ny * p.ny + p.nz * p.nz), 1.0, 1e-5);
      // On a sphere around the origin the position is the radius times the normal, which ties the
      // two together beyond their lengths.
      EXPECT_NEAR(p.px, 2.5f * p.nx, 1e-5);
    }
    EXPECT_EQ(v.front().pz, 2.5f) << "the pole axis is Z";
    EXPECT_EQ(v.back().pz, -2.5f);
    // Two slices put both ring vertices opposite each other, so the body is flat. The summed
    // normals then lie in the plane of the faces and the dot product has no usable sign.
    if (c.slices > 2) ExpectClockwiseFromOutside(v, idx);
    // Release returns the references left, so 0 shows that creation handed out exactly one.
    EXPECT_EQ(mesh->Release(), 0u);
  }
}

TEST_F(D3DXMeshTest, CylinderCountsAndGeometry) {
  struct Case {
    float r1, r2, length;
    UINT slices, stacks, vertices, faces;
  };
  // Each cap has slices + 1 vertices of its own besides the side rings. Second row: 6 x 5 + 2 x 7
  // = 44 vertices and 2 x 6 x 4 + 2 x 6 = 60 faces. The cone keeps the full counts although its
  // top ring shares one point.
  const Case kCases[] = {
      {1, 1, 2, 8, 1, 34, 32},  // slices x (stacks + 1) + 2 (slices + 1), 2 slices stacks + 2 slices
      {1, 0.5f, 3, 6, 4, 44, 60}, {2, 0, 1, 12, 2, 62, 72},  // a cone: the top rim collapses
      {0.5f, 2, 4, 3, 3, 20, 24}, {1, 1, 0, 4, 1, 18, 16},   // no length: the slope is taken as 0
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.slices << " slices, " << c.stacks << " stacks, r " << c.r1 << "/"
                                    << c.r2);
    d3dx8::ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateCylinder(dev_, c.r1, c.r2, c.length, c.slices, c.stacks, &mesh, nullptr), D3D_OK);
    EXPECT_EQ(mesh->GetNumVertices(), c.vertices);
    EXPECT_EQ(mesh->GetNumFaces(), c.faces);
    std::vector<Vtx> v;
    std::vector<uint16_t> idx;
    ReadBack(mesh, &v, &idx);
    // Also catches a division by zero in the slope of the side: a NaN normal fails EXPECT_NEAR.
    for (const Vtx& p : v) EXPECT_NEAR(std::sqrt(p.nx * p.nx + p.ny * p.ny + p.nz * p.nz), 1.0, 1e-5);
    // Ring 0 lies at -length/2 with radius1, the last side ring at +length/2 with radius2.
    EXPECT_NEAR(v[0].pz, -c.length / 2, 1e-6);
    EXPECT_NEAR(std::hypot(v[0].px, v[0].py), c.r1, 1e-5);
    // Skips stacks whole rings of slices vertices to reach the first vertex of the last side ring.
    // With 6 slices and 4 stacks that is vertex 24.
    const Vtx& top = v[size_t(c.stacks) * c.slices];
    EXPECT_NEAR(top.pz, c.length / 2, 1e-6);
    EXPECT_NEAR(std::hypot(top.px, top.py), c.r2, 1e-5);
    // With no length both caps lie in one plane and enclose nothing, so there is no outside to
    // look from.
    if (c.length > 0) ExpectClockwiseFromOutside(v, idx);
    EXPECT_EQ(mesh->Release(), 0u);
  }
}

TEST_F(D3DXMeshTest, ArgumentChecksAndShapesBeyondSixteenBitIndices) {
  // A non-null start value that is not dereferenced: the null check after the first call passes
  // only if the failing call clears the pointer.
  d3dx8::ID3DXMesh* mesh = reinterpret_cast<d3dx8::ID3DXMesh*>(0x1);
  EXPECT_EQ(D3DXCreateSphere(dev_, 1, 1, 4, &mesh, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(mesh, nullptr);
  EXPECT_EQ(D3DXCreateSphere(dev_, 1, 4, 1, &mesh, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateSphere(nullptr, 1, 4, 4, &mesh, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateSphere(dev_, 1, 4, 4, nullptr, nullptr), D3DERR_INVALIDCALL);
  // The lower limits differ by shape: a sphere needs two slices and two stacks, while a cylinder
  // needs two slices but takes a single stack, as the table above uses.
  EXPECT_EQ(D3DXCreateCylinder(dev_, 1, 1, 1, 4, 0, &mesh, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateCylinder(dev_, 1, 1, 1, 1, 4, &mesh, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateCylinder(nullptr, 1, 1, 1, 4, 4, &mesh, nullptr), D3DERR_INVALIDCALL);
  // 2 + 300 x 299 vertices cannot be indexed with 16 bits: refused rather than wrapped.
  EXPECT_EQ(D3DXCreateSphere(dev_, 1, 300, 300, &mesh, nullptr), D3DERR_INVALIDCALL);
  // 0x10000 x 0x10000 is 2^32, which is 0 in 32-bit arithmetic. A count computed that way would
  // look small enough to accept.
  EXPECT_EQ(D3DXCreateCylinder(dev_, 1, 1, 1, 0x10000, 0x10000, &mesh, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(mesh, nullptr);
  // Exactly 65536 vertices still index with 16 bits (2 + 32767 x 2); two more do not.
  EXPECT_EQ(D3DXCreateSphere(dev_, 1, 32768, 3, &mesh, nullptr), D3DERR_INVALIDCALL);
  ASSERT_EQ(D3DXCreateSphere(dev_, 1, 32767, 3, &mesh, nullptr), D3D_OK);
  EXPECT_EQ(mesh->GetNumVertices(), 65536u);
  std::vector<Vtx> v;
  std::vector<uint16_t> idx;
  ReadBack(mesh, &v, &idx);
  // Reading the largest index back shows that the full 16-bit range is in use and that nothing
  // wrapped to a low vertex.
  EXPECT_EQ(*std::max_element(idx.begin(), idx.end()), 65535) << "the south pole, last vertex";
  mesh->Release();
}

TEST_F(D3DXMeshTest, MeshObjectAnswersAndAdjacency) {
  d3dx8::ID3DXMesh* mesh = nullptr;
  d3dx8::ID3DXBuffer* adjacency = nullptr;
  ASSERT_EQ(D3DXCreateSphere(dev_, 1, 6, 3, &mesh, &adjacency), D3D_OK);
  ASSERT_NE(adjacency, nullptr);
  // 6 slices and 3 stacks: 2 x 6 x 2 = 24 faces.
  const DWORD faces = mesh->GetNumFaces();
  EXPECT_EQ(faces, 24u);
  // One DWORD per edge, three edges per face: 24 x 3 x 4 = 288 bytes.
  ASSERT_EQ(adjacency->GetBufferSize(), faces * 3 * 4);
  const auto* adj = static_cast<const DWORD*>(adjacency->GetBufferPointer());
  // 0xFFFFFFFF is the D3DX mark for an edge without a neighbour. The test fixes it for all edges,
  // so code that reads this buffer finds no links between faces.
  for (DWORD i = 0; i < faces * 3; ++i) EXPECT_EQ(adj[i], 0xFFFFFFFFu);
  EXPECT_EQ(adjacency->Release(), 0u);

  EXPECT_EQ(mesh->GetFVF(), 0x12u);
  // The managed flags for the vertex buffer (0x20) and the index buffer (0x200), matching the pool
  // read from the vertex buffer below.
  EXPECT_EQ(mesh->GetOptions(), 0x220u);
  DWORD decl[d3dx8::MAX_FVF_DECL_SIZE];
  ASSERT_EQ(mesh->GetDeclaration(decl), D3D_OK);
  EXPECT_EQ(decl[0], 0x20000000u);
  EXPECT_EQ(decl[1], 0x40020000u);
  EXPECT_EQ(decl[2], 0x40020003u);
  EXPECT_EQ(decl[3], 0xFFFFFFFFu);

  // The nines make an untouched table distinguishable from one filled with zeros.
  D3DXATTRIBUTERANGE range{9, 9, 9, 9, 9};
  DWORD count = 0;
  EXPECT_EQ(mesh->GetAttributeTable(nullptr, nullptr), D3DERR_INVALIDCALL);
  // The count goes in as the room in the table and comes out as the number of ranges. The first
  // call has room for 0, so it only reports 1; the second passes that 1 back and gets the range.
  EXPECT_EQ(mesh->GetAttributeTable(&range, &count), D3D_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(range.AttribId, 9u) << "a zero count leaves the table alone";
  EXPECT_EQ(mesh->GetAttributeTable(&range, &count), D3D_OK);
  EXPECT_EQ(range.AttribId, 0u);
  EXPECT_EQ(range.FaceStart, 0u);
  EXPECT_EQ(range.FaceCount, faces);
  EXPECT_EQ(range.VertexStart, 0u);
  EXPECT_EQ(range.VertexCount, mesh->GetNumVertices());

  DWORD* attributes = nullptr;
  EXPECT_EQ(mesh->LockAttributeBuffer(0, nullptr), D3DERR_INVALIDCALL);
  ASSERT_EQ(mesh->LockAttributeBuffer(0, &attributes), D3D_OK);
  // One attribute per face, all 0, in agreement with the single range above and with DrawSubset(0)
  // below.
  for (DWORD i = 0; i < faces; ++i) EXPECT_EQ(attributes[i], 0u);
  EXPECT_EQ(mesh->UnlockAttributeBuffer(), D3D_OK);

  IDirect3DDevice8* device = nullptr;
  EXPECT_EQ(mesh->GetDevice(nullptr), D3DERR_INVALIDCALL);
  ASSERT_EQ(mesh->GetDevice(&device), D3D_OK);
  EXPECT_EQ(device, dev_);
  // GetDevice, GetVertexBuffer and GetIndexBuffer each add a reference for the caller, so each
  // result is released once here.
  device->Release();
  IDirect3DVertexBuffer8* vb = nullptr;
  ASSERT_EQ(mesh->GetVertexBuffer(&vb), D3D_OK);
  D3DVERTEXBUFFER_DESC vdesc{};
  ASSERT_EQ(vb->GetDesc(&vdesc), D3D_OK);
  EXPECT_EQ(vdesc.Size, mesh->GetNumVertices() * 24);
  EXPECT_EQ(vdesc.FVF, 0x12u);
  EXPECT_EQ(vdesc.Pool, D3DPOOL_MANAGED);
  vb->Release();
  IDirect3DIndexBuffer8* ib = nullptr;
  ASSERT_EQ(mesh->GetIndexBuffer(&ib), D3D_OK);
  D3DINDEXBUFFER_DESC idesc{};
  ASSERT_EQ(ib->GetDesc(&idesc), D3D_OK);
  EXPECT_EQ(idesc.Size, faces * 6);
  EXPECT_EQ(idesc.Format, D3DFMT_INDEX16);
  ib->Release();

  void* out = nullptr;
  EXPECT_EQ(mesh->QueryInterface(IID_IUnknown, &out), D3D_OK);
  EXPECT_EQ(out, static_cast<IUnknown*>(mesh));
  // Gives back the reference QueryInterface added; the one from creation is left.
  EXPECT_EQ(mesh->Release(), 1u);
  EXPECT_EQ(mesh->QueryInterface(IID_IDirect3DTexture8, &out), E_NOINTERFACE);
  // out still held the mesh from the query before, so null shows that a failed query clears it.
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(mesh->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  d3dx8::ID3DXMesh* clone = reinterpret_cast<d3dx8::ID3DXMesh*>(0x1);
  // A call that is not implemented still has to clear its out pointer.
  EXPECT_EQ(mesh->CloneMeshFVF(0, 0x12, dev_, &clone), E_NOTIMPL);
  EXPECT_EQ(clone, nullptr);
  EXPECT_EQ(mesh->GenerateAdjacency(0, nullptr), E_NOTIMPL);
  EXPECT_EQ(mesh->OptimizeInplace(0, nullptr, nullptr, nullptr, nullptr), D3D_OK);

  Game([&] {
    EXPECT_EQ(dev_->BeginScene(), D3D_OK);
    EXPECT_EQ(mesh->DrawSubset(1), D3D_OK) << "other attributes draw nothing";
    EXPECT_EQ(mesh->DrawSubset(0), D3D_OK);
    EXPECT_EQ(dev_->EndScene(), D3D_OK);
    // Starts at 0 so that the value read shows DrawSubset set the mesh's FVF as the vertex shader
    // and left it set.
    DWORD shader = 0;
    dev_->GetVertexShader(&shader);
    EXPECT_EQ(shader, 0x12u);
    // The device's bindings hold the buffers until they are replaced.
    dev_->SetStreamSource(0, nullptr, 0);
    dev_->SetIndices(nullptr, 0);
  });
  EXPECT_EQ(mesh->Release(), 0u);
}

TEST(D3DXDeclaratorTest, TokensForFvfCodes) {
  struct Case {
    const char* name;
    DWORD fvf;
    std::vector<DWORD> tokens;
  };
  const DWORD kStream0 = 0x20000000, kEnd = 0xFFFFFFFF;
  // A data token is 0x40000000 plus the type in bits 16 and up plus the input register in the low
  // bits. Types 0 to 3 are one to four floats, 4 is a colour. 0x40010007 is therefore two floats
  // in register 7, where texture set 0 goes; set n goes to 7 + n.
  const std::vector<Case> kCases = {
      {"XYZ | NORMAL", 0x12, {kStream0, 0x40020000, 0x40020003, kEnd}},
      {"XYZRHW | DIFFUSE | TEX1",
       D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1,
       {kStream0, 0x40030000, 0x40040005, 0x40010007, kEnd}},
      {"XYZB2 | PSIZE | SPECULAR (weights undeclared)",
       D3DFVF_XYZB2 | D3DFVF_PSIZE | D3DFVF_SPECULAR,
       {kStream0, 0x40020000, 0x40000004, 0x40040006, kEnd}},
      {"TEX3 of sizes 1, 3, 4",
       D3DFVF_XYZ | D3DFVF_TEX3 | D3DFVF_TEXCOORDSIZE1(0) | D3DFVF_TEXCOORDSIZE3(1) | D3DFVF_TEXCOORDSIZE4(2),
       {kStream0, 0x40020000, 0x40000007, 0x40020008, 0x40030009, kEnd}},
      {"every element and TEX8",
       D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX8,
       {kStream0, 0x40020000, 0x40020003, 0x40000004, 0x40040005, 0x40040006, 0x40010007, 0x40010008,
        0x40010009, 0x4001000A, 0x4001000B, 0x4001000C, 0x4001000D, 0x4001000E, kEnd}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DWORD decl[d3dx8::MAX_FVF_DECL_SIZE];
    // A recognisable fill keeps leftovers on the stack from passing for tokens. The comparison
    // stops at the end token, so entries behind it are not judged.
    std::fill(std::begin(decl), std::end(decl), 0xCDCDCDCDu);
    ASSERT_EQ(D3DXDeclaratorFromFVF(c.fvf, decl), D3D_OK);
    EXPECT_EQ(std::vector<DWORD>(decl, decl + c.tokens.size()), c.tokens);
  }
  DWORD decl[d3dx8::MAX_FVF_DECL_SIZE];
  EXPECT_EQ(D3DXDeclaratorFromFVF(0x12, nullptr), D3DERR_INVALIDCALL);
  // Fifteen sets would write past the array: refused.
  EXPECT_EQ(D3DXDeclaratorFromFVF(D3DFVF_XYZ | 0xF00, decl), D3DERR_INVALIDCALL);
}

}  // namespace
