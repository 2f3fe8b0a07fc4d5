// Vertex layouts (from FVF codes and vertex-shader declarations) and the stream rings that carry
// caller memory and CPU-side streaming buffers into GL. Render thread only.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <unordered_map>

#include "zd3d_egl.h"
#include "zd3d_glstate.h"

namespace zd3d {

// One vertex attribute read from one stream.
struct VElement {
  uint8_t slot;        // 0 position, 1 normal, 2 diffuse, 3 specular, 4..11 texture sets 0..7
  uint8_t stream;      // 0..15
  uint8_t components;  // 1..4
  uint8_t normalized;  // 0 or 1
  uint16_t offset;     // byte offset within the stream's vertex
  uint32_t type;       // GL_FLOAT, GL_UNSIGNED_BYTE or GL_SHORT
};

constexpr int kMaxVElements = 16;

struct VLayout {
  VElement elements[kMaxVElements];
  int32_t count;
  uint8_t rhw;  // position is pre-transformed (four components)
  uint8_t normal;
  uint8_t diffuse;
  uint8_t specular;
  uint8_t texSize[8];  // components of texture set n, 0 when absent
  uint16_t streamMask;  // bit s: an element reads stream s
  uint32_t stride;      // vertex size of stream 0
};

// The bit of the Direct3D 9 position forms with a w (D3DFVF_XYZW is 0x4002), which no layout
// here can carry.
constexpr uint32_t kFVFPositionW = 0x4000;

// Fills layout from an FVF code. False, with an empty layout (nothing is drawn), for a code with
// kFVFPositionW.
bool BuildFVFLayout(uint32_t fvf, VLayout* layout);
uint32_t FVFStride(uint32_t fvf);

// Layouts by FVF code, built on demand and kept (node-based: pointers stay valid).
using FVFLayoutCache = std::unordered_map<uint32_t, VLayout>;

// Process-wide stream state, per target (index 0 vertices, 1 indices).
constexpr int kStreamPoolSize = 32;
extern uint32_t s_nerimPool[2][kStreamPoolSize];
extern uint32_t s_nerimNext[2];
extern uint8_t* s_nerimArena[2];
extern uint64_t s_nerimArenaPos[2];
extern uint64_t s_nerimArenaSize[2];

// A per-device GL buffer through which copies of caller memory and streaming buffers travel. The
// mode comes from the `stream` option when the ring is initialised: 0 one large ring buffer,
// 1 a pool of 32 buffers per target respecified per use, 2 client memory (no GL buffer).
//
// Its time goes to the "ring" statistics without two clock reads on every Map and Unmap: a Map
// that re-specifies storage (wrap, growth, every pool use, a new arena) is timed with its Unmap,
// and of the others one at a random interval of 1 to 255 is, counting for all the others of
// its interval. Counts and bytes are exact.
struct StreamRing {
  uint32_t buffer = 0;
  uint32_t target = 0;
  uint64_t capacity = 0;
  uint64_t used = 0;
  bool mapped = false;
  uint8_t* staging = nullptr;
  uint64_t stagingCapacity = 0;
  uint64_t mapOffset = 0;
  uint64_t mapSize = 0;
  int32_t mode = 0;          // the stream option at Init
  uint32_t mapBuffer = 0;    // the GL buffer the open mapping writes (the pool buffer in mode 1)
  bool plainMapping = false;  // the open mapping is MapVertices' usual case: Unmap only unmaps

  StreamRing() = default;
  StreamRing(const StreamRing&) = delete;
  StreamRing& operator=(const StreamRing&) = delete;
  ~StreamRing() { Destroy(); }

  // size: bytes of the ring (and of the client arena in mode 2). True when it is usable.
  bool Init(uint32_t glTarget, uint64_t size);
  // Room for size bytes at the given alignment: returns the write pointer and stores in *offset
  // the GL buffer offset (or the client address in mode 2). Null when no room can be had.
  void* Map(GLCache& cache, uint64_t size, uint32_t alignment, uint64_t* offset);
  // Room for count vertices of stride bytes (stride above 0) at a whole number of vertices from
  // the ring's origin (and at a multiple of 4), so that a draw reaches them through its first-
  // vertex argument while attribute pointers at the origin stay as they are. Returns the write
  // pointer; *origin receives the GL offset or client address the vertex indices count from (0
  // in mode 0, the arena in mode 2, the new buffer's start in mode 1) and *first the index of the
  // first vertex written. Null when no room can be had.
  //
  // Every draw from caller memory comes here: the usual case (the ring mode, a mapping, the slot
  // after the last draw's vertices with room left, no time sample due) is built into the caller.
  [[gnu::always_inline]] void* MapVertices(GLCache& cache, uint32_t stride, uint32_t count, uint64_t* origin,
                                           uint64_t* first) {
    const uint64_t size = static_cast<uint64_t>(count) * stride;
    const uint64_t at = slotIndex * stride;
    if (mode != 0 || used != slotPosition || stride != slotStride || untilSample <= 1 || size == 0 ||
        at + size > capacity || !g_glcaps.map) {
      return MapVerticesPlaced(cache, stride, count, origin, first);
    }
    --untilSample;
    timedWeight = 0;
    mapped = false;
    mapSize = size;
    g_stats.n[kStatRing] += 1;
    g_stats.bytes[kStatRing] += size;
    mapBuffer = buffer;
    cache.BindBuffer(target, buffer);
    used = at + size;
    mapOffset = at;
    void* p = glMapBufferRange(target, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(size),
                               GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    if (p) {
      mapped = plainMapping = true;
    } else {
      p = MapFailed(size);
      if (!p) return nullptr;
    }
    *origin = 0;
    *first = slotIndex;
    const uint64_t step = VertexStep(stride);
    slotPosition = used;
    slotIndex = (slotIndex + count + step - 1) & ~(step - 1);
    return p;
  }
  // Hands the written bytes to GL. The ring's buffer must still be bound to the target.
  void Unmap() {
    if (plainMapping) {
      glUnmapBuffer(target);
      mapped = plainMapping = false;
      return;
    }
    UnmapTimed();
  }
  void Destroy();
  // The buffer the last Map wrote into: attributes and indices point at it (0 in mode 2).
  uint32_t CurrentBuffer() const { return mapBuffer; }

 private:
  // Where the next bytes go: used in mode 0, the arena position in mode 2 (0 in mode 1).
  uint64_t Position() const {
    if (mode == 2) return s_nerimArenaPos[target == GL_ELEMENT_ARRAY_BUFFER ? 1 : 0];
    return mode == 0 ? used : 0;
  }
  // Room for size bytes at the relative position at (already aligned), or at 0 when storage must
  // be re-specified for them; *placed receives the position used. Place and PlaceRing are on
  // every draw's way: built into their callers (all in zd3d_layout.cpp).
  [[gnu::always_inline]] inline void* Place(GLCache& cache, uint64_t size, uint64_t at, uint64_t* placed);
  // Place by mode: the ring, the pool, the client arena.
  [[gnu::always_inline]] inline void* PlaceRing(GLCache& cache, uint64_t size, uint64_t at, uint64_t* placed);
  void* PlacePool(GLCache& cache, uint64_t size, uint64_t* placed);
  void* PlaceArena(GLCache& cache, uint64_t size, uint64_t at, uint64_t* placed);
  // Mode 0: new storage (grown to fit size, or orphaned at the same capacity, a wrap); returns
  // the position the bytes then go to.
  uint64_t Respecify(uint64_t size);
  // Mode 0: maps the range, or switches the `map` option off when the driver cannot (null).
  void* MapRange(uint64_t at, uint64_t size);
  // Switches the `map` option off after a failed mapping, with one warning.
  void MapOff();
  // After a failed mapping: MapOff, and the staging memory for size bytes instead.
  void* MapFailed(uint64_t size);
  // MapVertices by way of Place, for every case but the usual one.
  void* MapVerticesPlaced(GLCache& cache, uint32_t stride, uint32_t count, uint64_t* origin, uint64_t* first);
  // Unmap for the other modes, the sub-data way and timed mappings.
  void UnmapTimed();
  // Vertices start at multiples of the stride that are multiples of 4 as well: every step-th
  // vertex index (a power of two).
  static uint64_t VertexStep(uint32_t stride) { return (stride & 3) == 0 ? 1 : (stride & 1) == 0 ? 2 : 4; }
  // The staging memory, grown to hold size bytes; null when it cannot be.
  void* Staging(uint64_t size);
  // Starts the ring time of one Map (heavy ones always): the start, or 0 when it is not timed.
  double BeginTiming(bool heavy) {
    if (!heavy && --untilSample != 0) {
      timedWeight = 0;
      return 0;
    }
    return StartTiming(heavy);
  }
  double StartTiming(bool heavy);
  void EndTiming(double start) const {
    if (timedWeight > 0) AddTime(start);
  }
  void AddTime(double start) const;

  // The vertex placement of the last MapVertices: at position slotPosition, vertices of
  // slotStride bytes may start at index slotIndex (so that the next call needs no division).
  uint64_t slotPosition = ~0ull;
  uint32_t slotStride = 0;
  uint64_t slotIndex = 0;

  // Ring time: calls of the plain path until the next timed one, how many calls that one stands
  // for, the generator of the intervals, and whether (and for how many) the open mapping is timed.
  uint32_t untilSample = 1;
  uint32_t sampleWeight = 1;
  uint32_t sampleSeed = 0x9E3779B9u;
  double timedWeight = 0;
};

// Points attribute slot at its data through the mirror: enables the array when the mirror has it
// disabled; binds GL_ARRAY_BUFFER and calls glVertexAttribPointer only when the record differs.
void SetAttrib(GLStateMirror& mirror, uint32_t slot, uint32_t buffer, uint64_t offset, int32_t stride, uint32_t type,
               uint8_t components, uint8_t normalized);
// Disables every enabled attribute array (0..11) whose bit is not in mask.
void DisableUnusedAttribs(GLStateMirror& mirror, uint32_t mask);

}  // namespace zd3d
