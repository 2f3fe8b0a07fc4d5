// The stream rings in their three modes on a real GL ES 3 context (game thread), the `map`
// option's fallback when a mapping fails, and attribute binding through the GL state mirror.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "D3dGameThread.h"
#include "LogCapture.h"
#include "zd3d_egl.h"
#include "zd3d_layout.h"

namespace {

using nerim::test::D3dGameThread;

constexpr const char* kMapWarning = "glMapBufferRange basarisiz, subdata yoluna geciliyor";

// Restores the options a test changes.
struct CapsGuard {
  zd3d::GlCaps saved = zd3d::g_glcaps;
  ~CapsGuard() { zd3d::g_glcaps = saved; }
};

// What GL holds in buffer name at [offset, offset + size).
std::vector<uint8_t> ReadBuffer(uint32_t target, uint32_t name, uint64_t offset, uint64_t size) {
  std::vector<uint8_t> out(size);
  glBindBuffer(target, name);
  const void* p = glMapBufferRange(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), GL_MAP_READ_BIT);
  if (p) {
    std::memcpy(out.data(), p, size);
    glUnmapBuffer(target);
  } else {
    out.clear();
  }
  glBindBuffer(target, 0);
  return out;
}

std::vector<uint8_t> Pattern(uint64_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

// One Map / copy / Unmap through the ring; returns the offset Map gave.
uint64_t Put(zd3d::StreamRing& ring, zd3d::GLCache& cache, const std::vector<uint8_t>& bytes, uint32_t align = 4) {
  uint64_t offset = ~0ull;
  void* p = ring.Map(cache, bytes.size(), align, &offset);
  EXPECT_NE(p, nullptr);
  if (p) std::memcpy(p, bytes.data(), bytes.size());
  ring.Unmap();
  return offset;
}

class StreamRingTest : public ::testing::TestWithParam<bool> {  // param: the `map` option
 protected:
  void SetUp() override { ASSERT_EQ(D3dGameThread::Get().init().result, 1); }
};

// Mode 0: aligned placement one after another, the wrap that orphans the buffer (counted), and
// the growth of a too-small ring, whose next request continues after the large one.
TEST_P(StreamRingTest, RingPlacesWrapsAndGrows) {
  D3dGameThread::Get().Run([] {
    CapsGuard caps;
    zd3d::g_glcaps.stream = 0;
    zd3d::g_glcaps.map = GetParam();
    zd3d::GLCache cache;
    zd3d::StreamRing ring;
    ASSERT_TRUE(ring.Init(GL_ARRAY_BUFFER, 1024));
    EXPECT_NE(ring.buffer, 0u);
    EXPECT_EQ(ring.capacity, 1024u);

    const auto a = Pattern(100, 1), b = Pattern(10, 50), c = Pattern(10, 90);
    EXPECT_EQ(Put(ring, cache, a), 0u);
    EXPECT_EQ(ring.CurrentBuffer(), ring.buffer);
    EXPECT_EQ(cache.arrayBuffer, ring.buffer);
    EXPECT_EQ(Put(ring, cache, b), 100u);
    EXPECT_EQ(Put(ring, cache, c), 112u);  // 110 rounded up to 4
    EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, ring.buffer, 0, 100), a);
    EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, ring.buffer, 100, 10), b);
    EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, ring.buffer, 112, 10), c);
    cache.Forget();  // ReadBuffer bound behind the cache's back

    const uint64_t wraps = zd3d::g_stats.ring_wraps;
    const auto d = Pattern(1000, 3);
    EXPECT_EQ(Put(ring, cache, d), 0u);
    EXPECT_EQ(zd3d::g_stats.ring_wraps, wraps + 1);
    EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, ring.buffer, 0, 1000), d);
    cache.Forget();

    const auto big = Pattern(3000, 9), after = Pattern(8, 200);
    EXPECT_EQ(Put(ring, cache, big), 0u);
    EXPECT_EQ(ring.capacity, 4096u);
    EXPECT_EQ(zd3d::g_stats.ring_wraps, wraps + 1);  // growth is no wrap
    EXPECT_EQ(Put(ring, cache, after), 3000u);
    EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, ring.buffer, 0, 3000), big);
    EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, ring.buffer, 3000, 8), after);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(zd3d::g_glcaps.map, GetParam());  // a working mapping never switches it off
    ring.Destroy();
    EXPECT_EQ(ring.buffer, 0u);
  });
}

INSTANTIATE_TEST_SUITE_P(MapOption, StreamRingTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Mapped" : "SubData"; });

TEST(StreamRingModes, MapCountsTimeCallsAndBytes) {
  ASSERT_EQ(D3dGameThread::Get().init().result, 1);
  D3dGameThread::Get().Run([] {
    CapsGuard caps;
    for (int mode = 0; mode < 3; ++mode) {
      SCOPED_TRACE("mode " + std::to_string(mode));
      zd3d::g_glcaps.stream = mode;
      zd3d::GLCache cache;
      zd3d::StreamRing ring;
      ASSERT_TRUE(ring.Init(GL_ELEMENT_ARRAY_BUFFER, 4096));
      const uint64_t n = zd3d::g_stats.n[zd3d::kStatRing], bytes = zd3d::g_stats.bytes[zd3d::kStatRing];
      Put(ring, cache, Pattern(64, 1));
      Put(ring, cache, Pattern(36, 2));
      EXPECT_EQ(zd3d::g_stats.n[zd3d::kStatRing], n + 2);  // Unmap adds time, not a count
      EXPECT_EQ(zd3d::g_stats.bytes[zd3d::kStatRing], bytes + 100);
      ring.Destroy();
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
  });
}

// Mode 1: each Map takes the next of 32 buffers (the first is the ring's own) and hands the
// data over whole; the 33rd Map comes back to the first buffer.
TEST(StreamRingModes, PoolCyclesThirtyTwoBuffers) {
  ASSERT_EQ(D3dGameThread::Get().init().result, 1);
  D3dGameThread::Get().Run([] {
    CapsGuard caps;
    zd3d::g_glcaps.stream = 1;
    zd3d::GLCache cache;
    zd3d::StreamRing ring;
    ASSERT_TRUE(ring.Init(GL_ARRAY_BUFFER, 1024));
    EXPECT_EQ(zd3d::s_nerimPool[0][0], ring.buffer);
    std::vector<uint32_t> used;
    for (int i = 0; i < zd3d::kStreamPoolSize + 1; ++i) {
      const auto bytes = Pattern(48 + i, static_cast<uint8_t>(i));
      EXPECT_EQ(Put(ring, cache, bytes), 0u);
      used.push_back(ring.CurrentBuffer());
      EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, ring.CurrentBuffer(), 0, bytes.size()), bytes) << "map " << i;
      cache.Forget();
    }
    EXPECT_EQ(used[0], ring.buffer);
    for (int i = 1; i < zd3d::kStreamPoolSize; ++i) {
      EXPECT_NE(used[i], 0u);
      for (int j = 0; j < i; ++j) EXPECT_NE(used[i], used[j]);
    }
    EXPECT_EQ(used[zd3d::kStreamPoolSize], used[0]);
    ring.Destroy();
    for (uint32_t name : zd3d::s_nerimPool[0]) EXPECT_EQ(name, 0u);
    EXPECT_EQ(zd3d::s_nerimNext[0], 0u);
    EXPECT_FALSE(glIsBuffer(used[5]));
  });
}

// Mode 2: no GL buffer; the offset is the client address; a request larger than the arena
// replaces it by one at least twice the request; a request that does not fit starts over at 0.
TEST(StreamRingModes, ClientMemoryArena) {
  ASSERT_EQ(D3dGameThread::Get().init().result, 1);
  D3dGameThread::Get().Run([] {
    CapsGuard caps;
    zd3d::g_glcaps.stream = 2;
    zd3d::GLCache cache;
    cache.arrayBuffer = 77;  // anything: Map must bind 0
    zd3d::StreamRing ring;
    ASSERT_TRUE(ring.Init(GL_ARRAY_BUFFER, 1 << 20));
    EXPECT_EQ(ring.buffer, 0u);

    const auto a = Pattern(100, 5);
    uint64_t offset = 0;
    uint8_t* p = static_cast<uint8_t*>(ring.Map(cache, a.size(), 4, &offset));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(offset, reinterpret_cast<uintptr_t>(p));
    EXPECT_EQ(ring.CurrentBuffer(), 0u);
    EXPECT_EQ(cache.arrayBuffer, 0u);
    std::memcpy(p, a.data(), a.size());
    ring.Unmap();
    EXPECT_EQ(std::vector<uint8_t>(p, p + a.size()), a);  // Unmap leaves the bytes where they are

    uint8_t* q = static_cast<uint8_t*>(ring.Map(cache, 10, 16, &offset));
    ring.Unmap();
    EXPECT_EQ(q, zd3d::s_nerimArena[0] + (p - zd3d::s_nerimArena[0] + 100 + 15) / 16 * 16);

    // Larger than any arena an earlier test left behind, so that it is replaced.
    const uint64_t big = std::max<uint64_t>(3 << 20, zd3d::s_nerimArenaSize[0] + 1);
    uint8_t* r = static_cast<uint8_t*>(ring.Map(cache, big, 4, &offset));
    ASSERT_NE(r, nullptr);
    ring.Unmap();
    EXPECT_GE(zd3d::s_nerimArenaSize[0], 2 * big);
    EXPECT_EQ(r, zd3d::s_nerimArena[0]);
    std::memset(r, 0xAB, big);  // the whole request is writable (ASan checks it)

    // The rest of the arena cannot hold another request this size: it starts over at 0.
    const uint64_t rest = zd3d::s_nerimArenaSize[0] - zd3d::s_nerimArenaPos[0];
    uint8_t* s = static_cast<uint8_t*>(ring.Map(cache, rest + 4, 4, &offset));
    ring.Unmap();
    EXPECT_EQ(s, zd3d::s_nerimArena[0]);
    ring.Destroy();
  });
}

// The `map` option as the rings read it: a mapping that fails (here because the buffer is
// already mapped) switches the option off for the process with one warning, and the data then
// travels by glBufferSubData, correctly, for this and every later request.
TEST(StreamRingModes, FailedMappingFallsBackToSubDataOnce) {
  ASSERT_EQ(D3dGameThread::Get().init().result, 1);
  nerim::test::LogCapture log;
  D3dGameThread::Get().Run([] {
    CapsGuard caps;
    zd3d::g_glcaps.stream = 0;
    zd3d::g_glcaps.map = true;
    zd3d::GLCache cache;
    zd3d::StreamRing ring;
    ASSERT_TRUE(ring.Init(GL_ARRAY_BUFFER, 4096));

    // Hold a mapping of the ring's buffer so that the ring's own glMapBufferRange fails.
    glBindBuffer(GL_ARRAY_BUFFER, ring.buffer);
    ASSERT_NE(glMapBufferRange(GL_ARRAY_BUFFER, 0, 16, GL_MAP_WRITE_BIT), nullptr);
    cache.arrayBuffer = ring.buffer;

    const auto a = Pattern(64, 11);
    uint64_t offset = 1;
    void* p = ring.Map(cache, a.size(), 4, &offset);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, static_cast<void*>(ring.staging));
    EXPECT_EQ(offset, 0u);
    EXPECT_FALSE(ring.mapped);
    EXPECT_FALSE(zd3d::g_glcaps.map);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));  // the failure's error was drained
    std::memcpy(p, a.data(), a.size());
    glUnmapBuffer(GL_ARRAY_BUFFER);  // let go before the ring hands its bytes over
    ring.Unmap();
    EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, ring.buffer, 0, 64), a);
    cache.Forget();

    const auto b = Pattern(80, 33);
    EXPECT_EQ(Put(ring, cache, b), 64u);
    EXPECT_FALSE(ring.mapped);
    EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, ring.buffer, 64, 80), b);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ring.Destroy();
  });
  int warnings = 0;
  for (const auto& line : log.Lines())
    if (line.text.find(kMapWarning) != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1);
}

// ---- vertices placed for a first-vertex draw ----

// One MapVertices / copy / Unmap; the index of the first vertex and the origin it counts from.
struct Placed {
  uint64_t first = ~0ull, origin = ~0ull;
  uint32_t buffer = 0;
};
Placed PutVertices(zd3d::StreamRing& ring, zd3d::GLCache& cache, uint32_t stride, const std::vector<uint8_t>& bytes) {
  Placed out;
  const uint32_t count = static_cast<uint32_t>(bytes.size() / stride);
  void* p = ring.MapVertices(cache, stride, count, &out.origin, &out.first);
  EXPECT_NE(p, nullptr);
  if (p) std::memcpy(p, bytes.data(), bytes.size());
  ring.Unmap();
  out.buffer = ring.CurrentBuffer();
  return out;
}

// Mode 0: each request starts at the first whole vertex after the last one that is also a
// multiple of 4 bytes, so a draw reaches it by index from offset 0; a request that does not fit
// orphans the ring and starts at vertex 0.
TEST_P(StreamRingTest, VerticesLieAtWholeVerticesFromTheOrigin) {
  D3dGameThread::Get().Run([] {
    CapsGuard caps;
    zd3d::g_glcaps.stream = 0;
    zd3d::g_glcaps.map = GetParam();
    zd3d::GLCache cache;
    zd3d::StreamRing ring;
    ASSERT_TRUE(ring.Init(GL_ARRAY_BUFFER, 1024));
    struct Step {
      uint32_t stride, count;
      uint64_t first;  // expected
      bool wraps;
    };
    const Step steps[] = {
        {24, 4, 0, false},   // bytes 0..96
        {24, 4, 4, false},   // 96..192
        {28, 3, 7, false},   // 196: the first multiple of 28 from 192
        {18, 2, 16, false},  // 288: multiples of 36 only (18 is not a multiple of 4)
        {9, 3, 36, false},   // 324: multiples of 36 (every 4th vertex)
        {24, 30, 0, true},   // 351 rounds to 360, 720 bytes more do not fit: vertex 0
        {24, 1, 30, false},  // right after: 720
        {20, 2, 38, false},  // 744 rounds to 760
    };
    uint64_t wraps = zd3d::g_stats.ring_wraps;
    uint8_t seed = 1;
    for (const Step& step : steps) {
      SCOPED_TRACE(std::to_string(step.stride) + " x " + std::to_string(step.count));
      const auto bytes = Pattern(uint64_t{step.stride} * step.count, seed++);
      const Placed placed = PutVertices(ring, cache, step.stride, bytes);
      EXPECT_EQ(placed.first, step.first);
      EXPECT_EQ(placed.origin, 0u);
      EXPECT_EQ(placed.buffer, ring.buffer);
      if (step.wraps) ++wraps;
      EXPECT_EQ(zd3d::g_stats.ring_wraps, wraps);
      EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, ring.buffer, placed.first * step.stride, bytes.size()), bytes);
      cache.Forget();
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ring.Destroy();
  });
}

// The other modes: the pool hands each request a buffer of its own (vertex 0 at offset 0); the
// client arena counts vertices from its start, at multiples of 4 bytes.
TEST(StreamRingModes, VerticesFromThePoolAndTheArena) {
  ASSERT_EQ(D3dGameThread::Get().init().result, 1);
  D3dGameThread::Get().Run([] {
    CapsGuard caps;
    const uint32_t strides[] = {28, 18, 24, 28};
    for (int mode = 1; mode <= 2; ++mode) {
      SCOPED_TRACE("mode " + std::to_string(mode));
      zd3d::g_glcaps.stream = mode;
      zd3d::GLCache cache;
      zd3d::StreamRing ring;
      ASSERT_TRUE(ring.Init(GL_ARRAY_BUFFER, 1 << 16));
      uint8_t seed = 7;
      for (uint32_t stride : strides) {
        const auto bytes = Pattern(uint64_t{stride} * 5, seed++);
        const Placed placed = PutVertices(ring, cache, stride, bytes);
        if (mode == 1) {
          EXPECT_EQ(placed.first, 0u);
          EXPECT_EQ(placed.origin, 0u);
          EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, placed.buffer, 0, bytes.size()), bytes);
          cache.Forget();
        } else {
          EXPECT_EQ(placed.buffer, 0u);
          EXPECT_EQ(placed.origin, reinterpret_cast<uintptr_t>(zd3d::s_nerimArena[0]));
          EXPECT_EQ(placed.first * stride % 4, 0u);
          const uint8_t* at = reinterpret_cast<const uint8_t*>(placed.origin + placed.first * stride);
          EXPECT_EQ(std::vector<uint8_t>(at, at + bytes.size()), bytes);
        }
      }
      ring.Destroy();
      glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
  });
}

// ---- ring time ----

// A clock that moves one millisecond at every read, and counts the reads.
std::atomic<uint64_t> g_clockReads{0};
double CountingClock() {
  return static_cast<double>(++g_clockReads);
}

// The plain Map / Unmap pairs read the clock for a sample only, and a sample counts for the pairs
// of its interval (at most 255): the time stays the sum over all pairs, here 2 ms each (1 in Map,
// 1 in Unmap), up to the pairs since the last sample. A Map that re-specifies the storage is
// always timed, alone. Counts and bytes stay exact.
TEST(StreamRingModes, RingTimeIsSampledAndWeighted) {
  ASSERT_EQ(D3dGameThread::Get().init().result, 1);
  D3dGameThread::Get().Run([] {
    CapsGuard caps;
    zd3d::g_glcaps.stream = 0;
    zd3d::g_glcaps.map = true;
    zd3d::GLCache cache;
    zd3d::StreamRing ring;
    ASSERT_TRUE(ring.Init(GL_ARRAY_BUFFER, 1 << 20));
    zd3d::Stats_SetClock(CountingClock);
    const uint64_t reads = g_clockReads, n = zd3d::g_stats.n[zd3d::kStatRing];
    const uint64_t bytes = zd3d::g_stats.bytes[zd3d::kStatRing];
    const double ms = zd3d::g_stats.ms[zd3d::kStatRing];
    constexpr int kPairs = 4000;
    const auto small = Pattern(16, 3);
    for (int i = 0; i < kPairs; ++i) Put(ring, cache, small);
    const uint64_t plainReads = g_clockReads - reads;
    const double plainMs = zd3d::g_stats.ms[zd3d::kStatRing] - ms;
    EXPECT_LT(plainReads, kPairs / 8u) << "at most a few clock reads in a hundred pairs";
    EXPECT_GT(plainReads, 0u);
    EXPECT_EQ(plainReads % 4, 0u) << "a sample times both its Map and its Unmap";
    EXPECT_LE(plainMs, 2.0 * kPairs);
    EXPECT_GE(plainMs, 2.0 * (kPairs - 255));
    EXPECT_EQ(zd3d::g_stats.n[zd3d::kStatRing], n + kPairs);
    EXPECT_EQ(zd3d::g_stats.bytes[zd3d::kStatRing], bytes + 16u * kPairs);

    const uint64_t before = g_clockReads;
    const double msBefore = zd3d::g_stats.ms[zd3d::kStatRing];
    Put(ring, cache, Pattern(ring.capacity, 9));  // does not fit after the others: a wrap
    EXPECT_EQ(g_clockReads - before, 4u);
    EXPECT_EQ(zd3d::g_stats.ms[zd3d::kStatRing] - msBefore, 2.0);
    zd3d::Stats_SetClock(nullptr);
    ring.Destroy();
  });
}

// ---- attribute binding through the mirror ----

class AttribMirrorTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(D3dGameThread::Get().init().result, 1); }
};

GLint AttribInt(GLuint slot, GLenum what) {
  GLint value = 0;
  glGetVertexAttribiv(slot, what, &value);
  return value;
}

TEST_F(AttribMirrorTest, UnchangedPointerCostsNoCallAndChangesDo) {
  D3dGameThread::Get().Run([] {
    GLuint vao = 0, buffers[2] = {};
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(2, buffers);
    for (GLuint b : buffers) {
      glBindBuffer(GL_ARRAY_BUFFER, b);
      glBufferData(GL_ARRAY_BUFFER, 256, nullptr, GL_STATIC_DRAW);
    }
    zd3d::GLStateMirror mirror;
    mirror.buffers.arrayBuffer = buffers[1];

    zd3d::SetAttrib(mirror, 2, buffers[0], 16, 24, GL_UNSIGNED_BYTE, 4, 1);
    EXPECT_EQ(AttribInt(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 1);
    EXPECT_EQ(AttribInt(2, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffers[0]));
    EXPECT_EQ(AttribInt(2, GL_VERTEX_ATTRIB_ARRAY_STRIDE), 24);
    EXPECT_EQ(AttribInt(2, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), 1);
    EXPECT_EQ(mirror.buffers.arrayBuffer, buffers[0]);

    // Changed behind the mirror: the same request must not touch GL, so GL keeps the stranger's values.
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    mirror.buffers.arrayBuffer = buffers[1];
    zd3d::SetAttrib(mirror, 2, buffers[0], 16, 24, GL_UNSIGNED_BYTE, 4, 1);
    EXPECT_EQ(AttribInt(2, GL_VERTEX_ATTRIB_ARRAY_STRIDE), 8);
    EXPECT_EQ(AttribInt(2, GL_VERTEX_ATTRIB_ARRAY_SIZE), 2);

    // Any field that differs re-points the attribute.
    struct Change {
      const char* name;
      uint32_t buffer;
      uint64_t offset;
      int32_t stride;
      uint32_t type;
      uint8_t components, normalized;
    };
    const Change changes[] = {{"buffer", buffers[1], 16, 24, GL_UNSIGNED_BYTE, 4, 1},
                              {"offset", buffers[1], 20, 24, GL_UNSIGNED_BYTE, 4, 1},
                              {"stride", buffers[1], 20, 28, GL_UNSIGNED_BYTE, 4, 1},
                              {"type", buffers[1], 20, 28, GL_FLOAT, 4, 1},
                              {"components", buffers[1], 20, 28, GL_FLOAT, 3, 1},
                              {"normalized", buffers[1], 20, 28, GL_FLOAT, 3, 0}};
    for (const Change& c : changes) {
      SCOPED_TRACE(c.name);
      glVertexAttribPointer(2, 1, GL_SHORT, GL_TRUE, 4, nullptr);  // a stranger again
      zd3d::SetAttrib(mirror, 2, c.buffer, c.offset, c.stride, c.type, c.components, c.normalized);
      EXPECT_EQ(AttribInt(2, GL_VERTEX_ATTRIB_ARRAY_STRIDE), c.stride);
      EXPECT_EQ(AttribInt(2, GL_VERTEX_ATTRIB_ARRAY_SIZE), c.components);
      EXPECT_EQ(AttribInt(2, GL_VERTEX_ATTRIB_ARRAY_TYPE), static_cast<GLint>(c.type));
      EXPECT_EQ(AttribInt(2, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), c.normalized);
      void* pointer = nullptr;
      glGetVertexAttribPointerv(2, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), c.offset);
    }

    // A deleted buffer makes its records unknown, so the next identical request re-points.
    mirror.ForgetBuffer(buffers[1]);
    EXPECT_FALSE(mirror.attrib[2].known);
    EXPECT_EQ(mirror.buffers.arrayBuffer, 0u);

    // Disabling: only enabled slots outside the mask.
    for (uint32_t slot : {0u, 1u, 3u}) zd3d::SetAttrib(mirror, slot, buffers[0], 0, 12, GL_FLOAT, 3, 0);
    zd3d::DisableUnusedAttribs(mirror, (1u << 0) | (1u << 3));
    EXPECT_EQ(AttribInt(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 1);
    EXPECT_EQ(AttribInt(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 0);
    EXPECT_EQ(AttribInt(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 0);
    EXPECT_EQ(AttribInt(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 1);
    EXPECT_EQ(mirror.enabledAttribs, (1u << 0) | (1u << 3));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(2, buffers);
  });
}

}  // namespace
