// D3DX meshes over the Direct3D 8 device: sphere and cylinder geometry (position and normal,
// 16-bit indices, clockwise front faces seen from outside), the mesh and buffer objects, and the
// FVF declarator.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "d3dx8.h"

namespace {

// Builds sphere and cylinder meshes on the CPU and copies them into managed Direct3D 8 buffers.
// Each create function checks its arguments and the vertex count, fills a Geometry through its
// shape function, then hands it to FinishMesh, which makes the mesh and the optional adjacency
// buffer. Both objects start with one reference, which passes to the caller, and delete themselves
// at the last Release. The vertex layout is fixed by kShapeFVF and kShapeStride, and the
// declarator turns such an FVF code into vertex shader declaration tokens.
constexpr DWORD kShapeFVF = D3DFVF_XYZ | D3DFVF_NORMAL;  // 0x12
// Six floats of four bytes: this has to match kShapeFVF and the six values Geometry::Vertex
// appends, because FinishMesh copies the floats as they stand.
constexpr UINT kShapeStride = 24;
constexpr float kPi = 3.14159265358979323846f;

class XBuffer final : public d3dx8::ID3DXBuffer {
 public:
  explicit XBuffer(DWORD bytes) : data(new uint8_t[bytes ? bytes : 1]), size(bytes) {}

  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // Only IUnknown is answered; any other id gets a null pointer and E_NOINTERFACE. The reference
    // added here belongs to the caller.
    if (riid == IID_IUnknown) {
      AddRef();
      *out = static_cast<IUnknown*>(this);
      return D3D_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    // The count is kept in a local because refs is gone once the object deletes itself. The atomic
    // decrement lets just one caller see zero.
    const ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
  LPVOID GetBufferPointer() override { return data; }
  DWORD GetBufferSize() override { return size; }

  std::atomic<ULONG> refs{1};
  uint8_t* data;
  DWORD size;

 private:
  // Private, so the object can't live on the stack or be deleted from outside; Release is the way
  // to end it.
  ~XBuffer() override { delete[] data; }
};

class XMesh final : public d3dx8::ID3DXMesh {
 public:
  XMesh(IDirect3DDevice8* dev, DWORD faceCount, DWORD vertexCount)
      : device(dev), faces(faceCount), vertices(vertexCount), attributes(faceCount, 0) {}

  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (riid == IID_IUnknown) {
      AddRef();
      *out = static_cast<IUnknown*>(this);
      return D3D_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    const ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }

  // The whole shape is subset 0. Other ids succeed without touching the device, so a loop over
  // subsets needs no special case. Drawing replaces the device's vertex shader, stream 0 and
  // indices and doesn't restore them; the first failing call skips the rest and its result is
  // returned.
  HRESULT DrawSubset(DWORD attribId) override {
    if (attribId != 0) return D3D_OK;
    HRESULT hr = device->SetVertexShader(fvf);
    if (SUCCEEDED(hr)) hr = device->SetStreamSource(0, vb, kShapeStride);
    if (SUCCEEDED(hr)) hr = device->SetIndices(ib, 0);
    if (SUCCEEDED(hr)) hr = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertices, 0, faces);
    return hr;
  }
  DWORD GetNumFaces() override { return faces; }
  DWORD GetNumVertices() override { return vertices; }
  DWORD GetFVF() override { return fvf; }
  HRESULT GetDeclaration(DWORD declaration[d3dx8::MAX_FVF_DECL_SIZE]) override {
    return D3DXDeclaratorFromFVF(fvf, declaration);
  }
  DWORD GetOptions() override { return options; }
  HRESULT GetDevice(IDirect3DDevice8** out) override {
    if (out == nullptr) return D3DERR_INVALIDCALL;
    // The mesh itself holds no reference on the device, so the one given to the caller is added
    // here and is the caller's to release.
    device->AddRef();
    *out = device;
    return D3D_OK;
  }
  // The output is cleared even though cloning isn't implemented, so a caller never reads a stale
  // pointer.
  HRESULT CloneMeshFVF(DWORD, DWORD, IDirect3DDevice8*, d3dx8::ID3DXMesh** clone) override {
    if (clone != nullptr) *clone = nullptr;
    return E_NOTIMPL;
  }
  HRESULT CloneMesh(DWORD, const DWORD*, IDirect3DDevice8*, d3dx8::ID3DXMesh** clone) override {
    if (clone != nullptr) *clone = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetVertexBuffer(IDirect3DVertexBuffer8** out) override {
    if (out == nullptr) return D3DERR_INVALIDCALL;
    vb->AddRef();
    *out = vb;
    return D3D_OK;
  }
  HRESULT GetIndexBuffer(IDirect3DIndexBuffer8** out) override {
    if (out == nullptr) return D3DERR_INVALIDCALL;
    ib->AddRef();
    *out = ib;
    return D3D_OK;
  }
  // Offset 0 and size 0 lock the whole buffer.
  HRESULT LockVertexBuffer(DWORD flags, BYTE** data) override { return vb->Lock(0, 0, data, flags); }
  HRESULT UnlockVertexBuffer() override { return vb->Unlock(); }
  HRESULT LockIndexBuffer(DWORD flags, BYTE** data) override { return ib->Lock(0, 0, data, flags); }
  HRESULT UnlockIndexBuffer() override { return ib->Unlock(); }
  HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* count) override {
    if (count == nullptr) return D3DERR_INVALIDCALL;
    // On entry count is the room in table, on return the number of ranges, which is 1. A null
    // table just asks for that number, and a count of 0 keeps the table unwritten. The single
    // range covers every face and vertex under attribute 0.
    if (table != nullptr && *count > 0) *table = D3DXATTRIBUTERANGE{0, 0, faces, 0, vertices};
    *count = 1;
    return D3D_OK;
  }
  HRESULT ConvertPointRepsToAdjacency(const DWORD*, DWORD*) override { return E_NOTIMPL; }
  HRESULT ConvertAdjacencyToPointReps(const DWORD*, DWORD*) override { return E_NOTIMPL; }
  HRESULT GenerateAdjacency(FLOAT, DWORD*) override { return E_NOTIMPL; }
  HRESULT LockAttributeBuffer(DWORD, DWORD** data) override {
    if (data == nullptr) return D3DERR_INVALIDCALL;
    *data = attributes.data();
    return D3D_OK;
  }
  HRESULT UnlockAttributeBuffer() override { return D3D_OK; }
  HRESULT Optimize(DWORD, const DWORD*, DWORD*, DWORD*, d3dx8::ID3DXBuffer**,
                   d3dx8::ID3DXMesh** opt) override {
    if (opt != nullptr) *opt = nullptr;
    return E_NOTIMPL;
  }
  HRESULT OptimizeInplace(DWORD, const DWORD*, DWORD*, DWORD*, d3dx8::ID3DXBuffer**) override {
    return D3D_OK;
  }

  // Both buffers stay null until FinishMesh creates them. The draw, lock and getter methods use
  // them unchecked, so a mesh must not reach a caller before that; only the destructor copes with
  // null.
  IDirect3DVertexBuffer8* vb = nullptr;
  IDirect3DIndexBuffer8* ib = nullptr;
  std::atomic<ULONG> refs{1};
  IDirect3DDevice8* device;  // not owned: the buffers belong to it
  DWORD faces;
  DWORD vertices;
  // Reports the pool FinishMesh creates both buffers in; change them together.
  DWORD options = D3DXMESH_MANAGED;
  DWORD fvf = kShapeFVF;
  std::vector<DWORD> attributes;

 private:
  ~XMesh() override {
    if (vb) vb->Release();
    if (ib) ib->Release();
  }
};

struct Geometry {
  std::vector<float> vertices;  // position x, y, z, normal x, y, z
  std::vector<uint16_t> indices;
  void Vertex(float px, float py, float pz, float nx, float ny, float nz) {
    vertices.insert(vertices.end(), {px, py, pz, nx, ny, nz});
  }
  // The casts drop the high bits silently: index 65536 would become 0. The create functions
  // therefore check the vertex count before any geometry is built.
  void Face(uint32_t a, uint32_t b, uint32_t c) {
    indices.insert(indices.end(), {uint16_t(a), uint16_t(b), uint16_t(c)});
  }
};

// 16-bit indices reach 65536 vertices; larger shapes would wrap their indices.
constexpr uint64_t kMaxShapeVertices = 65536;

// Vertex 0 is the +z pole, then come stacks - 1 rings of slices vertices, then the -z pole. With 4
// slices and 3 stacks the rings are 1 to 4 and 5 to 8, and the last pole is 9. The faces are 4 at
// each pole and 8 between the rings, 16 in all.
void SphereGeometry(float radius, UINT slices, UINT stacks, Geometry& g) {
  g.Vertex(0, 0, radius, 0, 0, 1);
  // Starts at 1 and stops before stacks because each pole is a single vertex, not a ring.
  for (UINT r = 1; r < stacks; ++r) {
    const float phi = float(r) * kPi / float(stacks);
    for (UINT s = 0; s < slices; ++s) {
      const float theta = float(s) * 2 * kPi / float(slices);
      const float nx = std::sin(phi) * std::cos(theta), ny = std::sin(phi) * std::sin(theta),
                  nz = std::cos(phi);
      g.Vertex(radius * nx, radius * ny, radius * nz, nx, ny, nz);
    }
  }
  const uint32_t last = 1 + slices * (stacks - 1);
  g.Vertex(0, 0, -radius, 0, 0, -1);
  // Rings count from 1 here. The modulo joins the last slice to the first: with 4 slices R(1, 4)
  // is 1, the same as R(1, 0).
  auto R = [slices](UINT r, UINT s) { return 1 + (r - 1) * slices + s % slices; };
  for (UINT s = 0; s < slices; ++s) g.Face(0, R(1, s + 1), R(1, s));
  // With 2 stacks there is one ring and this loop does nothing; the two pole fans make up the
  // whole shape.
  for (UINT r = 1; r + 1 < stacks; ++r) {
    for (UINT s = 0; s < slices; ++s) {
      g.Face(R(r, s), R(r, s + 1), R(r + 1, s));
      g.Face(R(r, s + 1), R(r + 1, s + 1), R(r + 1, s));
    }
  }
  for (UINT s = 0; s < slices; ++s) g.Face(last, R(stacks - 1, s), R(stacks - 1, s + 1));
}

void CylinderGeometry(float radius1, float radius2, float length, UINT slices, UINT stacks, Geometry& g) {
  // The slope tilts the side normals towards the narrower end. Radii 2 and 1 over length 1 give k
  // = 1 and w = 1.414, so at angle 0 the normal is (0.707, 0, 0.707). Equal radii give k = 0, and
  // a zero length is kept out of the division.
  const float k = length != 0 ? (radius1 - radius2) / length : 0.0f;
  const float w = std::sqrt(1 + k * k);
  const float z0 = -length / 2;
  // One ring more than there are stacks, since both ends need one: j = 0 lies at -length / 2 with
  // radius1, j = stacks at the other end with radius2.
  for (UINT j = 0; j <= stacks; ++j) {
    const float z = z0 + length * float(j) / float(stacks);
    const float radius = radius1 + (radius2 - radius1) * float(j) / float(stacks);
    for (UINT s = 0; s < slices; ++s) {
      const float theta = float(s) * 2 * kPi / float(slices);
      const float c = std::cos(theta), sn = std::sin(theta);
      g.Vertex(radius * c, radius * sn, z, c / w, sn / w, k / w);
    }
  }
  auto R = [slices](UINT j, UINT s) { return j * slices + s % slices; };
  for (UINT j = 0; j < stacks; ++j) {
    for (UINT s = 0; s < slices; ++s) {
      g.Face(R(j, s), R(j + 1, s), R(j, s + 1));
      g.Face(R(j, s + 1), R(j + 1, s), R(j + 1, s + 1));
    }
  }
  // The caps repeat the rim vertices rather than share the side's, because their normals point
  // along z.
  for (int cap = 0; cap < 2; ++cap) {
    const float z = cap == 0 ? z0 : -z0, radius = cap == 0 ? radius1 : radius2, nz = cap == 0 ? -1.0f : 1.0f;
    const uint32_t centre = uint32_t(g.vertices.size() / 6);
    g.Vertex(0, 0, z, 0, 0, nz);
    for (UINT s = 0; s < slices; ++s) {
      const float theta = float(s) * 2 * kPi / float(slices);
      g.Vertex(radius * std::cos(theta), radius * std::sin(theta), z, 0, 0, nz);
    }
    for (UINT s = 0; s < slices; ++s) {
      const uint32_t a = centre + 1 + s, b = centre + 1 + (s + 1) % slices;
      // The two caps face opposite ways, so the same fan needs opposite vertex orders to keep both
      // front faces outward.
      if (cap == 0)
        g.Face(centre, a, b);
      else
        g.Face(centre, b, a);
    }
  }
}

HRESULT FinishMesh(IDirect3DDevice8* device, const Geometry& g, d3dx8::ID3DXMesh** outMesh,
                   d3dx8::ID3DXBuffer** outAdjacency) {
  const DWORD vertexCount = DWORD(g.vertices.size() / 6), faceCount = DWORD(g.indices.size() / 3);
  XMesh* mesh = new XMesh(device, faceCount, vertexCount);
  // Any creation failure is reported as E_OUTOFMEMORY. Release then deletes the mesh, and its
  // destructor frees the vertex buffer if that one had been made.
  if (FAILED(
          device->CreateVertexBuffer(vertexCount * kShapeStride, 0, kShapeFVF, D3DPOOL_MANAGED, &mesh->vb)) ||
      FAILED(device->CreateIndexBuffer(faceCount * 3 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &mesh->ib))) {
    mesh->Release();
    return E_OUTOFMEMORY;
  }
  BYTE* p = nullptr;
  HRESULT hr = mesh->vb->Lock(0, 0, &p, 0);
  if (SUCCEEDED(hr)) {
    std::memcpy(p, g.vertices.data(), g.vertices.size() * sizeof(float));
    hr = mesh->vb->Unlock();
  }
  if (SUCCEEDED(hr)) hr = mesh->ib->Lock(0, 0, &p, 0);
  if (SUCCEEDED(hr)) {
    std::memcpy(p, g.indices.data(), g.indices.size() * sizeof(uint16_t));
    hr = mesh->ib->Unlock();
  }
  if (FAILED(hr)) {
    mesh->Release();
    return hr;
  }
  if (outAdjacency != nullptr) {
    XBuffer* adjacency = new XBuffer(faceCount * 3 * sizeof(DWORD));
    std::memset(adjacency->data, 0xFF, adjacency->size);
    *outAdjacency = adjacency;
  }
  *outMesh = mesh;
  return D3D_OK;
}

}  // namespace

HRESULT WINAPI D3DXCreateSphere(IDirect3DDevice8* device, FLOAT radius, UINT slices, UINT stacks,
                                d3dx8::ID3DXMesh** mesh, d3dx8::ID3DXBuffer** adjacency) {
  // Outputs are cleared before any check, so a rejected call leaves null in them.
  if (mesh != nullptr) *mesh = nullptr;
  if (adjacency != nullptr) *adjacency = nullptr;
  if (slices < 2 || stacks < 2 || device == nullptr || mesh == nullptr) return D3DERR_INVALIDCALL;
  // The two poles plus the rings, computed in 64 bits so that large arguments can't wrap. 256
  // slices and 256 stacks give 65282 and pass; 257 stacks give 65538 and are refused.
  if (2 + uint64_t(slices) * (stacks - 1) > kMaxShapeVertices) return D3DERR_INVALIDCALL;
  Geometry g;
  SphereGeometry(radius, slices, stacks, g);
  return FinishMesh(device, g, mesh, adjacency);
}

HRESULT WINAPI D3DXCreateCylinder(IDirect3DDevice8* device, FLOAT radius1, FLOAT radius2, FLOAT length,
                                  UINT slices, UINT stacks, d3dx8::ID3DXMesh** mesh,
                                  d3dx8::ID3DXBuffer** adjacency) {
  if (mesh != nullptr) *mesh = nullptr;
  if (adjacency != nullptr) *adjacency = nullptr;
  if (stacks == 0 || slices < 2 || device == nullptr || mesh == nullptr) return D3DERR_INVALIDCALL;
  // The side has stacks + 1 rings and each cap a centre plus its own rim: 8 slices and 1 stack
  // make 16 + 18 = 34 vertices.
  if (uint64_t(slices) * (uint64_t(stacks) + 1) + 2 * (uint64_t(slices) + 1) > kMaxShapeVertices) {
    return D3DERR_INVALIDCALL;
  }
  Geometry g;
  CylinderGeometry(radius1, radius2, length, slices, stacks, g);
  return FinishMesh(device, g, mesh, adjacency);
}

HRESULT WINAPI D3DXDeclaratorFromFVF(DWORD fvf, DWORD declaration[d3dx8::MAX_FVF_DECL_SIZE]) {
  if (declaration == nullptr) return D3DERR_INVALIDCALL;
  const DWORD texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  // Eight sets fill the registers; a count above that has no registers and would overrun the array.
  if (texCount > 8) return D3DERR_INVALIDCALL;
  int n = 0;
  // A declaration gives no offsets: each register starts where the one before it ended, so the
  // tokens must follow the order of the fields in an FVF vertex. The longest result is 15 tokens:
  // stream, five fields, eight texture sets and the end mark. The shapes' own FVF gives stream,
  // position, normal and end.
  declaration[n++] = D3DVSD_STREAM(0);
  const DWORD position = fvf & 0x400E;
  if (position != 0) {
    declaration[n++] =
        D3DVSD_REG(D3DVSDE_POSITION, position == D3DFVF_XYZRHW ? D3DVSDT_FLOAT4 : D3DVSDT_FLOAT3);
  }
  if (fvf & D3DFVF_NORMAL) declaration[n++] = D3DVSD_REG(D3DVSDE_NORMAL, D3DVSDT_FLOAT3);
  if (fvf & D3DFVF_PSIZE) declaration[n++] = D3DVSD_REG(D3DVSDE_PSIZE, D3DVSDT_FLOAT1);
  if (fvf & D3DFVF_DIFFUSE) declaration[n++] = D3DVSD_REG(D3DVSDE_DIFFUSE, D3DVSDT_D3DCOLOR);
  if (fvf & D3DFVF_SPECULAR) declaration[n++] = D3DVSD_REG(D3DVSDE_SPECULAR, D3DVSDT_D3DCOLOR);
  // Indexed by the two-bit size code each texture set has from bit 16 up, where 0 means two floats
  // and 3 means one. For 0x40200, two sets, set 0 reads code 0 and gets FLOAT2, set 1 reads code 1
  // from bits 18 and 19 and gets FLOAT3.
  static const DWORD kTexTypes[4] = {D3DVSDT_FLOAT2, D3DVSDT_FLOAT3, D3DVSDT_FLOAT4, D3DVSDT_FLOAT1};
  for (DWORD i = 0; i < texCount; ++i) {
    declaration[n++] = D3DVSD_REG(D3DVSDE_TEXCOORD0 + i, kTexTypes[(fvf >> (16 + 2 * i)) & 3]);
  }
  declaration[n] = D3DVSD_END();
  return D3D_OK;
}
