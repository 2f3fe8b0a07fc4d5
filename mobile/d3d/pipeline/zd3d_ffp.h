// The fixed-function pipeline as generated GLSL ES 3.00 programs: the 166-byte state key, the
// program records with their uniform locations and upload serials, the in-memory program cache
// and the on-disk program-binary cache ("glcache"). Render thread only, no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace zd3d {

// One texture stage of the key (16 bytes). Every field is a plain byte so that the key can be
// hashed and compared as raw memory.
struct FFStage {
  uint8_t colorOp = 0;         // D3DTEXTUREOP 2..26
  uint8_t alphaOp = 0;         // D3DTEXTUREOP 1..26
  uint8_t colorArg0 = 0;       // D3DTA & 0x3F, 0 when the operation does not read it
  uint8_t colorArg1 = 0;
  uint8_t colorArg2 = 0;
  uint8_t alphaArg0 = 0;
  uint8_t alphaArg1 = 0;
  uint8_t alphaArg2 = 0;
  uint8_t resultTemp = 0;      // result goes to the temporary register
  uint8_t usesTexture = 0;     // the stage reads a texture
  uint8_t bound = 0;           // a texture is bound (only with usesTexture)
  uint8_t border = 0;          // border addressing: bit 0 U, bit 1 V (only with bound)
  uint8_t texIndex = 0;        // texture-coordinate set 0..7 (only with bound)
  uint8_t texGen = 0;          // 0 none, 1 camera normal, 2 camera position, 3 reflection
  uint8_t transformCount = 0;  // texture transform components 0..4
  uint8_t projected = 0;       // projected texture coordinates
};

// Everything that changes the generated program's text. Bytes 36, 37 and the records of
// inactive stages stay 0 so that stale values never split one state into two programs.
struct FFKey {
  uint8_t rhw = 0;               // 0: pre-transformed vertices
  uint8_t normal = 0;            // 1
  uint8_t diffuse = 0;           // 2
  uint8_t specular = 0;          // 3
  uint8_t texSize[8] = {};       // 4..11: components of texture-coordinate sets (0 absent)
  uint8_t pointList = 0;         // 12
  uint8_t lighting = 0;          // 13
  uint8_t specularEnable = 0;    // 14
  uint8_t localViewer = 0;       // 15
  uint8_t normalizeNormals = 0;  // 16
  uint8_t diffuseSource = 0;     // 17: 0 material, 1 vertex diffuse, 2 vertex specular
  uint8_t ambientSource = 0;     // 18
  uint8_t specularSource = 0;    // 19
  uint8_t emissiveSource = 0;    // 20
  uint8_t lightCount = 0;        // 21: 0..8
  uint8_t lightType[8] = {};     // 22..29: 1 point, 2 spot, 3 directional
  uint8_t fogKind = 0;           // 30: 0 none, 1 vertex, 2 specular alpha, 3 table
  uint8_t fogMode = 0;           // 31: 1 exp, 2 exp2, 3 linear
  uint8_t rangeFog = 0;          // 32
  uint8_t alphaFunc = 0;         // 33: 0 none, else D3DCMPFUNC 1..7
  uint8_t addSpecular = 0;       // 34
  uint8_t stageCount = 0;        // 35: 0..8
  uint8_t zero[2] = {};          // 36, 37
  FFStage stage[8];              // 38 + 16 s

  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(this); }
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this); }
};
static_assert(sizeof(FFStage) == 16, "FFStage is 16 bytes");
static_assert(sizeof(FFKey) == 166, "FFKey is 166 bytes");
static_assert(offsetof(FFKey, stage) == 38, "stage records start at byte 38");

// The hash function of the key, the source hash and the device hash.
constexpr uint64_t kFFHashStart = 0x14650FB0739D0383ull;
constexpr uint64_t kFFHashMul = 0x100000001B3ull;
inline uint64_t FFHashBytes(uint64_t h, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * kFFHashMul;
  return h;
}
uint64_t FFKeyHash(const FFKey& key);
bool FFKeyEq(const FFKey& a, const FFKey& b);
inline bool operator==(const FFKey& a, const FFKey& b) { return FFKeyEq(a, b); }
inline bool operator!=(const FFKey& a, const FFKey& b) { return !FFKeyEq(a, b); }
struct FFKeyHasher {
  size_t operator()(const FFKey& key) const { return static_cast<size_t>(FFKeyHash(key)); }
};

// Uniform groups, one per change serial of the device, in the order of FFProgram's serials.
enum : uint32_t {
  kUniformTransform = 1u << 0,
  kUniformWorldView = 1u << 1,
  kUniformTextureMatrix = 1u << 2,
  kUniformMaterial = 1u << 3,
  kUniformLight = 1u << 4,
  kUniformFog = 1u << 5,
  kUniformTextureFactor = 1u << 6,
  kUniformAlphaRef = 1u << 7,
  kUniformBorder = 1u << 8,
  kUniformViewport = 1u << 9,
  kUniformAll = (1u << 10) - 1,
};

// The program of one key, owned by the cache. Locations are -1 when the program lacks the
// uniform; serials are the device's change serials last uploaded (0 when never).
struct FFProgram {
  uint32_t program = 0;  // 0 when building failed
  int32_t uMVP = -1;
  int32_t uWV = -1;
  int32_t uNM = -1;
  int32_t uRhw = -1;
  int32_t uTM[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int32_t uMD = -1;
  int32_t uMA = -1;
  int32_t uMS = -1;
  int32_t uME = -1;
  int32_t uMP = -1;
  int32_t uAmb = -1;
  int32_t uLD = -1;
  int32_t uLS = -1;
  int32_t uLA = -1;
  int32_t uLP = -1;
  int32_t uLR = -1;
  int32_t uLT = -1;
  int32_t uLC = -1;
  int32_t uFog = -1;
  int32_t uFogColor = -1;
  int32_t uTF = -1;
  int32_t uAR = -1;
  int32_t uBorder = -1;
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
  // The groups the program has a location in (kUniform* bits): the others never upload anything.
  uint32_t groups = kUniformAll;
  FFKey key;
};

// Key to program; records are never evicted. Owned by the device.
class FFCache {
 public:
  FFCache() = default;
  ~FFCache();  // frees the records; GL programs are deleted by Clear()
  FFCache(const FFCache&) = delete;
  FFCache& operator=(const FFCache&) = delete;

  // The record for key, built on a miss; never null (a failed build has program 0). A build
  // leaves its new program current (glUseProgram), behind any mirror of the current program.
  FFProgram* Get(const FFKey& key);
  // Deletes every GL program and forgets all records.
  void Clear();
  size_t Size() const { return map_.size(); }

 private:
  FFProgram* Build(const FFKey& key);
  std::unordered_map<FFKey, std::unique_ptr<FFProgram>, FFKeyHasher> map_;
};

// The generated sources of a key.
std::string GenVS(const FFKey& key);
std::string GenFS(const FFKey& key);

// ---- Program-binary cache ("glcache") -------------------------------------------------------
extern int32_t s_cacheState;    // 0 not decided, 1 on, -1 off
extern std::string s_cacheDir;  // data directory + "/glcache" when on

// Decides once per process whether binaries are cached on disk; returns the decision.
bool BinaryCacheEnabled();
// The cache file of a source hash.
std::string BinPath(uint64_t sourceHash);
// Hash of the fragment source followed by the vertex source.
uint64_t SourceHash(const std::string& fragmentSource, const std::string& vertexSource);
// Hash of GL_RENDERER followed by GL_VERSION (render thread, context current).
uint64_t DeviceHash();

// What program builds did in this process (render thread only; for tests and benchmarks).
struct FFBuildCounters {
  uint64_t builds = 0;        // records built (cache misses)
  uint64_t compiles = 0;      // programs compiled and linked from source
  uint64_t binaryLoads = 0;   // programs taken from a cache file
  uint64_t binarySaves = 0;   // cache files written
  uint64_t failures = 0;      // builds that ended with program 0
};
extern FFBuildCounters g_ffCounters;

// Test seams. The binary-format count query (null: GL_NUM_PROGRAM_BINARY_FORMATS), so the
// "no formats" path can be forced; and forgetting the once-per-process decision, for a process
// that runs several sessions (tests), never while programs are being built.
using BinaryFormatCountFn = int (*)();
void SetBinaryFormatCountQuery(BinaryFormatCountFn query);
void ResetBinaryCacheDecision();

}  // namespace zd3d
