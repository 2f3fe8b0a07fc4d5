// The bridge between the Direct3D 9 front end and the Direct3D 8 device: free functions over three
// opaque handles. The front end holds only these handles and turns every Direct3D 9 call into one
// bridge call. This header includes neither <d3d8.h> nor <d3d9.h> (the two cannot share a unit):
// Direct3D values cross it as plain 32-bit numbers and records of the published layouts.
#pragma once

#include <cstdint>
#include <vector>

#include "unknwn.h"

namespace nerim::d3d9 {

// The 8-byte layout of D3DVERTEXELEMENT9; a list ends with Stream 0xFF, Type 17.
struct VertexElement {
  uint16_t Stream;
  uint16_t Offset;
  uint8_t Type;
  uint8_t Method;
  uint8_t Usage;
  uint8_t UsageIndex;
};
static_assert(sizeof(VertexElement) == 8);

}  // namespace nerim::d3d9

namespace nerim::bridge {

struct Factory;
struct Context;
struct Resource;

// The first four equal the D3DRESOURCETYPE numbers.
enum class Kind : uint32_t {
  Surface = 1,
  Texture = 3,
  VertexBuffer = 6,
  IndexBuffer = 7,
  Declaration = 100,
};

// What AccessState reads or writes; the data record has the Direct3D 8 layout (equal to the 9 one).
enum class State : uint32_t {
  Render = 0,             // index: render state; one 32-bit value
  Transform = 1,          // index: transform type; 64-byte matrix
  MultiplyTransform = 2,  // set only
  TextureStage = 3,       // index: stage, index2: texture-stage type; one 32-bit value
  Sampler = 4,            // index: sampler, index2: sampler type 1..10; one 32-bit value
  Viewport = 5,           // 24 bytes
  Material = 6,           // 68 bytes
  Light = 7,              // index: light; 104 bytes
  LightEnable = 8,        // index: light; one 32-bit BOOL
  ClipPlane = 9,          // index: plane; four floats
  ClipStatus = 10,        // 8 bytes
  Scissor = 11,           // RECT, kept in the context
};

// The Direct3D 8 present-settings record, field for field.
struct Presentation {
  uint32_t BackBufferWidth;
  uint32_t BackBufferHeight;
  uint32_t BackBufferFormat;
  uint32_t BackBufferCount;
  uint32_t MultiSampleType;
  uint32_t SwapEffect;
  HWND hDeviceWindow;
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  uint32_t AutoDepthStencilFormat;
  uint32_t Flags;
  uint32_t FullScreen_RefreshRateInHz;
  uint32_t FullScreen_PresentationInterval;
};

// D3DDISPLAYMODE.
struct Mode {
  uint32_t Width;
  uint32_t Height;
  uint32_t RefreshRate;
  uint32_t Format;
};

// The layout of D3DADAPTER_IDENTIFIER8.
struct AdapterInfo {
  char Driver[512];
  char Description[512];
  LARGE_INTEGER DriverVersion;
  uint32_t VendorId;
  uint32_t DeviceId;
  uint32_t SubSysId;
  uint32_t Revision;
  GUID DeviceIdentifier;
  uint32_t WHQLLevel;
};

// A field the described kind does not have is 0.
struct Desc {
  uint32_t Format;
  uint32_t Type;
  uint32_t Usage;
  uint32_t Pool;
  uint32_t Size;
  uint32_t FVF;
  uint32_t MultiSampleType;
  uint32_t Width;
  uint32_t Height;
};

// D3DXIMAGE_INFO.
struct ImageInfo {
  uint32_t Width;
  uint32_t Height;
  uint32_t Depth;
  uint32_t MipLevels;
  uint32_t Format;
  uint32_t ResourceType;
  uint32_t ImageFileFormat;
};

// ---- Factory ------------------------------------------------------------------------------------
Factory* CreateFactory();
void DestroyFactory(Factory* factory);
uint32_t AdapterCount(Factory* factory);
uint32_t ModeCount(Factory* factory, uint32_t adapter, uint32_t format);
HRESULT EnumMode(Factory* factory, uint32_t adapter, uint32_t format, uint32_t index, Mode* mode);
HRESULT DisplayMode(Factory* factory, uint32_t adapter, Mode* mode);
HRESULT AdapterIdentifier(Factory* factory, uint32_t adapter, uint32_t flags, AdapterInfo* info);
// size must be 212 (D3DCAPS8); the output receives the Direct3D 8 caps record.
HRESULT Caps(Factory* factory, uint32_t adapter, uint32_t deviceType, void* output, uint32_t size);
HRESULT CheckType(Factory* factory, uint32_t adapter, uint32_t deviceType, uint32_t displayFormat,
                  uint32_t backBufferFormat, bool windowed);
HRESULT CheckFormat(Factory* factory, uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat, uint32_t usage,
                    uint32_t resourceType, uint32_t format);
HRESULT CheckDepth(Factory* factory, uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                   uint32_t renderTargetFormat, uint32_t depthFormat);
HRESULT CheckMSAA(Factory* factory, uint32_t adapter, uint32_t deviceType, uint32_t surfaceFormat, bool windowed,
                  uint32_t multiSampleType);
HMONITOR Monitor(Factory* factory, uint32_t adapter);

// ---- Context ------------------------------------------------------------------------------------
// presentation is read and written back as the device left it.
HRESULT CreateContext(Factory* factory, uint32_t adapter, uint32_t deviceType, HWND window, uint32_t behaviourFlags,
                      Presentation* presentation, Context** out);
// Only after every resource of the context is released.
void DestroyContext(Context* context);
// Unbinds streams, textures, indices, declaration and FVF; render target and depth surface stay.
void ClearBindings(Context* context);
HRESULT Reset(Context* context, Presentation* presentation);
HRESULT Cooperative(Context* context);
HRESULT Begin(Context* context);
HRESULT End(Context* context);
// rects: count D3DRECT records (four 32-bit values each) or null.
HRESULT Clear(Context* context, uint32_t count, const void* rects, uint32_t flags, uint32_t colour, float z,
              uint32_t stencil);
// dirtyRegion: an RGNDATA or null (not used by the device).
HRESULT Present(Context* context, const RECT* source, const RECT* destination, HWND window,
                const void* dirtyRegion);
HRESULT AccessState(Context* context, State state, bool set, uint32_t index, uint32_t index2, void* data);
// AccessState's two setters that a frame calls most, without its dispatch: the same checks and
// results as AccessState(context, State::Transform or State::Render, true, ...).
HRESULT SetTransform(Context* context, uint32_t type, const void* matrix);
HRESULT SetRenderState(Context* context, uint32_t state, uint32_t value);
uint32_t MemoryBudgetHint(Context* context);

// ---- Resources ----------------------------------------------------------------------------------
// Takes over one reference of object; an object already wrapped in this context comes back as its
// existing resource with one more reference.
Resource* Wrap(Context* context, Kind kind, IUnknown* object);
// Drops one reference; safe from any thread (the last one may free a Direct3D 8 object).
void Release(Resource* resource);
Kind ResourceKind(Resource* resource);
// kind VertexBuffer: fvfOrFormat is the FVF; IndexBuffer: the index format.
HRESULT CreateBuffer(Context* context, Kind kind, uint32_t length, uint32_t usage, uint32_t fvfOrFormat,
                     uint32_t pool, Resource** out);
HRESULT CreateTexture(Context* context, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                      uint32_t format, uint32_t pool, Resource** out);
// flags bit 0: render target; bit 1: depth surface; neither: image surface.
HRESULT CreateSurface(Context* context, uint32_t width, uint32_t height, uint32_t format, uint32_t multiSampleType,
                      uint32_t flags, bool lockable, Resource** out);
// count includes the end marker.
HRESULT CreateDeclaration(Context* context, const d3d9::VertexElement* elements, uint32_t count, Resource** out);
HRESULT GetDeclaration(Resource* resource, d3d9::VertexElement* elements, uint32_t* count);
HRESULT Description(Resource* resource, uint32_t level, Desc* desc);
HRESULT LockBuffer(Resource* resource, uint32_t offset, uint32_t size, void** data, uint32_t flags);
HRESULT UnlockBuffer(Resource* resource);
HRESULT LockRect(Resource* resource, uint32_t level, const RECT* rect, uint32_t flags, int32_t* pitch, void** bits);
HRESULT UnlockRect(Resource* resource, uint32_t level);
HRESULT SurfaceLevel(Resource* resource, uint32_t level, Resource** out);
uint32_t LevelCount(Resource* resource);
uint32_t SetLOD(Resource* resource, uint32_t lod);
uint32_t GetLOD(Resource* resource);
uint32_t Priority(Resource* resource, bool set, uint32_t priority);
void PreLoad(Resource* resource);

// ---- Bindings -----------------------------------------------------------------------------------
HRESULT BindStream(Context* context, uint32_t stream, Resource* resource, uint32_t offset, uint32_t stride);
HRESULT GetStream(Context* context, uint32_t stream, Resource** out, uint32_t* offset, uint32_t* stride);
HRESULT BindIndices(Context* context, Resource* resource);
HRESULT GetIndices(Context* context, Resource** out);
HRESULT BindDeclaration(Context* context, Resource* resource);
HRESULT BoundDeclaration(Context* context, Resource** out);
HRESULT SetFVF(Context* context, uint32_t fvf);
HRESULT GetFVF(Context* context, uint32_t* out);
HRESULT BindTexture(Context* context, uint32_t stage, Resource* resource);
HRESULT GetTexture(Context* context, uint32_t stage, Resource** out);
HRESULT SetRenderTarget(Context* context, Resource* resource);
HRESULT GetRenderTarget(Context* context, Resource** out);
HRESULT SetDepth(Context* context, Resource* resource);
HRESULT GetDepth(Context* context, Resource** out);
HRESULT BackBuffer(Context* context, uint32_t index, uint32_t type, Resource** out);

// ---- Draws --------------------------------------------------------------------------------------
HRESULT Draw(Context* context, uint32_t primitiveType, uint32_t startVertex, uint32_t primitiveCount);
HRESULT DrawIndexed(Context* context, uint32_t primitiveType, int32_t baseVertexIndex, uint32_t minIndex,
                    uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount);
HRESULT DrawUP(Context* context, uint32_t primitiveType, uint32_t primitiveCount, const void* vertexData,
               uint32_t stride);
HRESULT DrawIndexedUP(Context* context, uint32_t primitiveType, uint32_t minIndex, uint32_t vertexCount,
                      uint32_t primitiveCount, const void* indexData, uint32_t indexFormat, const void* vertexData,
                      uint32_t stride);

// ---- D3DX support -------------------------------------------------------------------------------
// The Direct3D 8 D3DX loader on the context's device; info (optional) is zeroed first.
HRESULT LoadTexture(Context* context, const void* data, int32_t size, uint32_t width, uint32_t height,
                    uint32_t mipLevels, uint32_t usage, uint32_t format, uint32_t pool, uint32_t filter,
                    uint32_t mipFilter, uint32_t colourKey, ImageInfo* info, Resource** out);
// sphere: radius a; else cylinder radius1 a, radius2 b, length c. 6 floats per vertex (position,
// normal), 3 indices per face.
HRESULT ShapeGeometry(Context* context, bool sphere, float a, float b, float c, uint32_t slices, uint32_t stacks,
                      std::vector<float>& vertices, std::vector<uint16_t>& indices);

}  // namespace nerim::bridge
