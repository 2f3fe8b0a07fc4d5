// Vertex declarations and the few Direct3D 9 operations that have no one-to-one Direct3D 8 call:
// declarations become Direct3D 8 vertex shaders made from D3DVSD tokens, the base vertex index of
// an indexed draw travels in SetIndices, sampler states land on texture-stage states.
// Used only on the thread of its bridge context; no locking.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "NerimBridge.h"
#include "d3d8.h"

namespace nerim::d3d9 {

// CompileDeclaration results.
enum : int {
  kDeclOk = 0,
  kDeclInvalid = 1,
  kDeclBadType = 2,
  kDeclBadUsage = 3,
  kDeclBadMethod = 4,
};

struct LegacyDeclaration {
  std::vector<uint32_t> tokens;  // ends with the end token
  uint32_t streamEnds[16] = {};  // per stream: byte offset just past its last element
  uint16_t streamMask = 0;       // bit n: stream n occurs
};

// count includes the end marker. out is emptied first and filled only on success.
int CompileDeclaration(const VertexElement* elements, uint32_t count, LegacyDeclaration& out);

// A created declaration; its last owner deletes the Direct3D 8 vertex shader.
struct Declaration {
  IDirect3DDevice8* device = nullptr;  // owned reference
  uint32_t handle = 0;
  LegacyDeclaration legacy;

  Declaration() = default;
  Declaration(const Declaration&) = delete;
  Declaration& operator=(const Declaration&) = delete;
  ~Declaration();
};

class ZibarAdapter {
 public:
  explicit ZibarAdapter(IDirect3DDevice8* device);
  ~ZibarAdapter();
  ZibarAdapter(const ZibarAdapter&) = delete;
  ZibarAdapter& operator=(const ZibarAdapter&) = delete;

  HRESULT CreateVertexDeclaration(const VertexElement* elements, uint32_t count,
                                  std::shared_ptr<Declaration>& out);
  HRESULT SetVertexDeclaration(const std::shared_ptr<Declaration>& declaration);
  HRESULT SetFVF(uint32_t fvf);
  HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer8* buffer, uint32_t offset, uint32_t stride);
  HRESULT SetIndices(IDirect3DIndexBuffer8* buffer);
  HRESULT DrawIndexedPrimitive(uint32_t primitiveType, int32_t baseVertexIndex, uint32_t minIndex,
                               uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount);
  HRESULT SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);
  HRESULT ResetEx(D3DPRESENT_PARAMETERS* presentation);

 private:
  IDirect3DDevice8* device = nullptr;  // owned reference
  IDirect3DIndexBuffer8* indices = nullptr;  // owned reference
  std::shared_ptr<Declaration> declaration;
  bool formatSet = false;
};

// Sampler type (1..10) to Direct3D 8 texture-stage type; 0 outside that range.
uint32_t SamplerToStageType(uint32_t samplerType);

}  // namespace nerim::d3d9
