// D3DX 9 meshes, shapes, FVF sizes and the matrix stack of the emulation. Shapes are built by the
// Direct3D 8 D3DX functions, read back through the bridge and put into Direct3D 9 buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "d3d9.h"
#include "d3dx9math.h"
#include "d3dxcommon.h"

#ifndef MAX_FVF_DECL_SIZE
// MAXD3DDECLLENGTH leaves out the end marker that closes a vertex declaration, so one more element
// makes room for it. A definition made before this header is included wins.
#define MAX_FVF_DECL_SIZE (MAXD3DDECLLENGTH + 1)
#endif

// Declares the COM-style interfaces through which callers use D3DX buffers, meshes and matrix
// stacks, together with the functions that create them. Objects come back through out parameters
// as interface pointers and, being derived from IUnknown, live by reference count. The creation
// functions carry a Nerim9_ prefix, and inline functions under the published names pass their
// arguments on to them unchanged. NerimShapeGeometry9 hands out a shape's raw vertices and indices
// in vectors rather than in a mesh object.
struct ID3DXBuffer;
struct ID3DXBaseMesh;
struct ID3DXMesh;
struct ID3DXMatrixStack;
typedef ID3DXBuffer* LPD3DXBUFFER;
typedef ID3DXBaseMesh* LPD3DXBASEMESH;
// The clone methods of the base mesh return this derived type, so the name has to exist before
// either interface is defined.
typedef ID3DXMesh* LPD3DXMESH;
typedef ID3DXMatrixStack* LPD3DXMATRIXSTACK;

// These bytes are the interface's identity in QueryInterface. Code built with other values would
// no longer recognise the interface.
ZIBAR_DEFINE_GUID(IID_ID3DXBuffer, 0x8ba5fb08, 0x5195, 0x40e2, 0xac, 0x58, 0x0d, 0x98, 0x9c, 0x3a, 0x01,
                  0x02);
ZIBAR_DEFINE_GUID(IID_ID3DXBaseMesh, 0x7ed943dd, 0x52e8, 0x40b5, 0xa8, 0xd8, 0x76, 0x68, 0x5c, 0x40, 0x63,
                  0x30);
ZIBAR_DEFINE_GUID(IID_ID3DXMesh, 0x4020e5c2, 0x1403, 0x4929, 0x88, 0x3f, 0xe2, 0xe8, 0x49, 0xfa, 0xc1, 0x95);
ZIBAR_DEFINE_GUID(IID_ID3DXMatrixStack, 0xc7885ba7, 0xf990, 0x4fe7, 0x92, 0x2d, 0x85, 0x15, 0xe4, 0x77, 0xdd,
                  0x85);

// The order of the methods fixes their places in the virtual table, after the three of IUnknown.
// Callers and implementation must be built with the same order, here and in the interfaces below.
struct ID3DXBuffer : public IUnknown {
  STDMETHOD_(LPVOID, GetBufferPointer)() PURE;
  STDMETHOD_(DWORD, GetBufferSize)() PURE;
};

struct ID3DXBaseMesh : public IUnknown {
  STDMETHOD(DrawSubset)(DWORD attribId) PURE;
  STDMETHOD_(DWORD, GetNumFaces)() PURE;
  STDMETHOD_(DWORD, GetNumVertices)() PURE;
  STDMETHOD_(DWORD, GetFVF)() PURE;
  // The array bound is not enforced, as the parameter is a plain pointer to the compiler. The
  // caller has to provide room for MAX_FVF_DECL_SIZE elements itself.
  STDMETHOD(GetDeclaration)(D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE]) PURE;
  STDMETHOD_(DWORD, GetNumBytesPerVertex)() PURE;
  STDMETHOD_(DWORD, GetOptions)() PURE;
  STDMETHOD(GetDevice)(LPDIRECT3DDEVICE9* device) PURE;
  STDMETHOD(CloneMeshFVF)(DWORD options, DWORD fvf, LPDIRECT3DDEVICE9 device, LPD3DXMESH* cloneMesh) PURE;
  STDMETHOD(CloneMesh)
  (DWORD options, const D3DVERTEXELEMENT9* declaration, LPDIRECT3DDEVICE9 device, LPD3DXMESH* cloneMesh) PURE;
  STDMETHOD(GetVertexBuffer)(LPDIRECT3DVERTEXBUFFER9* vb) PURE;
  STDMETHOD(GetIndexBuffer)(LPDIRECT3DINDEXBUFFER9* ib) PURE;
  STDMETHOD(LockVertexBuffer)(DWORD flags, LPVOID* data) PURE;
  STDMETHOD(UnlockVertexBuffer)() PURE;
  STDMETHOD(LockIndexBuffer)(DWORD flags, LPVOID* data) PURE;
  STDMETHOD(UnlockIndexBuffer)() PURE;
  STDMETHOD(GetAttributeTable)(D3DXATTRIBUTERANGE* attribTable, DWORD* attribTableSize) PURE;
  STDMETHOD(ConvertPointRepsToAdjacency)(const DWORD* pointReps, DWORD* adjacency) PURE;
  STDMETHOD(ConvertAdjacencyToPointReps)(const DWORD* adjacency, DWORD* pointReps) PURE;
  STDMETHOD(GenerateAdjacency)(FLOAT epsilon, DWORD* adjacency) PURE;
  STDMETHOD(UpdateSemantics)(D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE]) PURE;
};

// These methods take the places after those of ID3DXBaseMesh, so a method added to the base shifts
// them all.
struct ID3DXMesh : public ID3DXBaseMesh {
  STDMETHOD(LockAttributeBuffer)(DWORD flags, DWORD** data) PURE;
  STDMETHOD(UnlockAttributeBuffer)() PURE;
  STDMETHOD(Optimize)
  (DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap, LPD3DXBUFFER* vertexRemap,
   LPD3DXMESH* optMesh) PURE;
  STDMETHOD(OptimizeInplace)
  (DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
   LPD3DXBUFFER* vertexRemap) PURE;
  STDMETHOD(SetAttributeTable)(const D3DXATTRIBUTERANGE* attribTable, DWORD attribTableSize) PURE;
};

// The plain operations multiply on the right of the top matrix and the Local ones on the left.
// With row vectors, a plain Translate therefore acts after what the stack already holds, and
// TranslateLocal acts before it.
struct ID3DXMatrixStack : public IUnknown {
  STDMETHOD(Pop)() PURE;
  STDMETHOD(Push)() PURE;
  STDMETHOD(LoadIdentity)() PURE;
  STDMETHOD(LoadMatrix)(const D3DXMATRIX* m) PURE;
  STDMETHOD(MultMatrix)(const D3DXMATRIX* m) PURE;
  STDMETHOD(MultMatrixLocal)(const D3DXMATRIX* m) PURE;
  STDMETHOD(RotateAxis)(const D3DXVECTOR3* v, FLOAT angle) PURE;
  STDMETHOD(RotateAxisLocal)(const D3DXVECTOR3* v, FLOAT angle) PURE;
  STDMETHOD(RotateYawPitchRoll)(FLOAT yaw, FLOAT pitch, FLOAT roll) PURE;
  STDMETHOD(RotateYawPitchRollLocal)(FLOAT yaw, FLOAT pitch, FLOAT roll) PURE;
  STDMETHOD(Scale)(FLOAT x, FLOAT y, FLOAT z) PURE;
  STDMETHOD(ScaleLocal)(FLOAT x, FLOAT y, FLOAT z) PURE;
  STDMETHOD(Translate)(FLOAT x, FLOAT y, FLOAT z) PURE;
  STDMETHOD(TranslateLocal)(FLOAT x, FLOAT y, FLOAT z) PURE;
  STDMETHOD_(D3DXMATRIX*, GetTop)() PURE;
};

// Vertex size in bytes of an FVF code; 0 for an invalid code.
UINT WINAPI Nerim9_D3DXGetFVFVertexSize(DWORD fvf);

// Sphere (pole axis Z) and cylinder (axis Z, radius1 at -length/2) meshes of position and normal.
HRESULT WINAPI Nerim9_D3DXCreateSphere(LPDIRECT3DDEVICE9 device, FLOAT radius, UINT slices, UINT stacks,
                                       LPD3DXMESH* mesh, LPD3DXBUFFER* adjacency);
HRESULT WINAPI Nerim9_D3DXCreateCylinder(LPDIRECT3DDEVICE9 device, FLOAT radius1, FLOAT radius2, FLOAT length,
                                         UINT slices, UINT stacks, LPD3DXMESH* mesh, LPD3DXBUFFER* adjacency);
// The shape's vertices (6 floats each: position, normal) and 16-bit indices, from the emulation's
// Direct3D 8 device behind `device`.
HRESULT NerimShapeGeometry9(LPDIRECT3DDEVICE9 device, bool sphere, float radius1, float radius2, float length,
                            UINT slices, UINT stacks, std::vector<float>& vertices,
                            std::vector<uint16_t>& indices);

HRESULT WINAPI Nerim9_D3DXCreateMatrixStack(DWORD flags, LPD3DXMATRIXSTACK* stack);

// The published names, for code written against D3DX 9.
inline UINT WINAPI D3DXGetFVFVertexSize(DWORD fvf) {
  // Being inline, the published names can be included by several source files without duplicate
  // definitions, and the linker needs just the prefixed functions.
  return Nerim9_D3DXGetFVFVertexSize(fvf);
}
inline HRESULT WINAPI D3DXCreateSphere(LPDIRECT3DDEVICE9 device, FLOAT radius, UINT slices, UINT stacks,
                                       LPD3DXMESH* mesh, LPD3DXBUFFER* adjacency) {
  return Nerim9_D3DXCreateSphere(device, radius, slices, stacks, mesh, adjacency);
}
inline HRESULT WINAPI D3DXCreateCylinder(LPDIRECT3DDEVICE9 device, FLOAT radius1, FLOAT radius2, FLOAT length,
                                         UINT slices, UINT stacks, LPD3DXMESH* mesh,
                                         LPD3DXBUFFER* adjacency) {
  // The two radii and the length are all FLOAT, so swapping them here would still compile and
  // silently give another shape.
  return Nerim9_D3DXCreateCylinder(device, radius1, radius2, length, slices, stacks, mesh, adjacency);
}
inline HRESULT WINAPI D3DXCreateMatrixStack(DWORD flags, LPD3DXMATRIXSTACK* stack) {
  return Nerim9_D3DXCreateMatrixStack(flags, stack);
}
