// D3DX over the emulated Direct3D 8 device: texture loading from memory, sphere and cylinder
// meshes, FVF declarators. The bridge calls these; the engine uses the Direct3D 9 forms in
// <d3dx9.h>. The D3DX 8 interfaces live in namespace d3dx8 so that their names never meet the
// D3DX 9 interfaces of the same published name in one program.
#pragma once

#include "d3d8.h"
#include "d3dxcommon.h"

namespace d3dx8 {

// Length of the token array GetDeclaration and D3DXDeclaratorFromFVF fill (at most 15 are used).
constexpr int MAX_FVF_DECL_SIZE = 20;

struct ID3DXBuffer;
struct ID3DXMesh;

struct ID3DXBuffer : public IUnknown {
  STDMETHOD_(LPVOID, GetBufferPointer)() PURE;
  STDMETHOD_(DWORD, GetBufferSize)() PURE;
};

struct ID3DXBaseMesh : public IUnknown {
  STDMETHOD(DrawSubset)(DWORD attribId) PURE;
  STDMETHOD_(DWORD, GetNumFaces)() PURE;
  STDMETHOD_(DWORD, GetNumVertices)() PURE;
  STDMETHOD_(DWORD, GetFVF)() PURE;
  STDMETHOD(GetDeclaration)(DWORD declaration[MAX_FVF_DECL_SIZE]) PURE;
  STDMETHOD_(DWORD, GetOptions)() PURE;
  STDMETHOD(GetDevice)(IDirect3DDevice8** device) PURE;
  STDMETHOD(CloneMeshFVF)(DWORD options, DWORD fvf, IDirect3DDevice8* device, ID3DXMesh** cloneMesh) PURE;
  STDMETHOD(CloneMesh)
  (DWORD options, const DWORD* declaration, IDirect3DDevice8* device, ID3DXMesh** cloneMesh) PURE;
  STDMETHOD(GetVertexBuffer)(IDirect3DVertexBuffer8** vb) PURE;
  STDMETHOD(GetIndexBuffer)(IDirect3DIndexBuffer8** ib) PURE;
  STDMETHOD(LockVertexBuffer)(DWORD flags, BYTE** data) PURE;
  STDMETHOD(UnlockVertexBuffer)() PURE;
  STDMETHOD(LockIndexBuffer)(DWORD flags, BYTE** data) PURE;
  STDMETHOD(UnlockIndexBuffer)() PURE;
  STDMETHOD(GetAttributeTable)(D3DXATTRIBUTERANGE* attribTable, DWORD* attribTableSize) PURE;
  STDMETHOD(ConvertPointRepsToAdjacency)(const DWORD* pointReps, DWORD* adjacency) PURE;
  STDMETHOD(ConvertAdjacencyToPointReps)(const DWORD* adjacency, DWORD* pointReps) PURE;
  STDMETHOD(GenerateAdjacency)(FLOAT epsilon, DWORD* adjacency) PURE;
};

struct ID3DXMesh : public ID3DXBaseMesh {
  STDMETHOD(LockAttributeBuffer)(DWORD flags, DWORD** data) PURE;
  STDMETHOD(UnlockAttributeBuffer)() PURE;
  STDMETHOD(Optimize)
  (DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap, ID3DXBuffer** vertexRemap,
   ID3DXMesh** optMesh) PURE;
  STDMETHOD(OptimizeInplace)
  (DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
   ID3DXBuffer** vertexRemap) PURE;
};

}  // namespace d3dx8

// An image file in memory (DDS, PNG, JPEG, TGA, BMP, ...) into a texture of the device.
HRESULT WINAPI D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* device, const void* srcData,
                                                   UINT srcDataSize, UINT width, UINT height, UINT mipLevels,
                                                   DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                                   DWORD mipFilter, D3DCOLOR colorKey,
                                                   D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette,
                                                   IDirect3DTexture8** texture);

// Position-and-normal shapes (FVF D3DFVF_XYZ | D3DFVF_NORMAL), 16-bit indices, managed buffers.
HRESULT WINAPI D3DXCreateSphere(IDirect3DDevice8* device, FLOAT radius, UINT slices, UINT stacks,
                                d3dx8::ID3DXMesh** mesh, d3dx8::ID3DXBuffer** adjacency);
HRESULT WINAPI D3DXCreateCylinder(IDirect3DDevice8* device, FLOAT radius1, FLOAT radius2, FLOAT length,
                                  UINT slices, UINT stacks, d3dx8::ID3DXMesh** mesh,
                                  d3dx8::ID3DXBuffer** adjacency);

// Direct3D 8 vertex shader declaration tokens for an FVF code.
HRESULT WINAPI D3DXDeclaratorFromFVF(DWORD fvf, DWORD declaration[d3dx8::MAX_FVF_DECL_SIZE]);
