// Vertex declarations compiled to Direct3D 8 tokens and the Direct3D 9 operations built from
// Direct3D 8 calls.
#include "ZibarAdapter.h"

#include <utility>

namespace nerim::d3d9 {

namespace {

// Compiles Direct3D 9 vertex element lists into Direct3D 8 shader tokens and carries out the
// binding, sampler and indexed-draw calls that need translating. A list passes through
// CompileDeclaration, becomes a device shader in CreateVertexDeclaration and is made current by
// SetVertexDeclaration; SetFVF is the alternative and replaces it. An indexed draw needs a vertex
// format and an index buffer set first, and a successful ResetEx clears both.
constexpr uint32_t kTokenStream = 0x20000000u;
constexpr uint32_t kTokenReg = 0x40000000u;
constexpr uint32_t kTokenSkip = 0x50000000u;
constexpr uint32_t kTokenEnd = 0xFFFFFFFFu;
constexpr uint8_t kDeclTypeUnused = 17;
constexpr uint16_t kEndStream = 0xFF;

// Bytes per element type 0 to 7. All are multiples of 4, so the gaps between elements stay whole
// 32-bit words.
constexpr uint32_t kTypeSize[8] = {4, 8, 12, 16, 4, 4, 4, 8};

// Indexed by sampler type minus 1: type 1 gives 13, type 3 gives 25. No entry is 0, so 0 can mean
// no match.
constexpr uint32_t kSamplerToStage[10] = {13, 14, 25, 15, 16, 17, 18, 19, 20, 21};

// The Direct3D 8 vertex register of a usage, or -1.
int RegisterOf(uint8_t usage, uint8_t usageIndex) {
  switch (usage) {
    case 0:  // POSITION
      return usageIndex == 0 ? 0 : -1;
    case 3:  // NORMAL
      return usageIndex == 0 ? 3 : -1;
    case 10:  // COLOR
      return usageIndex <= 1 ? 5 + usageIndex : -1;
    case 5:  // TEXCOORD
      return usageIndex <= 7 ? 7 + usageIndex : -1;
    default:
      return -1;
  }
}

}  // namespace

uint32_t SamplerToStageType(uint32_t samplerType) {
  if (samplerType < 1 || samplerType > 10) return 0;
  return kSamplerToStage[samplerType - 1];
}

int CompileDeclaration(const VertexElement* elements, uint32_t count, LegacyDeclaration& out) {
  out = LegacyDeclaration();
  if (!elements || count < 2 || count > 65) return kDeclInvalid;

  uint32_t registersUsed = 0;
  int currentStream = -1;
  bool positionSeen = false;
  LegacyDeclaration work;

  for (uint32_t i = 0; i < count; ++i) {
    const VertexElement& e = elements[i];
    if (e.Stream == kEndStream) {
      if (i != count - 1 || e.Offset != 0 || e.Type != kDeclTypeUnused || e.Method != 0 || e.Usage != 0 ||
          e.UsageIndex != 0 || !positionSeen) {
        return kDeclInvalid;
      }
      work.tokens.push_back(kTokenEnd);
      if (work.tokens.size() > 256) return kDeclInvalid;
      out = std::move(work);
      return kDeclOk;
    }
    if (e.Stream > 15) return kDeclInvalid;
    if (e.Offset % 4 != 0) return kDeclInvalid;
    if (e.Method != 0) return kDeclBadMethod;
    if (e.Type > 7) return kDeclBadType;
    const int reg = RegisterOf(e.Usage, e.UsageIndex);
    if (reg < 0) return kDeclBadUsage;
    if (reg == 0) positionSeen = true;
    if (registersUsed & (1u << reg)) return kDeclInvalid;
    // Offsets within a stream must rise without overlap; this also keeps the gap subtraction below
    // from wrapping.
    if (work.streamEnds[e.Stream] > e.Offset) return kDeclInvalid;
    if (static_cast<int>(e.Stream) != currentStream) {
      // A stream's elements must be contiguous: returning to a stream after another one is
      // refused.
      if (work.streamMask & (1u << e.Stream)) return kDeclInvalid;
      work.tokens.push_back(kTokenStream | e.Stream);
      work.streamMask = static_cast<uint16_t>(work.streamMask | (1u << e.Stream));
      currentStream = e.Stream;
    }
    uint32_t gap = (e.Offset - work.streamEnds[e.Stream]) / 4;
    // One skip token covers at most 15 words. An element at offset 80 after one ending at 12
    // leaves 68 / 4 = 17 words, so tokens for 15 and 2 are written. The size test stops a huge
    // offset from growing the list further.
    while (gap > 0) {
      const uint32_t skip = gap > 15 ? 15 : gap;
      work.tokens.push_back(kTokenSkip | (skip << 16));
      gap -= skip;
      if (work.tokens.size() >= 255) return kDeclInvalid;
    }
    // A type 2 element for register 0 becomes 0x40020000 and, at offset 0, moves the stream end to
    // 12.
    work.tokens.push_back(kTokenReg | (uint32_t{e.Type} << 16) | static_cast<uint32_t>(reg));
    registersUsed |= 1u << reg;
    work.streamEnds[e.Stream] = e.Offset + kTypeSize[e.Type];
  }
  // The list ran out without an end marker.
  return kDeclInvalid;
}

Declaration::~Declaration() {
  // The shader is deleted while this reference still keeps the device alive.
  if (device) {
    device->DeleteVertexShader(handle);
    device->Release();
  }
}

ZibarAdapter::ZibarAdapter(IDirect3DDevice8* device) : device(device) {
  if (device) device->AddRef();
}

ZibarAdapter::~ZibarAdapter() {
  declaration.reset();
  if (indices) indices->Release();
  if (device) device->Release();
}

HRESULT ZibarAdapter::CreateVertexDeclaration(const VertexElement* elements, uint32_t count,
                                              std::shared_ptr<Declaration>& out) {
  out.reset();
  if (!device) return D3DERR_INVALIDCALL;
  LegacyDeclaration legacy;
  switch (CompileDeclaration(elements, count, legacy)) {
    case kDeclOk:
      break;
    case kDeclInvalid:
      return D3DERR_INVALIDCALL;
    // The remaining results mean an unsupported type, usage or method, as opposed to a malformed
    // list.
    default:
      return D3DERR_NOTAVAILABLE;
  }
  DWORD handle = 0;
  const HRESULT hr = device->CreateVertexShader(reinterpret_cast<const DWORD*>(legacy.tokens.data()), nullptr,
                                                &handle, 0);
  if (FAILED(hr)) return hr;
  auto created = std::make_shared<Declaration>();
  device->AddRef();
  created->device = device;
  created->handle = handle;
  created->legacy = std::move(legacy);
  out = std::move(created);
  return D3D_OK;
}

HRESULT ZibarAdapter::SetVertexDeclaration(const std::shared_ptr<Declaration>& newDeclaration) {
  if (!device) return D3DERR_INVALIDCALL;
  // A shader handle has meaning only on the device that made it.
  if (newDeclaration && newDeclaration->device != device) return D3DERR_INVALIDCALL;
  const HRESULT hr = device->SetVertexShader(newDeclaration ? newDeclaration->handle : 0);
  if (FAILED(hr)) return hr;
  // Replaced only after the device has switched, so the old shader is not deleted while still
  // current. A null declaration leaves no format set, which blocks indexed draws.
  declaration = newDeclaration;
  formatSet = newDeclaration != nullptr;
  return D3D_OK;
}

HRESULT ZibarAdapter::SetFVF(uint32_t fvf) {
  // Positions by the Direct3D 9 mask (0x400E): XYZW must not pass for XYZ, which would read every
  // later element four bytes early; the fixed-function programs have no use for its w.
  constexpr uint32_t kPositionMask = 0x400Eu, kXyzw = 0x4002u;
  if (fvf == 0 || (fvf & 1u) || !device) return D3DERR_INVALIDCALL;
  const uint32_t position = fvf & kPositionMask;
  if (position == kXyzw) return D3DERR_INVALIDCALL;
  if (position != D3DFVF_XYZ && position != D3DFVF_XYZRHW) return D3DERR_NOTAVAILABLE;
  const HRESULT hr = device->SetVertexShader(fvf);
  if (FAILED(hr)) return hr;
  // Direct3D 8 has one slot for FVF codes and shader handles, so the FVF has displaced the
  // declaration.
  declaration.reset();
  formatSet = true;
  return D3D_OK;
}

HRESULT ZibarAdapter::SetStreamSource(uint32_t stream, IDirect3DVertexBuffer8* buffer, uint32_t offset,
                                      uint32_t stride) {
  if (stream > 15 || !device || (buffer && stride == 0)) return D3DERR_INVALIDCALL;
  // Direct3D 8's SetStreamSource has no offset parameter.
  if (offset != 0) return D3DERR_NOTAVAILABLE;
  return device->SetStreamSource(stream, buffer, stride);
}

HRESULT ZibarAdapter::SetIndices(IDirect3DIndexBuffer8* buffer) {
  if (!device) return D3DERR_INVALIDCALL;
  const HRESULT hr = device->SetIndices(buffer, 0);
  if (FAILED(hr)) return hr;
  // Taken before the old reference is dropped, so setting the same buffer again cannot bring its
  // count to zero.
  if (buffer) buffer->AddRef();
  if (indices) indices->Release();
  indices = buffer;
  return D3D_OK;
}

HRESULT ZibarAdapter::DrawIndexedPrimitive(uint32_t primitiveType, int32_t baseVertexIndex, uint32_t minIndex,
                                           uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) {
  if (!device || !indices || primitiveCount == 0 || vertexCount == 0 || !formatSet) return D3DERR_INVALIDCALL;
  if (baseVertexIndex < 0) return D3DERR_NOTAVAILABLE;
  // Direct3D 8 takes the base vertex here and not in the draw: with base 100, index 5 reads vertex
  // 105. The base is unsigned, hence the refusal of negative values above.
  const HRESULT hr = device->SetIndices(indices, static_cast<UINT>(baseVertexIndex));
  if (FAILED(hr)) return hr;
  return device->DrawIndexedPrimitive(static_cast<D3DPRIMITIVETYPE>(primitiveType), minIndex, vertexCount,
                                      startIndex, primitiveCount);
}

HRESULT ZibarAdapter::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
  if (sampler > 7 || !device) return D3DERR_INVALIDCALL;
  const uint32_t stageType = SamplerToStageType(type);
  if (stageType == 0) return D3DERR_NOTAVAILABLE;
  return device->SetTextureStageState(sampler, static_cast<D3DTEXTURESTAGESTATETYPE>(stageType), value);
}

HRESULT ZibarAdapter::ResetEx(D3DPRESENT_PARAMETERS* presentation) {
  if (!presentation || !device || presentation->BackBufferWidth == 0 || presentation->BackBufferHeight == 0) {
    return D3DERR_INVALIDCALL;
  }
  const HRESULT hr = device->Reset(presentation);
  if (FAILED(hr)) return hr;
  // Bindings are forgotten only once the device has reset; a failed reset leaves them as they
  // were. After success the caller must set format and indices again before an indexed draw.
  declaration.reset();
  formatSet = false;
  if (indices) {
    indices->Release();
    indices = nullptr;
  }
  return D3D_OK;
}

}  // namespace nerim::d3d9
