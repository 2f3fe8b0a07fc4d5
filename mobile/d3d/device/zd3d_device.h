// The one Direct3D 8 device of the process, over GL ES 3. Setters only store and mark what
// changed (dirty bits, change serials); the draw path turns that into GL state before each draw.
// zd3d_device.cpp holds the state model and life cycle, zd3d_frame.cpp frames, render targets and
// framebuffers, zd3d_draw.cpp the draw path.
//
// Threads: every GL call happens on the render thread (the game thread). Resources may be
// released on any thread: their GL names then go through the deferred-delete queue, and their
// destroy notices edit the framebuffer cache, the binding slots and the render targets under
// bindMutex and set dirty bits atomically. A device released on another thread is ended by the
// render thread (FinishRetired), where its GL objects can be deleted.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "d3d8.h"
#include "zd3d_ffp.h"
#include "zd3d_glstate.h"
#include "zd3d_layout.h"

namespace zd3d {

class Device;
class Texture;
class Surface;
class VertexBuffer;
class IndexBuffer;

// The live device, or null. Set by Init, cleared by the destructor.
extern Device* g_device;
// Guards every device's deferred-delete queue.
extern std::mutex s_delMutex;

// Delete a GL object at once on the render thread, else queue it on g_device (dropped without a
// device). Name 0 does nothing. Any thread.
void GLDeleteTexture(uint32_t name);
void GLDeleteBuffer(uint32_t name);
void GLDeleteRenderbuffer(uint32_t name);

// Completes present parameters: sizes from the window (or the platform), formats and counts.
void FixPP(D3DPRESENT_PARAMETERS* pp);

// Registered with ZibarPlatform_SetWindowCallback: attaches or drops the EGL window surface.
void WindowCallback(void* window, int attached);

// The world pass around the 3D world (no effect without a device).
void Scene3D_Begin();
void Scene3D_End();

// "nerim-ui-hires.cfg": 0 turns the high-resolution UI picture off; read once per process.
int NerimUiHiresWanted();
// Forgets the value read, so the next evaluation reads the file again (processes that run
// several sessions, such as tests).
void NerimUiHiresForget();

// dirtyFlags bits.
enum : uint32_t {
  DirtyKey = 0x01,
  DirtyRaster = 0x02,
  DirtyFramebuffer = 0x04,
  DirtyViewport = 0x08,
  DirtyLights = 0x10,
};
// A draw whose dirtyFlags hold none of these (and drawStale is clear, and whose GL state, layout,
// framebuffer and primitive class are the last draw's) keeps everything the last draw set up but
// the uniforms.
constexpr uint32_t kDrawInputs = DirtyKey | DirtyRaster | DirtyFramebuffer | DirtyViewport | DirtyLights;

// Indices into Device::transforms.
enum : int {
  kTsWorld = 0,
  kTsView = 1,
  kTsProjection = 2,
  kTsTexture0 = 3,  // texture 0..7 at 3..10
  kTsWorld1 = 11,   // world 1..3 at 11..13
  kTsCount = 14,
};
// The transforms slot of a D3DTRANSFORMSTATETYPE, -1 for an unknown type.
int TransformSlot(D3DTRANSFORMSTATETYPE type);

// A declaration made by CreateVertexShader: its layout and its tokens up to and including the end
// token.
struct VShaderDecl {
  VLayout layout;
  std::vector<uint32_t> tokens;
};

// Parses declaration tokens (at most 256 are read). D3D_OK with the record filled, or
// D3DERR_INVALIDCALL for a data type the device cannot read.
HRESULT ParseDecl(const DWORD* decl, VShaderDecl* out);

// out = a x b, row-major 4x4 (defined by the draw path).
void MatMul(float* out, const float* a, const float* b);

class Device final : public IDirect3DDevice8 {
 public:
  struct LightSlot {
    D3DLIGHT8 light;
    bool enabled = false;
    bool set = false;
  };
  struct StreamSlot {
    VertexBuffer* buffer = nullptr;
    uint32_t stride = 0;
  };
  struct FboEntry {
    Surface* color = nullptr;
    Surface* depth = nullptr;
    uint32_t framebuffer = 0;
    uint32_t depthRenderbuffer = 0;  // the entry's own, 0 when the depth surface's is used
    bool hasDepth = false;
    bool hasStencil = false;
  };
  // Kinds of deferred deletions.
  enum : uint32_t { kDelTexture = 0, kDelBuffer = 1, kDelRenderbuffer = 2, kDelFramebuffer = 3 };
  struct DeleteEntry {
    uint32_t kind;
    uint32_t name;
  };

  Device(IDirect3D8* parent, HWND focusWindow, DWORD behaviorFlags, const D3DPRESENT_PARAMETERS* pp);
  // Render thread, right after construction.
  bool Init();
  // Render thread: ends the devices whose last reference went away on another thread (their GL
  // objects wait for the render thread). Called by CreateDevice and by every GL deletion on the
  // render thread; does nothing elsewhere.
  static void FinishRetired();

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** ppvObj) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IDirect3DDevice8
  HRESULT TestCooperativeLevel() override;
  UINT GetAvailableTextureMem() override;
  HRESULT ResourceManagerDiscardBytes(DWORD bytes) override;
  HRESULT GetDirect3D(IDirect3D8** d3d8) override;
  HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
  HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
  HRESULT SetCursorProperties(UINT xHotSpot, UINT yHotSpot, IDirect3DSurface8* cursorBitmap) override;
  void SetCursorPosition(UINT xScreenSpace, UINT yScreenSpace, DWORD flags) override;
  BOOL ShowCursor(BOOL show) override;
  HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* presentationParameters,
                                    IDirect3DSwapChain8** swapChain) override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) override;
  HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                  const RGNDATA* dirtyRegion) override;
  HRESULT GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** out) override;
  HRESULT GetRasterStatus(D3DRASTER_STATUS* rasterStatus) override;
  void SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) override;
  void GetGammaRamp(D3DGAMMARAMP* ramp) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture8** texture) override;
  HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DVolumeTexture8** volumeTexture) override;
  HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DCubeTexture8** cubeTexture) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer8** vertexBuffer) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer8** indexBuffer) override;
  HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                             BOOL lockable, IDirect3DSurface8** surface) override;
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                    D3DMULTISAMPLE_TYPE multiSample, IDirect3DSurface8** surface) override;
  HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override;
  HRESULT CopyRects(IDirect3DSurface8* sourceSurface, const RECT* sourceRects, UINT rectCount,
                    IDirect3DSurface8* destinationSurface, const POINT* destPoints) override;
  HRESULT UpdateTexture(IDirect3DBaseTexture8* sourceTexture,
                        IDirect3DBaseTexture8* destinationTexture) override;
  HRESULT GetFrontBuffer(IDirect3DSurface8* destSurface) override;
  HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* newZStencil) override;
  HRESULT GetRenderTarget(IDirect3DSurface8** renderTarget) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface8** zStencilSurface) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                DWORD stencil) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
  HRESULT SetMaterial(const D3DMATERIAL8* material) override;
  HRESULT GetMaterial(D3DMATERIAL8* material) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
  HRESULT GetLight(DWORD index, D3DLIGHT8* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
  HRESULT SetClipPlane(DWORD index, const float* plane) override;
  HRESULT GetClipPlane(DWORD index, float* plane) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT BeginStateBlock() override;
  HRESULT EndStateBlock(DWORD* token) override;
  HRESULT ApplyStateBlock(DWORD token) override;
  HRESULT CaptureStateBlock(DWORD token) override;
  HRESULT DeleteStateBlock(DWORD token) override;
  HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* token) override;
  HRESULT SetClipStatus(const D3DCLIPSTATUS8* clipStatus) override;
  HRESULT GetClipStatus(D3DCLIPSTATUS8* clipStatus) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT ValidateDevice(DWORD* numPasses) override;
  HRESULT GetInfo(DWORD devInfoId, void* devInfoStruct, DWORD devInfoStructSize) override;
  HRESULT SetPaletteEntries(UINT paletteNumber, const PALETTEENTRY* entries) override;
  HRESULT GetPaletteEntries(UINT paletteNumber, PALETTEENTRY* entries) override;
  HRESULT SetCurrentTexturePalette(UINT paletteNumber) override;
  HRESULT GetCurrentTexturePalette(UINT* paletteNumber) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, UINT minIndex, UINT numVertices,
                               UINT startIndex, UINT primitiveCount) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                          const void* vertexStreamZeroData, UINT vertexStreamZeroStride) override;
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex, UINT numVertexIndices,
                                 UINT primitiveCount, const void* indexData, D3DFORMAT indexDataFormat,
                                 const void* vertexStreamZeroData, UINT vertexStreamZeroStride) override;
  HRESULT ProcessVertices(UINT srcStartIndex, UINT destIndex, UINT vertexCount,
                          IDirect3DVertexBuffer8* destBuffer, DWORD flags) override;
  HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                             DWORD usage) override;
  HRESULT SetVertexShader(DWORD handle) override;
  HRESULT GetVertexShader(DWORD* handle) override;
  HRESULT DeleteVertexShader(DWORD handle) override;
  HRESULT SetVertexShaderConstant(DWORD reg, const void* constantData, DWORD constantCount) override;
  HRESULT GetVertexShaderConstant(DWORD reg, void* constantData, DWORD constantCount) override;
  HRESULT GetVertexShaderDeclaration(DWORD handle, void* data, DWORD* sizeOfData) override;
  HRESULT GetVertexShaderFunction(DWORD handle, void* data, DWORD* sizeOfData) override;
  HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData, UINT stride) override;
  HRESULT GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8** streamData, UINT* stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer8* indexData, UINT baseVertexIndex) override;
  HRESULT GetIndices(IDirect3DIndexBuffer8** indexData, UINT* baseVertexIndex) override;
  HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) override;
  HRESULT SetPixelShader(DWORD handle) override;
  HRESULT GetPixelShader(DWORD* handle) override;
  HRESULT DeletePixelShader(DWORD handle) override;
  HRESULT SetPixelShaderConstant(DWORD reg, const void* constantData, DWORD constantCount) override;
  HRESULT GetPixelShaderConstant(DWORD reg, void* constantData, DWORD constantCount) override;
  HRESULT GetPixelShaderFunction(DWORD handle, void* data, DWORD* sizeOfData) override;
  HRESULT DrawRectPatch(UINT handle, const float* numSegs, const D3DRECTPATCH_INFO* rectPatchInfo) override;
  HRESULT DrawTriPatch(UINT handle, const float* numSegs, const D3DTRIPATCH_INFO* triPatchInfo) override;
  HRESULT DeletePatch(UINT handle) override;

  // ---- device core (zd3d_device.cpp) ----
  void SetDefaultStates();
  void UpdateLightList();
  // Any thread: appends under s_delMutex.
  void QueueDelete(uint32_t kind, uint32_t name);
  // Render thread: deletes everything queued, in queue order.
  void FlushDeletes();
  // Number of queued deletions (any thread).
  size_t PendingDeletes();

  // ---- frames, render targets and framebuffers (zd3d_frame.cpp) ----
  void EnsureOffscreenBackbuffer();
  // The framebuffer for a colour surface and a depth-stencil surface (may be null), from the cache
  // or new; 0 when it cannot be built. The caller holds bindMutex.
  uint32_t GetFBO(Surface* color, Surface* depth, bool* hasDepthOut, bool* hasStencilOut);
  // Evaluates and binds the framebuffer of the current render target; returns framebufferReady.
  // Holds bindMutex while it evaluates, so the destroy notices wait for it.
  bool ApplyFramebuffer();
  // The current render target and depth-stencil surface, read under bindMutex.
  void CurrentTargets(Surface** target, Surface** depth);
  void SceneBegin();
  void SceneEnd();
  // The back buffer as B, G, R, 255 pixels, top row first, into caller memory.
  bool ReadBackbuffer(uint8_t* dst, uint32_t pitch);
  // Render thread: fences the frame just presented, then waits for the oldest frames until no more
  // than kMaxFramesInFlight are unfinished.
  void BoundFramesInFlight();
  // Render thread: the presented frames GL has not finished yet (finished ones are dropped first).
  size_t FramesInFlight();
  // Destroy notices of dying resources; any thread.
  void OnTextureDestroyed(Texture* texture);
  void OnSurfaceDestroyed(Surface* surface);
  void OnBufferDestroyed(const void* buffer);

  // ---- identity ----
  IDirect3D8* parent;
  std::atomic<uint32_t> refCount{1};
  // Handed to the render thread to be ended (FinishRetired); a count that rises and falls to 0
  // again meanwhile must not hand it over twice.
  std::atomic<bool> retired{false};
  HWND focusWindow;
  DWORD behaviorFlags;
  D3DPRESENT_PARAMETERS pp;
  bool inScene = false;

  // ---- state model ----
  uint32_t renderStates[256];
  uint32_t stageStates[8][32];
  D3DMATRIX transforms[kTsCount];
  D3DMATERIAL8 material;
  std::vector<LightSlot> lights;
  uint32_t activeLights[8];
  uint32_t activeLightCount = 0;
  D3DVIEWPORT8 viewport;
  float clipPlanes[6][4];
  D3DGAMMARAMP gammaRamp;

  // Binding slots, each holding one reference. Written by the setters (game thread) and by the
  // destroy notices (any thread), both under bindMutex; read on the render thread.
  Texture* textures[8];
  StreamSlot streams[16];
  // False only while stream 0 holds neither a buffer nor a stride: draws from caller memory then
  // skip bindMutex. Set under bindMutex by every binding of stream 0, cleared with the slot.
  std::atomic<bool> streamZeroHeld{false};
  IndexBuffer* indices = nullptr;
  uint32_t baseVertexIndex = 0;

  uint32_t vertexShader = D3DFVF_XYZ;  // FVF code when even, declaration handle when odd
  uint32_t pixelShader = 0;
  std::vector<VShaderDecl*> decls;  // entry 0 always empty
  std::vector<float> vsConstants;

  // Atomic: destroy notices of resources released on other threads set bits while the render
  // thread sets and clears others.
  std::atomic<uint32_t> dirtyFlags{0xFFFFFFFFu};
  uint32_t transformSerial = 0;
  uint32_t worldViewSerial = 0;
  uint32_t textureMatrixSerial = 0;
  uint32_t materialSerial = 0;
  uint32_t lightSerial = 0;
  uint32_t fogSerial = 0;
  uint32_t textureFactorSerial = 0;
  uint32_t alphaRefSerial = 0;
  uint32_t borderSerial = 0;
  uint32_t viewportSerial = 0;
  // Not one of the ten: view or projection set or multiplied (the draw path's cached products).
  uint32_t viewProjectionSerial = 0;
  // The uniform groups (kUniform* bits) whose serial moved since the draw path last uploaded for
  // uniformProgram: while the program stays, the groups to upload, without comparing serials.
  // Every serial increment sets its bit.
  uint32_t uniformDirty = kUniformAll;
  const FFProgram* uniformProgram = nullptr;
  // Bit s: a sampler state of stage s (addressing, filters, anisotropy) changed since the draw
  // path last looked its sampler up.
  uint32_t samplerDirty = 0xFFu;
  // The anisotropy capability the samplers were looked up with (a change marks them all).
  bool samplerAniso = false;
  float samplerMaxAniso = 1.0f;

  // ---- render targets and framebuffers ----
  // Written under bindMutex (setters, Reset and the destroy notices, which may run on any thread);
  // the render thread reads them under it too, and keeps it while it uses them (ApplyFramebuffer).
  Surface* renderTarget = nullptr;  // one reference unless it is backBuffer
  Surface* depthStencil = nullptr;  // one reference unless it is autoDepth; may be null
  Surface* backBuffer = nullptr;    // device-owned
  Surface* autoDepth = nullptr;     // device-owned

  int32_t boundFramebuffer = -1;  // -1 unknown
  bool framebufferReady = false;
  bool flipped = false;
  bool hasDepth = false;
  bool hasStencil = false;
  bool hasAlpha = false;
  uint32_t logicalWidth = 0, logicalHeight = 0;
  uint32_t renderWidth = 0, renderHeight = 0;

  uint32_t offFramebuffer = 0, offColor = 0, offDepth = 0;
  uint32_t offWidth = 0, offHeight = 0;
  bool offscreenActive = false;
  bool uiHires = false;

  uint32_t worldFramebuffer = 0, worldColor = 0, worldDepth = 0;
  uint32_t worldWidth = 0, worldHeight = 0;
  bool worldActive = false;

  // Guards fbos, the binding slots, renderTarget and depthStencil against destroy notices from
  // other threads.
  std::mutex bindMutex;
  std::vector<FboEntry> fbos;  // guarded by bindMutex

  // ---- fixed-function programs ----
  FFKey curKey;
  FFProgram* curProgram = nullptr;
  FFCache ffCache;

  // ---- draw path (zd3d_draw.cpp)
  // Members the device core also touches: mirror (Init, GL deletions, Clear), samplers, vao,
  // vertexRing and indexRing (Init, destruction), cachedLayout/cachedLayoutShader (declaration
  // deletion).
  GLStateMirror mirror;
  SamplerCache samplers;
  uint32_t vao = 0;
  FVFLayoutCache fvfLayouts;
  uint32_t cachedLayoutShader = 0xFFFFFFFFu;
  const VLayout* cachedLayout = nullptr;
  // The attribute pointers of the last draw from a stream's origin: while the same vertex shader
  // (FVF code or declaration handle) reads the same buffer at the same origin and stride, and the
  // mirror's attribute records have not changed since (its attribEpoch), they are all in place.
  struct AttribBinding {
    uint32_t shader = 0xFFFFFFFFu;
    uint32_t buffer = 0;
    uint64_t base = 0;
    uint32_t stride = 0;
    uint32_t epoch = 0;
    bool operator==(const AttribBinding&) const = default;
  };
  AttribBinding lastAttribs;
  StreamRing vertexRing;
  StreamRing indexRing;

  void BuildKey(const VLayout& layout, bool pointList, FFKey* key);
  // PrepareDraw's work when the key may have changed (DirtyKey or DirtyLights set, no program, a
  // switch between points and other primitives): the light list, the key and its program.
  void SelectProgram(const VLayout& layout, bool pointList, uint32_t dirty);
  // Makes GL ready for one draw: the current layout, or null when the draw is skipped. The pieces
  // marked always_inline are on every draw's way and are built into the draw methods
  // (zd3d_draw.cpp, their only user): a draw is a few dozen nanoseconds, a call a few.
  [[gnu::always_inline]] inline const VLayout* PrepareDraw(D3DPRIMITIVETYPE type);
  // PrepareDraw's whole way, when any input of its checks changed since the last draw that took
  // it: framebuffer, layout, program, raster state, viewport, uniforms, textures and samplers.
  // False when the draw is skipped.
  bool SettleDraw(bool pointList);
  // The last SettleDraw succeeded, and the mirror's changes count it (or a later draw) left.
  bool drawSettled = false;
  uint32_t settledChanges = 0;
  // An input of the draw's checks that no dirtyFlags bit covers changed since the last SettleDraw:
  // a texture bound, a bound texture's contents, a sampler state. Game thread only (setters and
  // texture locks), so no atomic: notices from other threads set DirtyKey instead.
  bool drawStale = true;
  void ApplyRaster();
  void ApplyViewport();
  // The textures and samplers of textureStages.
  [[gnu::always_inline]] inline void ApplyTextures();
  // The stages of curKey that read a bound texture (bit s: stage s), kept with the key.
  uint32_t textureStages = 0;
  // The stage's sampler: the one of its last call while the stage's sampler states are the same.
  [[gnu::always_inline]] inline uint32_t GetSampler(int stage);
  // From the sampler cache, made when missing.
  uint32_t FindSampler(int stage, uint64_t key);
  // Uploads the groups whose serial moved since the program last uploaded them. The world's
  // product (the group of every draw with a new world transform) is built into the draw methods.
  [[gnu::always_inline]] inline void UploadUniforms(FFProgram* program, const FFKey& key);
  // The groups whose serial differs from the one program last uploaded.
  uint32_t StaleUniforms(const FFProgram* program) const;
  // The groups of mask but the transform.
  void UploadOtherUniforms(FFProgram* program, const FFKey& key, uint32_t mask);
  // view x projection x clip adjustment into clipFromView.
  void UpdateClipFromView();
  // How far geometry moves right and down (in pixels of the logical target) for GL's pixel centres.
  void PixelCentreOffset(float* halfX, float* halfY);
  void BindTextureUnit(int unit, uint32_t texture);
  void BindBuffer(uint32_t target, uint32_t buffer);
  const VLayout* CurrentLayout() {
    if (vertexShader == cachedLayoutShader && cachedLayout) return cachedLayout;
    return FindLayout();
  }
  // CurrentLayout when the cached layout is not the current vertex shader's.
  const VLayout* FindLayout();
  // With first given (the draw takes a first vertex), a layout that reads one stream is pointed at
  // the stream's origin and *first receives the vertex the draw starts at; otherwise (and when
  // first is null) the start is folded into the attribute offsets and *first is 0.
  [[gnu::always_inline]] inline bool BindVertexStreams(const VLayout& layout, uint32_t startVertex,
                                                      uint32_t vertexCount, int userStream, const void* userData,
                                                      uint32_t userStride, uint32_t* first = nullptr);
  // BindVertexStreams for a layout that reads one stream, drawn with a first vertex, and for the
  // others, the start folded into the offsets.
  bool BindStreamFromOrigin(const VLayout& layout, uint32_t startVertex, uint32_t vertexCount, int userStream,
                            const void* userData, uint32_t userStride, uint32_t* first);
  // BindStreamFromOrigin for the caller's own vertices (stride above 0): a copy into the vertex
  // ring, on every draw from caller memory.
  [[gnu::always_inline]] inline bool BindUserStreamFromOrigin(const VLayout& layout, uint32_t startVertex,
                                                             uint32_t vertexCount, const void* userData,
                                                             uint32_t userStride, uint32_t* first);
  // The end of both: the attributes pointed at buffer from base with stride, index the first vertex
  // (folded into base when GL could not count to the end of the draw).
  [[gnu::always_inline]] inline bool PointFromOrigin(const VLayout& layout, uint32_t buffer, uint64_t base,
                                                    uint64_t index, uint32_t vertexCount, uint32_t stride,
                                                    uint32_t* first);
  // Points every attribute of the layout anew (PointFromOrigin when the last draw's pointers differ).
  void PointAttribs(const VLayout& layout, uint32_t buffer, uint64_t base, uint32_t stride);
  bool BindStreamsFolded(const VLayout& layout, uint32_t startVertex, uint32_t vertexCount, int userStream,
                         const void* userData, uint32_t userStride);
  // Copies bytes into the vertex ring; the buffer and base the attributes then point at.
  bool CopyToVertexRing(const uint8_t* source, uint64_t bytes, uint32_t* buffer, uint64_t* base);

  // The indexed draw shared by DrawIndexedPrimitive and DrawIndexedPrimitiveUP: count indices at
  // indexData (CPU copy), the GL index buffer (0 when none) at byteOffset, the base vertex index,
  // and the caller's stream (userStream -1 when none).
  void DrawIndexed(D3DPRIMITIVETYPE type, uint32_t count, const void* indexData, uint32_t indexSize,
                   uint32_t glIndexBuffer, uint64_t byteOffset, uint32_t baseVertex, int userStream,
                   const void* userData, uint32_t userStride);
  // After a draw from caller memory: stream 0 released, stride 0. Nothing bound: no lock (the flag
  // is set under the lock by every binding of stream 0).
  void ReleaseStreamZero() {
    if (streamZeroHeld.load(std::memory_order_acquire)) ReleaseBoundStreamZero();
  }
  void ReleaseBoundStreamZero();

  float wvp[16] = {};      // world x view x projection x clip adjustment
  uint32_t wvpSerial = 0;  // the transformSerial wvp was computed at
  bool wvpValid = false;
  // view x projection x clip adjustment, which the world multiplies: valid while neither view nor
  // projection (viewProjectionSerial) nor the viewport and target (viewportSerial) changed.
  float clipFromView[16] = {};
  uint32_t clipViewProjectionSerial = 0;
  uint32_t clipViewportSerial = 0;
  bool clipValid = false;
  // Per stage the sampler key of the last GetSampler and its sampler (key ~0: none yet).
  uint64_t stageSamplerKey[8] = {~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull};
  uint32_t stageSampler[8] = {};
  // Whether the scissor registry's answer for this device, at the registry generation the mirror
  // holds (mirror.scissorGeneration), was an enabled rectangle.
  bool scissorOn = false;
  std::atomic<bool> offThreadWarned{false};  // draws may come from any thread
  // ---- end draw path

  // ---- frames in flight (zd3d_frame.cpp) ----
  // A window's swap paces the game on most drivers, but a headless pbuffer's swap does nothing:
  // without a bound the frames pile up in the driver, and the first call that needs their results
  // (an upload into a texture they read, a read-back) waits for all of them at once.
  static constexpr size_t kMaxFramesInFlight = 2;
  std::vector<GLsync> frameFences;  // oldest first; render thread only

  // ---- deferred deletions and read-back ----
  std::vector<DeleteEntry> deleteQueue;  // guarded by s_delMutex
  std::vector<uint8_t> readbackStaging;

 private:
  ~Device() override;
};

}  // namespace zd3d
