// The bridge's D3DX support: texture loading and shape geometry through the D3DX functions of the
// Direct3D 8 device, for the Direct3D 9 D3DX entries.
#include <cstring>

#include "NerimBridge.h"
#include "NerimBridgeInternal.h"
#include "d3dx8.h"

namespace nerim::bridge {

// Loads an in-memory image as a bridge texture, and turns a sphere or cylinder into plain vertex
// and index arrays, both through D3DX on the context's device. A loaded texture is handed to Wrap,
// which takes over its reference; a shape is built as a temporary mesh, copied out and released.
// The two image records must match in size because LoadTexture copies one over the other.
static_assert(sizeof(ImageInfo) == sizeof(D3DXIMAGE_INFO));

HRESULT LoadTexture(Context* context, const void* data, int32_t size, uint32_t width, uint32_t height,
                    uint32_t mipLevels, uint32_t usage, uint32_t format, uint32_t pool, uint32_t filter,
                    uint32_t mipFilter, uint32_t colourKey, ImageInfo* info, Resource** out) {
  // Zeroed before the argument checks, so a failed call leaves zeros here instead of old data.
  if (info) std::memset(info, 0, sizeof(*info));
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!context || !data || size < 1) return D3DERR_INVALIDCALL;
  D3DXIMAGE_INFO image;
  std::memset(&image, 0, sizeof(image));
  IDirect3DTexture8* texture = nullptr;
  const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
      context->device, data, static_cast<UINT>(size), width, height, mipLevels, usage, static_cast<D3DFORMAT>(format),
      static_cast<D3DPOOL>(pool), filter, mipFilter, colourKey, &image, nullptr, &texture);
  if (FAILED(hr)) return hr;
  if (info) std::memcpy(info, &image, sizeof(*info));
  *out = Wrap(context, Kind::Texture, texture);
  return hr;
}

namespace {

// The byte size of a mesh buffer, so a count that does not fit it is never read past the end.
template <typename Buffer, typename DescT>
uint32_t BufferBytes(Buffer* buffer) {
  // A missing buffer counts as 0 bytes, which fails the caller's size test whenever the mesh
  // reports vertices or faces.
  if (!buffer) return 0;
  DescT desc{};
  const HRESULT hr = buffer->GetDesc(&desc);
  // Gives up the reference that the mesh's getter handed out; the mesh keeps its own, so the later
  // locks still work.
  buffer->Release();
  return SUCCEEDED(hr) ? desc.Size : 0;
}

}  // namespace

HRESULT ShapeGeometry(Context* context, bool sphere, float a, float b, float c, uint32_t slices, uint32_t stacks,
                      std::vector<float>& vertices, std::vector<uint16_t>& indices) {
  vertices.clear();
  indices.clear();
  if (!context) return D3DERR_INVALIDCALL;
  d3dx8::ID3DXMesh* mesh = nullptr;
  HRESULT hr = sphere ? D3DXCreateSphere(context->device, a, slices, stacks, &mesh, nullptr)
                      : D3DXCreateCylinder(context->device, a, b, c, slices, stacks, &mesh, nullptr);
  if (FAILED(hr)) return hr;
  if (!mesh) return D3DERR_INVALIDCALL;

  const uint32_t vertexCount = mesh->GetNumVertices();
  const uint32_t faceCount = mesh->GetNumFaces();
  IDirect3DVertexBuffer8* vb = nullptr;
  IDirect3DIndexBuffer8* ib = nullptr;
  if (FAILED(mesh->GetVertexBuffer(&vb))) vb = nullptr;
  if (FAILED(mesh->GetIndexBuffer(&ib))) ib = nullptr;
  // Computed in 64 bits so that a large count cannot wrap. 100 vertices need 100 * 6 * 4 = 2400
  // bytes; 200 faces need 200 * 3 * 2 = 1200.
  const uint64_t vertexBytes = uint64_t{vertexCount} * 6 * sizeof(float);
  const uint64_t indexBytes = uint64_t{faceCount} * 3 * sizeof(uint16_t);
  if (BufferBytes<IDirect3DVertexBuffer8, D3DVERTEXBUFFER_DESC>(vb) < vertexBytes ||
      BufferBytes<IDirect3DIndexBuffer8, D3DINDEXBUFFER_DESC>(ib) < indexBytes) {
    hr = D3DERR_INVALIDCALL;
  }

  BYTE* bytes = nullptr;
  // Each step runs only while hr is a success, so a failure falls through to the one mesh Release.
  if (SUCCEEDED(hr)) hr = mesh->LockVertexBuffer(D3DLOCK_READONLY, &bytes);
  if (SUCCEEDED(hr)) {
    const auto* floats = reinterpret_cast<const float*>(bytes);
    vertices.assign(floats, floats + size_t{vertexCount} * 6);
    hr = mesh->UnlockVertexBuffer();
  }
  if (SUCCEEDED(hr)) hr = mesh->LockIndexBuffer(D3DLOCK_READONLY, &bytes);
  if (SUCCEEDED(hr)) {
    const auto* shorts = reinterpret_cast<const uint16_t*>(bytes);
    indices.assign(shorts, shorts + size_t{faceCount} * 3);
    hr = mesh->UnlockIndexBuffer();
  }
  mesh->Release();
  // The vertices may already be copied when the index half fails; the caller gets both arrays or
  // neither.
  if (FAILED(hr)) {
    vertices.clear();
    indices.clear();
  }
  return hr;
}

}  // namespace nerim::bridge
