/*
 * Turns FVF codes into attribute layouts, places streamed vertex and index data where GL can read
 * it, and sets attributes through a mirror that skips redundant calls. A ring runs in one of three
 * modes fixed by Init: one buffer filled front to back (0), a pool of buffers used in turn (1), or
 * client memory (2). Mapping reserves room through Place and returns a pointer to fill; unmapping
 * must follow before the draw, since it passes the bytes to GL in modes 0 and 1. Pools and arenas
 * are shared by rings with the same target index.
 */
#include "zd3d_layout.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "NerimMainIOS.h"
#include "zd3d_egl.h"
#include "zd3d_log.h"

namespace {

int TargetIndex(uint32_t target) { return target == GL_ELEMENT_ARRAY_BUFFER ? 1 : 0; }

// Powers of two use a mask, other alignments a division: 13 goes to 16 for 4 and to 24 for 12.
// Alignments 0 and 1 leave the value alone.
uint64_t AlignUp(uint64_t value, uint32_t alignment) {
  if (alignment <= 1) return value;
  if ((alignment & (alignment - 1)) == 0) return (value + alignment - 1) & ~static_cast<uint64_t>(alignment - 1);
  return (value + alignment - 1) / alignment * alignment;
}

// Client arenas outgrown by a larger request, with the draw during which they were replaced: the
// attributes of that draw may still point into them, so they are freed only by a later draw.
struct RetiredArena {
  uint8_t* memory;
  uint64_t draw;
};
std::vector<RetiredArena> s_retired[2];

// Frees what is still retired at process exit (the lists themselves go away then).
struct RetiredArenaReaper {
  // Statics are destroyed in reverse order of definition, so this runs while s_retired still
  // exists. The arenas currently in use are not in the lists and are not freed here.
  ~RetiredArenaReaper() {
    for (std::vector<RetiredArena>& list : s_retired) {
      for (const RetiredArena& r : list) std::free(r.memory);
      list.clear();
    }
  }
} s_retiredReaper;

void FreeRetiredArenas(int index) {
  std::vector<RetiredArena>& list = s_retired[index];
  for (size_t i = 0; i < list.size();) {
    // The last entry moves into the freed place, so i stays put to examine it next.
    if (list[i].draw != zd3d::g_stats.draws) {
      std::free(list[i].memory);
      list[i] = list.back();
      list.pop_back();
    } else {
      ++i;
    }
  }
}

// The binding of target as GL has it (the ring's setup must not disturb the device's mirror).
GLuint BoundBuffer(uint32_t target) {
  GLint bound = 0;
  glGetIntegerv(target == GL_ELEMENT_ARRAY_BUFFER ? GL_ELEMENT_ARRAY_BUFFER_BINDING : GL_ARRAY_BUFFER_BINDING,
                &bound);
  return static_cast<GLuint>(bound);
}

}  // namespace

namespace zd3d {

// The first index is that of TargetIndex: 0 for vertices, 1 for indices. A pool name of 0 has not
// been generated yet.
uint32_t s_nerimPool[2][kStreamPoolSize];
uint32_t s_nerimNext[2];
uint8_t* s_nerimArena[2];
uint64_t s_nerimArenaPos[2];
uint64_t s_nerimArenaSize[2];

// ---- layouts --------------------------------------------------------------------------------

bool BuildFVFLayout(uint32_t fvf, VLayout* layout) {
  // Clearing first means a rejected code leaves count and stride at 0, which FVFStride then
  // returns.
  std::memset(layout, 0, sizeof *layout);
  // Bit 0x4000 belongs to the Direct3D 9 position forms (XYZW): the fixed-function programs only
  // read x, y, z of a transformed position, and masking the bit off would read every later
  // element four bytes early. No layout, so nothing is drawn.
  if (fvf & kFVFPositionW) return false;
  uint32_t o = 0;
  // Records the element at the current offset without moving it; the caller advances o by the
  // element's size afterwards.
  auto add = [&](uint8_t slot, uint8_t components, uint8_t normalized, uint32_t type) {
    VElement& e = layout->elements[layout->count++];
    e.slot = slot;
    e.stream = 0;
    e.components = components;
    e.normalized = normalized;
    e.offset = static_cast<uint16_t>(o);
    e.type = type;
  };

  const uint32_t position = fvf & 0x0E;
  if (position == 0x02) {
    add(0, 3, 0, GL_FLOAT);
    o = 12;
  } else if (position == 0x04) {
    add(0, 4, 0, GL_FLOAT);
    layout->rhw = 1;
    o = 16;
  } else if (position >= 0x06) {
    add(0, 3, 0, GL_FLOAT);
    // Each step of 2 in the position code adds one float: code 0x08 gives 12 + 4*2 = 20 bytes.
    o = 12 + 4 * ((position - 0x04) / 2);  // blend weights follow the position, unread
  }
  if (fvf & 0x10) {
    add(1, 3, 0, GL_FLOAT);
    layout->normal = 1;
    o += 12;
  }
  if (fvf & 0x20) o += 4;  // point size, unread
  if (fvf & 0x40) {
    add(2, 4, 1, GL_UNSIGNED_BYTE);
    layout->diffuse = 1;
    o += 4;
  }
  if (fvf & 0x80) {
    add(3, 4, 1, GL_UNSIGNED_BYTE);
    layout->specular = 1;
    o += 4;
  }
  const uint32_t sets = std::min<uint32_t>((fvf >> 8) & 0x0F, 8);
  // Indexed by the two-bit size code of a set, whose order is not ascending: 0 means two floats
  // and 3 means one.
  static const uint8_t kComponents[4] = {2, 3, 4, 1};
  for (uint32_t n = 0; n < sets; ++n) {
    const uint8_t c = kComponents[(fvf >> (16 + 2 * n)) & 3];
    add(static_cast<uint8_t>(4 + n), c, 0, GL_FLOAT);
    layout->texSize[n] = c;
    o += 4u * c;
  }
  // For 0x112 (position, normal, one set of two floats) the stride is 12 + 12 + 8 = 32.
  layout->stride = o;
  layout->streamMask = 1;
  return true;
}

uint32_t FVFStride(uint32_t fvf) {
  VLayout layout;
  BuildFVFLayout(fvf, &layout);
  return layout.stride;
}

// ---- stream rings ---------------------------------------------------------------------------

bool StreamRing::Init(uint32_t glTarget, uint64_t size) {
  // Has to run before mode and target are overwritten, because it uses the old values to find the
  // pool to release.
  Destroy();
  mode = std::clamp(g_glcaps.stream, 0, 2);
  target = glTarget;
  capacity = size;
  used = 0;
  const int index = TargetIndex(target);
  // No GL buffer is needed here; the shared arena is allocated by the first placement.
  if (mode == 2) {
    s_nerimArenaPos[index] = 0;
    return true;
  }
  const GLuint previous = BoundBuffer(target);
  glGenBuffers(1, &buffer);
  glBindBuffer(target, buffer);
  glBufferData(target, static_cast<GLsizeiptr>(size), nullptr, GL_STREAM_DRAW);
  glBindBuffer(target, previous);
  if (mode == 1) {
    s_nerimPool[index][0] = buffer;
    s_nerimNext[index] = 0;
  }
  return buffer != 0;
}

// Heavy operations are timed with weight 1. The others are sampled at random intervals of 1 to
// 255, and a sample is weighted by the interval drawn before it: after an interval of 40 its time
// counts 40 times. sampleSeed must not be 0, since xorshift maps 0 to itself.
double StreamRing::StartTiming(bool heavy) {
  if (heavy) {
    timedWeight = 1;
  } else {
    timedWeight = sampleWeight;
    // xorshift32: intervals that no repeating pattern of draws can fall in step with.
    uint32_t x = sampleSeed;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    sampleSeed = x;
    untilSample = sampleWeight = 1 + x % 255;
  }
  return Stats_Now();
}

void StreamRing::AddTime(double start) const {
  g_stats.ms[kStatRing] += (Stats_Now() - start) * timedWeight;
}

void* StreamRing::PlaceArena(GLCache& cache, uint64_t size, uint64_t at, uint64_t* placed) {
  const int index = TargetIndex(target);
  FreeRetiredArenas(index);
  uint8_t*& arena = s_nerimArena[index];
  uint64_t& arenaSize = s_nerimArenaSize[index];
  uint64_t& pos = s_nerimArenaPos[index];
  const bool grow = !arena || arenaSize < size;
  const double start = BeginTiming(grow);
  if (grow) {
    // Growing to at least twice the request keeps reallocations rare: from 65536, a request of
    // 100000 leads to 262144. If malloc fails, the old arena and its position remain as they were.
    uint64_t grown = arena ? arenaSize : std::max<uint64_t>(capacity, 1);
    while (grown < size * 2) grown *= 2;
    uint8_t* memory = static_cast<uint8_t*>(std::malloc(grown));
    if (!memory) {
      EndTiming(start);
      return nullptr;
    }
    if (arena) s_retired[index].push_back({arena, g_stats.draws});
    arena = memory;
    arenaSize = grown;
    at = 0;
  }
  // Starting over needs no wait, because GL reads client memory during the draw call itself.
  if (at + size > arenaSize) at = 0;
  pos = at + size;
  // With buffer 0 bound, GL takes attribute and index offsets as addresses, which is why mapOffset
  // holds the full pointer.
  cache.BindBuffer(target, 0);
  mapBuffer = 0;
  mapOffset = reinterpret_cast<uintptr_t>(arena + at);
  *placed = at;
  EndTiming(start);
  return arena + at;
}

// Every placement takes the next buffer in turn and starts at offset 0. The data is written to
// staging memory, and UnmapTimed uploads it as the buffer's whole new content.
void* StreamRing::PlacePool(GLCache& cache, uint64_t size, uint64_t* placed) {
  const int index = TargetIndex(target);
  const double start = BeginTiming(true);
  uint32_t& next = s_nerimNext[index];
  uint32_t& name = s_nerimPool[index][next];
  next = (next + 1) % kStreamPoolSize;
  if (name == 0) glGenBuffers(1, &name);
  mapBuffer = name;
  cache.BindBuffer(target, name);
  mapOffset = 0;
  *placed = 0;
  void* p = Staging(size);
  EndTiming(start);
  return p;
}

inline void* StreamRing::PlaceRing(GLCache& cache, uint64_t size, uint64_t at, uint64_t* placed) {
  const bool grow = capacity < size;
  // With capacity 1000 and 900 used, a request of 200 wraps, while one of 1200 grows the buffer to
  // 2000. Both get fresh storage and start at 0.
  const bool wrap = !grow && at + size > capacity;
  const double start = BeginTiming(grow || wrap);
  mapBuffer = buffer;
  cache.BindBuffer(target, buffer);
  if (grow || wrap) at = Respecify(size);
  used = at + size;
  mapOffset = at;
  *placed = at;
  // GL rejects a mapping of length 0, so empty requests go to staging, as does a failed mapping.
  void* p = g_glcaps.map && size > 0 ? MapRange(at, size) : nullptr;
  if (!p) p = Staging(size);
  EndTiming(start);
  return p;
}

uint64_t StreamRing::Respecify(uint64_t size) {
  if (capacity < size) {
    // Doubling from 0 would never end.
    if (capacity == 0) capacity = 1;
    while (capacity < size) capacity *= 2;
  } else {
    ++g_stats.ring_wraps;
  }
  // Orphan the storage instead of waiting for draws still reading it.
  glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
  return 0;
}

void* StreamRing::MapRange(uint64_t at, uint64_t size) {
  // Unsynchronized mapping skips the wait for the GPU. This relies on the ring only handing out
  // bytes past those already used until Respecify replaces the storage.
  void* p = glMapBufferRange(target, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(size),
                             GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
  if (p) {
    mapped = true;
    return p;
  }
  MapOff();
  return nullptr;
}

// Draining the error queue keeps this failure from being blamed on a later call. The flag is
// shared, so all rings stop mapping.
void StreamRing::MapOff() {
  // A driver that cannot map goes the sub-data way for the rest of the process.
  while (glGetError() != GL_NO_ERROR) {
  }
  g_glcaps.map = false;
  __android_log_print(5, "ZibarD3D8", "glMapBufferRange basarisiz, subdata yoluna geciliyor");
}

void* StreamRing::MapFailed(uint64_t size) {
  MapOff();
  return Staging(size);
}

void* StreamRing::Staging(uint64_t size) {
  if (stagingCapacity < size || !staging) {
    const uint64_t grown = std::max<uint64_t>(size, 65536);
    uint8_t* memory = static_cast<uint8_t*>(std::realloc(staging, grown));
    // A failed realloc leaves the old block valid, so staging and its capacity are kept.
    if (!memory) return nullptr;
    staging = memory;
    stagingCapacity = grown;
  }
  return staging;
}

inline void* StreamRing::Place(GLCache& cache, uint64_t size, uint64_t at, uint64_t* placed) {
  mapped = plainMapping = false;
  mapSize = size;
  g_stats.n[kStatRing] += 1;
  g_stats.bytes[kStatRing] += size;
  if (mode == 0) return PlaceRing(cache, size, at, placed);
  return mode == 1 ? PlacePool(cache, size, placed) : PlaceArena(cache, size, at, placed);
}

void* StreamRing::Map(GLCache& cache, uint64_t size, uint32_t alignment, uint64_t* offset) {
  uint64_t placed = 0;
  void* p = Place(cache, size, AlignUp(Position(), alignment), &placed);
  // The caller's offset is written only on success. It is a byte offset in modes 0 and 1 and an
  // address in mode 2.
  if (p) *offset = mapOffset;
  return p;
}

// Starts the data at a whole multiple of the stride, so that successive draws can keep the same
// attribute origin and differ only in their first vertex. At position 100 with stride 12 and step
// 4, the unit is 48 bytes, the index 12 and the start byte 144.
void* StreamRing::MapVerticesPlaced(GLCache& cache, uint32_t stride, uint32_t count, uint64_t* origin,
                                    uint64_t* first) {
  const uint64_t step = VertexStep(stride);
  const uint64_t position = Position();
  uint64_t index;
  // If nothing was placed since the last call and the stride is the same, the rounded index is
  // already known and the division is saved.
  if (position == slotPosition && stride == slotStride) {
    index = slotIndex;
  } else {
    const uint64_t unit = step * stride;
    index = (position + unit - 1) / unit * step;
  }
  const uint64_t size = static_cast<uint64_t>(count) * stride;
  uint64_t placed = 0;
  void* p = Place(cache, size, index * stride, &placed);
  if (!p) return nullptr;
  if (placed != index * stride) index = 0;  // re-specified storage starts at 0
  *origin = mapOffset - placed;
  *first = index;
  slotPosition = Position();
  slotStride = stride;
  // The mask needs step to be a power of two: index 12 plus 5 vertices with step 4 gives 20.
  slotIndex = (index + count + step - 1) & ~(step - 1);
  return p;
}

// Works on whatever is bound to target, so the binding made by Place must still be in force. Mode
// 2 has nothing to upload.
void StreamRing::UnmapTimed() {
  const double start = timedWeight > 0 ? Stats_Now() : 0;
  if (mode == 0) {
    if (mapped) {
      glUnmapBuffer(target);
      mapped = false;
    } else if (mapSize > 0) {
      glBufferSubData(target, static_cast<GLintptr>(mapOffset), static_cast<GLsizeiptr>(mapSize), staging);
    }
  } else if (mode == 1) {
    glBufferData(target, static_cast<GLsizeiptr>(mapSize), staging, GL_STREAM_DRAW);
  }
  EndTiming(start);
}

void StreamRing::Destroy() {
  // GL names can only be deleted on the render thread with a ready context; otherwise they are
  // just forgotten, while the staging memory is freed either way.
  const bool gl = Egl_IsReady() && Egl_IsRenderThread();
  if (target != 0 && mode == 1) {
    const int index = TargetIndex(target);
    for (uint32_t& name : s_nerimPool[index]) {
      // The ring's own buffer is also slot 0 of the pool and is deleted once, below.
      if (name != 0 && name != buffer && gl) glDeleteBuffers(1, &name);
      name = 0;
    }
    s_nerimNext[index] = 0;
  }
  if (buffer != 0 && gl) glDeleteBuffers(1, &buffer);
  buffer = 0;
  mapBuffer = 0;
  std::free(staging);
  staging = nullptr;
  stagingCapacity = 0;
  capacity = used = 0;
  mapped = plainMapping = false;
}

// ---- attribute binding ----------------------------------------------------------------------

void SetAttrib(GLStateMirror& mirror, uint32_t slot, uint32_t buffer, uint64_t offset, int32_t stride, uint32_t type,
               uint8_t components, uint8_t normalized) {
  const uint32_t bit = 1u << slot;
  if (!(mirror.enabledAttribs & bit)) {
    glEnableVertexAttribArray(slot);
    mirror.enabledAttribs |= bit;
    ++mirror.attribEpoch;
  }
  GLAttribRecord& a = mirror.attrib[slot];
  if (a.known && a.buffer == buffer && a.offset == offset && a.stride == stride && a.type == type &&
      a.components == components && a.normalized == normalized) {
    return;
  }
  // glVertexAttribPointer captures the buffer bound to GL_ARRAY_BUFFER at that moment, so the
  // binding has to come first.
  mirror.buffers.BindBuffer(GL_ARRAY_BUFFER, buffer);
  glVertexAttribPointer(slot, components, type, normalized ? GL_TRUE : GL_FALSE, stride,
                        reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
  ++mirror.attribEpoch;
  a.known = true;
  a.buffer = buffer;
  a.offset = offset;
  a.stride = stride;
  a.type = type;
  a.components = components;
  a.normalized = normalized;
}

// Slots outside mask must be switched off, or a draw could still fetch through their old pointers.
// Their records stay known, so using a slot again with the same values only needs enabling.
void DisableUnusedAttribs(GLStateMirror& mirror, uint32_t mask) {
  const uint32_t unused = mirror.enabledAttribs & ~mask & ((1u << kMirrorAttribs) - 1);
  if (!unused) return;
  for (uint32_t slot = 0; slot < static_cast<uint32_t>(kMirrorAttribs); ++slot) {
    if (unused & (1u << slot)) glDisableVertexAttribArray(slot);
  }
  mirror.enabledAttribs &= ~unused;
  ++mirror.attribEpoch;
}

}  // namespace zd3d
