// D3DX 9 shapes, meshes, FVF sizes and the matrix stack. The shapes come from the Direct3D 8
// D3DX functions through the bridge and land in managed Direct3D 9 buffers of the front end.
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Nerim9Device.h"
#include "NerimBridge.h"
#include "d3dx9.h"

namespace {

// Each vertex is three position floats followed by three normal floats, 12 + 12 = 24 bytes. The
// stride below, the offsets in GetDeclaration and the division by 6 in Shape all rest on this
// layout and must change with it.
constexpr DWORD kShapeFVF = D3DFVF_XYZ | D3DFVF_NORMAL;  // 0x12
constexpr UINT kShapeStride = 24;

// An indexed triangle list in two managed buffers with a single attribute group. It starts with
// one reference and null buffers, so Init has to succeed before the mesh is handed out. The
// destructor is private, which leaves Release as the way to end its life.
class Mesh9 final : public ID3DXMesh {
 public:
  Mesh9(IDirect3DDevice9* dev, DWORD vertexCount, DWORD faceCount)
      : device(dev), vertices(vertexCount), faces(faceCount) {
    device->AddRef();
  }

  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ID3DXMesh || riid == IID_ID3DXBaseMesh) {
      AddRef();
      *out = static_cast<ID3DXMesh*>(this);
      return D3D_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    // The new count is kept in a local because `refs` no longer exists once the object has deleted
    // itself.
    const ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }

  // Group 0 covers the whole mesh, so any other id is refused. The FVF, stream 0 and index buffer
  // set here stay set on the device after the draw.
  HRESULT DrawSubset(DWORD attribId) override {
    if (attribId != 0 || vb == nullptr || ib == nullptr) return D3DERR_INVALIDCALL;
    HRESULT hr = device->SetFVF(kShapeFVF);
    if (SUCCEEDED(hr)) hr = device->SetStreamSource(0, vb, 0, kShapeStride);
    if (SUCCEEDED(hr)) hr = device->SetIndices(ib);
    if (SUCCEEDED(hr)) hr = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, 0, faces);
    return hr;
  }
  DWORD GetNumFaces() override { return faces; }
  DWORD GetNumVertices() override { return vertices; }
  DWORD GetFVF() override { return kShapeFVF; }
  // The kShapeFVF layout in element form: position at offset 0, normal at offset 12, then the end
  // marker, so three entries of the array are written.
  HRESULT GetDeclaration(D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE]) override {
    if (declaration == nullptr) return E_POINTER;
    declaration[0] =
        D3DVERTEXELEMENT9{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0};
    declaration[1] =
        D3DVERTEXELEMENT9{0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0};
    declaration[2] = D3DVERTEXELEMENT9 D3DDECL_END();
    return D3D_OK;
  }
  DWORD GetNumBytesPerVertex() override { return kShapeStride; }
  DWORD GetOptions() override { return D3DXMESH_MANAGED; }
  HRESULT GetDevice(LPDIRECT3DDEVICE9* out) override {
    if (out == nullptr) return E_POINTER;
    // The caller gets a reference of its own and has to release it.
    device->AddRef();
    *out = device;
    return D3D_OK;
  }
  HRESULT CloneMeshFVF(DWORD, DWORD, LPDIRECT3DDEVICE9, LPD3DXMESH* clone) override {
    // Cloning is not offered, but the output is still cleared so that the caller is not left with
    // a stale pointer.
    if (clone != nullptr) *clone = nullptr;
    return E_NOTIMPL;
  }
  HRESULT CloneMesh(DWORD, const D3DVERTEXELEMENT9*, LPDIRECT3DDEVICE9, LPD3DXMESH* clone) override {
    if (clone != nullptr) *clone = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetVertexBuffer(LPDIRECT3DVERTEXBUFFER9* out) override { return Hand(vb, out); }
  HRESULT GetIndexBuffer(LPDIRECT3DINDEXBUFFER9* out) override { return Hand(ib, out); }
  HRESULT LockVertexBuffer(DWORD flags, LPVOID* data) override {
    return vb != nullptr ? vb->Lock(0, 0, data, flags) : D3DERR_INVALIDCALL;
  }
  HRESULT UnlockVertexBuffer() override { return vb != nullptr ? vb->Unlock() : D3DERR_INVALIDCALL; }
  HRESULT LockIndexBuffer(DWORD flags, LPVOID* data) override {
    return ib != nullptr ? ib->Lock(0, 0, data, flags) : D3DERR_INVALIDCALL;
  }
  HRESULT UnlockIndexBuffer() override { return ib != nullptr ? ib->Unlock() : D3DERR_INVALIDCALL; }
  // `count` works both ways: the capacity of `table` comes in and the number of ranges, 1, goes
  // out. A null table asks for that number alone. A table with a capacity of 0 gives
  // D3DERR_MOREDATA, with the count already set to 1.
  HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* count) override {
    if (count == nullptr) return E_POINTER;
    const DWORD room = *count;
    *count = 1;
    if (table == nullptr) return D3D_OK;
    if (room == 0) return D3DERR_MOREDATA;
    *table = D3DXATTRIBUTERANGE{0, 0, faces, 0, vertices};
    return D3D_OK;
  }
  HRESULT ConvertPointRepsToAdjacency(const DWORD*, DWORD*) override { return E_NOTIMPL; }
  HRESULT ConvertAdjacencyToPointReps(const DWORD*, DWORD*) override { return E_NOTIMPL; }
  HRESULT GenerateAdjacency(FLOAT, DWORD*) override { return E_NOTIMPL; }
  HRESULT UpdateSemantics(D3DVERTEXELEMENT9*) override { return E_NOTIMPL; }
  HRESULT LockAttributeBuffer(DWORD, DWORD** data) override {
    if (data != nullptr) *data = nullptr;
    return E_NOTIMPL;
  }
  HRESULT UnlockAttributeBuffer() override { return E_NOTIMPL; }
  HRESULT Optimize(DWORD, const DWORD*, DWORD*, DWORD*, LPD3DXBUFFER* vertexRemap, LPD3DXMESH* opt) override {
    if (vertexRemap != nullptr) *vertexRemap = nullptr;
    if (opt != nullptr) *opt = nullptr;
    return E_NOTIMPL;
  }
  HRESULT OptimizeInplace(DWORD, const DWORD*, DWORD*, DWORD*, LPD3DXBUFFER* vertexRemap) override {
    if (vertexRemap != nullptr) *vertexRemap = nullptr;
    return E_NOTIMPL;
  }
  HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE*, DWORD) override { return E_NOTIMPL; }

  // Creates the managed buffers and copies the geometry in.
  HRESULT Init(const std::vector<float>& vertexData, const std::vector<uint16_t>& indexData) {
    // Both sizes are in bytes: 100 vertices are 600 floats, so 2400 bytes.
    const UINT vbytes = UINT(vertexData.size() * sizeof(float)),
               ibytes = UINT(indexData.size() * sizeof(uint16_t));
    HRESULT hr = device->CreateVertexBuffer(vbytes, 0, kShapeFVF, D3DPOOL_MANAGED, &vb, nullptr);
    if (SUCCEEDED(hr))
      hr = device->CreateIndexBuffer(ibytes, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);
    void* p = nullptr;
    // Each step runs only while `hr` is a success, so the first failure skips the rest and is what
    // the caller sees. Buffers created by then stay in the members for the destructor to release.
    if (SUCCEEDED(hr)) hr = vb->Lock(0, 0, &p, 0);
    if (SUCCEEDED(hr)) {
      std::memcpy(p, vertexData.data(), vbytes);
      hr = vb->Unlock();
    }
    if (SUCCEEDED(hr)) hr = ib->Lock(0, 0, &p, 0);
    if (SUCCEEDED(hr)) {
      std::memcpy(p, indexData.data(), ibytes);
      hr = ib->Unlock();
    }
    return hr;
  }

  std::atomic<ULONG> refs{1};
  IDirect3DDevice9* device;  // one reference held
  // Both buffers are null until Init creates them, and each then holds one reference.
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  DWORD vertices;
  DWORD faces;

 private:
  // Hands out a buffer with a reference added for the caller. `*out` is written before the null
  // check, so a missing buffer gives a null pointer along with the error.
  template <typename T>
  static HRESULT Hand(T* buffer, T** out) {
    if (out == nullptr) return E_POINTER;
    *out = buffer;
    if (buffer == nullptr) return D3DERR_INVALIDCALL;
    buffer->AddRef();
    return D3D_OK;
  }

  // Either buffer can be null when Init failed part way. The device reference goes last, after the
  // buffers that were created on it.
  ~Mesh9() override {
    if (vb) vb->Release();
    if (ib) ib->Release();
    device->Release();
  }
};

bool Finite(float v) {
  return std::isfinite(v);
}

// Common path of the sphere and cylinder entries: check the arguments, have the geometry built
// into two vectors, then copy it into a new mesh. `*outMesh` stays null unless every step
// succeeds.
HRESULT Shape(IDirect3DDevice9* device, bool sphere, float radius1, float radius2, float length, UINT slices,
              UINT stacks, LPD3DXMESH* outMesh, LPD3DXBUFFER* outAdjacency) {
  if (outAdjacency != nullptr) *outAdjacency = nullptr;
  if (outMesh == nullptr) return E_POINTER;
  *outMesh = nullptr;
  // The negated comparisons also refuse NaN. `radius2` may be 0 but `radius1` may not. Slices and
  // stacks are capped before they are multiplied, so the product cannot overflow. Its bound
  // matches the range of the 16-bit indices: 256 slices with 252 stacks give 257 * 255 = 65535 and
  // pass, while 253 stacks give 65792 and are refused.
  if (device == nullptr || !Finite(radius1) || !Finite(radius2) || slices > 256 || slices < 2 ||
      stacks > 256 || stacks < 2 || !(length > 0) || radius2 < 0 || !(radius1 > 0) || !Finite(length) ||
      (slices + 1) * (stacks + 3) >= 65536) {
    return D3DERR_INVALIDCALL;
  }
  // Tested after the arguments, so bad arguments report D3DERR_INVALIDCALL even when adjacency is
  // asked for, and no geometry is built for a request that cannot be met.
  if (outAdjacency != nullptr) return E_NOTIMPL;
  std::vector<float> vertices;
  std::vector<uint16_t> indices;
  HRESULT hr =
      NerimShapeGeometry9(device, sphere, radius1, radius2, length, slices, stacks, vertices, indices);
  if (FAILED(hr)) return hr;
  // Six floats make a vertex and three indices a triangle. The mesh's first reference passes to
  // the caller on success.
  Mesh9* mesh = new Mesh9(device, DWORD(vertices.size() / 6), DWORD(indices.size() / 3));
  hr = mesh->Init(vertices, indices);
  if (FAILED(hr)) {
    // This drops the only reference, which deletes the mesh with whatever buffers Init had
    // created.
    mesh->Release();
    return hr;
  }
  *outMesh = mesh;
  return D3D_OK;
}

// A stack of matrices whose operations change only the top one. It starts with a single identity,
// and Pop keeps the last element, so `stack.back()` is valid in every method.
class MatrixStack9 final : public ID3DXMatrixStack {
 public:
  MatrixStack9() : stack(1) { D3DXMatrixIdentity(&stack.back()); }

  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ID3DXMatrixStack) {
      AddRef();
      *out = static_cast<ID3DXMatrixStack*>(this);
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

  HRESULT Pop() override {
    if (stack.size() <= 1) return D3DERR_INVALIDCALL;
    stack.pop_back();
    return D3D_OK;
  }
  // Doubles the top, so later changes touch the copy and a matching Pop brings the old matrix
  // back.
  HRESULT Push() override {
    const D3DXMATRIX top = stack.back();
    stack.push_back(top);
    return D3D_OK;
  }
  HRESULT LoadIdentity() override {
    D3DXMatrixIdentity(&stack.back());
    return D3D_OK;
  }
  HRESULT LoadMatrix(const D3DXMATRIX* m) override {
    if (m == nullptr) return D3DERR_INVALIDCALL;
    stack.back() = *m;
    return D3D_OK;
  }
  HRESULT MultMatrix(const D3DXMATRIX* m) override { return m ? After(*m) : D3DERR_INVALIDCALL; }
  HRESULT MultMatrixLocal(const D3DXMATRIX* m) override { return m ? Before(*m) : D3DERR_INVALIDCALL; }
  // Vectors are rows, so After makes the new rotation act on the result of the current matrix,
  // while the Local variant uses Before and acts ahead of it. The helper returns the address of
  // `m`, which is why its result can be dereferenced directly.
  HRESULT RotateAxis(const D3DXVECTOR3* v, FLOAT angle) override {
    if (v == nullptr) return D3DERR_INVALIDCALL;
    D3DXMATRIX m;
    return After(*D3DXMatrixRotationAxis(&m, v, angle));
  }
  HRESULT RotateAxisLocal(const D3DXVECTOR3* v, FLOAT angle) override {
    if (v == nullptr) return D3DERR_INVALIDCALL;
    D3DXMATRIX m;
    return Before(*D3DXMatrixRotationAxis(&m, v, angle));
  }
  HRESULT RotateYawPitchRoll(FLOAT yaw, FLOAT pitch, FLOAT roll) override {
    D3DXMATRIX m;
    return After(*D3DXMatrixRotationYawPitchRoll(&m, yaw, pitch, roll));
  }
  HRESULT RotateYawPitchRollLocal(FLOAT yaw, FLOAT pitch, FLOAT roll) override {
    D3DXMATRIX m;
    return Before(*D3DXMatrixRotationYawPitchRoll(&m, yaw, pitch, roll));
  }
  HRESULT Scale(FLOAT x, FLOAT y, FLOAT z) override {
    D3DXMATRIX m;
    return After(*D3DXMatrixScaling(&m, x, y, z));
  }
  HRESULT ScaleLocal(FLOAT x, FLOAT y, FLOAT z) override {
    D3DXMATRIX m;
    return Before(*D3DXMatrixScaling(&m, x, y, z));
  }
  // With a scale of 2 on top, Translate(1, 0, 0) sends x = 1 to 1 * 2 + 1 = 3, while
  // TranslateLocal(1, 0, 0) sends it to (1 + 1) * 2 = 4.
  HRESULT Translate(FLOAT x, FLOAT y, FLOAT z) override {
    D3DXMATRIX m;
    return After(*D3DXMatrixTranslation(&m, x, y, z));
  }
  HRESULT TranslateLocal(FLOAT x, FLOAT y, FLOAT z) override {
    D3DXMATRIX m;
    return Before(*D3DXMatrixTranslation(&m, x, y, z));
  }
  // The pointer leads into the vector's storage, so a Push that reallocates, or a Pop of this
  // element, makes it invalid. Fetch it again after either.
  D3DXMATRIX* GetTop() override { return &stack.back(); }

 private:
  ~MatrixStack9() override = default;
  // T = T x m, and T = m x T.
  HRESULT After(const D3DXMATRIX& m) {
    // The output is also an input here, which works because D3DXMatrixMultiply builds the product
    // in a temporary before storing it.
    D3DXMatrixMultiply(&stack.back(), &stack.back(), &m);
    return D3D_OK;
  }
  HRESULT Before(const D3DXMATRIX& m) {
    D3DXMatrixMultiply(&stack.back(), &m, &stack.back());
    return D3D_OK;
  }

  std::atomic<ULONG> refs{1};
  std::vector<D3DXMATRIX> stack;  // the last element is the top; never empty
};

}  // namespace

// Adds up the position, the optional fields and the texture coordinate sets. For example, 0x112 is
// 12 for XYZ, 12 for the normal and 8 for one set of two floats, 32 bytes in all.
UINT WINAPI Nerim9_D3DXGetFVFVertexSize(DWORD fvf) {
  UINT size = 0;
  // The mask keeps the position bits together with the 0x4000 bit that tells XYZW from XYZ. From
  // 0x0006 to 0x000E each step adds one 4-byte blend value.
  switch (fvf & 0x400E) {
    case 0x0002:
      size = 12;
      break;      // XYZ
    case 0x0004:  // XYZRHW
    case 0x0006:  // XYZB1
    case 0x4002:
      size = 16;
      break;  // XYZW
    case 0x0008:
      size = 20;
      break;
    case 0x000A:
      size = 24;
      break;
    case 0x000C:
      size = 28;
      break;
    case 0x000E:
      size = 32;
      break;
    // A format without a position still counts its other fields, so diffuse alone gives 4.
    default:
      size = 0;
      break;
  }
  if (fvf & D3DFVF_NORMAL) size += 12;
  if (fvf & D3DFVF_PSIZE) size += 4;
  if (fvf & D3DFVF_DIFFUSE) size += 4;
  if (fvf & D3DFVF_SPECULAR) size += 4;
  const DWORD sets = (fvf >> 8) & 15;
  // The format codes take two bits per set from bit 16 up, so eight sets fill the DWORD. A ninth
  // would shift by 32, which is undefined.
  if (sets > 8) return 0;
  // Indexed by the two-bit format code, in which 0 means two floats and 3 means one.
  static const UINT kFloats[4] = {2, 3, 4, 1};
  for (DWORD i = 0; i < sets; ++i) size += 4 * kFloats[(fvf >> (16 + 2 * i)) & 3];
  return size;
}

HRESULT NerimShapeGeometry9(LPDIRECT3DDEVICE9 device, bool sphere, float radius1, float radius2, float length,
                            UINT slices, UINT stacks, std::vector<float>& vertices,
                            std::vector<uint16_t>& indices) {
  // Cleared first, so a device without a context leaves both vectors empty rather than holding old
  // geometry.
  vertices.clear();
  indices.clear();
  nerim::bridge::Context* context = device ? nerim::d3d9::DeviceContext(device) : nullptr;
  if (context == nullptr) return D3DERR_INVALIDCALL;
  return nerim::bridge::ShapeGeometry(context, sphere, radius1, radius2, length, slices, stacks, vertices,
                                      indices);
}

HRESULT WINAPI Nerim9_D3DXCreateSphere(LPDIRECT3DDEVICE9 device, FLOAT radius, UINT slices, UINT stacks,
                                       LPD3DXMESH* mesh, LPD3DXBUFFER* adjacency) {
  // A sphere has no length; 1.0f is there to pass the length check in Shape.
  return Shape(device, true, radius, radius, 1.0f, slices, stacks, mesh, adjacency);
}

HRESULT WINAPI Nerim9_D3DXCreateCylinder(LPDIRECT3DDEVICE9 device, FLOAT radius1, FLOAT radius2, FLOAT length,
                                         UINT slices, UINT stacks, LPD3DXMESH* mesh,
                                         LPD3DXBUFFER* adjacency) {
  return Shape(device, false, radius1, radius2, length, slices, stacks, mesh, adjacency);
}

// Only a `flags` value of 0 is accepted. The new stack carries one reference, which belongs to the
// caller.
HRESULT WINAPI Nerim9_D3DXCreateMatrixStack(DWORD flags, LPD3DXMATRIXSTACK* stack) {
  if (stack == nullptr) return E_POINTER;
  *stack = nullptr;
  if (flags != 0) return D3DERR_INVALIDCALL;
  *stack = new MatrixStack9();
  return D3D_OK;
}
