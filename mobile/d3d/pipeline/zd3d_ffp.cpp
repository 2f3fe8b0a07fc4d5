/*
 * Turns an FFKey into a linked GLES 3 program and keeps the result in a map, so a key is built
 * once until the cache is cleared. On a miss, Build generates both shader sources, hashes them and
 * looks for a matching program binary on disk. If none fits, it compiles and links, then stores
 * the binary for later runs. Either way the uniform locations are read before the record is handed
 * out. The on/off decision for the disk cache and its directory are shared by everything here, and
 * must be settled before a path is made. The GL work needs a current context.
 */
#include "zd3d_ffp.h"

#include <GLES3/gl3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "NerimMainIOS.h"
#include "ZibarPlatformIOS.h"
#include "zd3d_egl.h"
#include "zd3d_log.h"

namespace {

constexpr char kMagic[4] = {'Z', 'R', 'P', 'B'};
// Checked by both reader and writer. It bounds the allocation made from a length found in a file,
// and keeps the casts to GLsizei positive.
constexpr uint32_t kMaxBinaryLength = 0x3FFFFFF;
// Layout by byte offset: magic 0, binary format 4, source hash 8, device hash 16, payload length
// 24, zero 28. The payload follows directly.
constexpr size_t kHeaderSize = 32;
constexpr GLsizei kInfoLogSize = 2048;
// A lost context keeps reporting an error; the drain must end anyway.
constexpr int kMaxErrorDrain = 64;

// When null, the count comes from GL.
zd3d::BinaryFormatCountFn s_formatQuery = nullptr;

// Writes the lowest byte first whatever the host order, so 0x01020304 is stored as 04 03 02 01.
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Starts at the highest byte and shifts it up, so 04 03 02 01 gives 0x01020304 again.
uint32_t GetU32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
uint64_t GetU64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

int QueryBinaryFormatCount() {
  if (s_formatQuery) return s_formatQuery();
  GLint count = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &count);
  return count;
}

void DrainGLErrors() {
  for (int i = 0; i < kMaxErrorDrain && glGetError() != GL_NO_ERROR; ++i) {
  }
}

// Returns a shader name the caller must delete, or 0 after logging the compiler output together
// with the source.
GLuint Compile(GLenum type, const std::string& source) {
  GLuint shader = glCreateShader(type);
  if (shader == 0) return 0;
  const char* text = source.c_str();
  const GLint length = static_cast<GLint>(source.size());
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    char log[kInfoLogSize] = {};
    glGetShaderInfoLog(shader, kInfoLogSize, nullptr, log);
    __android_log_print(6, "ZibarD3D8", "shader derleme hatasi:\n%s\n---\n%s", log, text);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

bool LinkStatus(GLuint program) {
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  return ok == GL_TRUE;
}

// A program from the cache file of sourceHash, or 0 when there is none that fits and GL takes.
GLuint LoadBinary(uint64_t sourceHash, uint64_t deviceHash) {
  FILE* file = std::fopen(zd3d::BinPath(sourceHash).c_str(), "rb");
  if (!file) return 0;
  GLuint program = 0;
  uint8_t header[kHeaderSize];
  // The order matters: the header is uninitialized until a full read succeeds, so the comparisons
  // must come after it. A driver update that changes the GL version string changes the device
  // hash; the old file is then passed over and later replaced under the same name.
  if (std::fread(header, 1, kHeaderSize, file) == kHeaderSize && std::memcmp(header, kMagic, 4) == 0 &&
      GetU64(header + 8) == sourceHash && GetU64(header + 16) == deviceHash) {
    const uint32_t format = GetU32(header + 4);
    const uint32_t length = GetU32(header + 24);
    if (length >= 1 && length <= kMaxBinaryLength) {
      std::vector<uint8_t> bytes(length, 0);
      if (std::fread(bytes.data(), 1, length, file) == length) {
        program = glCreateProgram();
        if (program != 0) {
          glProgramBinary(program, format, bytes.data(), static_cast<GLsizei>(length));
          // GL reports a refused binary through the link status, and a driver may refuse one even
          // when both hashes match.
          if (!LinkStatus(program)) {
            glDeleteProgram(program);
            program = 0;
          }
        }
      }
    }
  }
  std::fclose(file);
  DrainGLErrors();  // a rejected binary leaves errors behind
  return program;
}

// Best effort: a failure here only means the next run compiles again, and the program itself stays
// usable.
void SaveBinary(GLuint program, uint64_t sourceHash, uint64_t deviceHash) {
  GLint size = 0;
  glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &size);
  if (size < 1) return;
  std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
  GLsizei written = 0;
  GLenum format = 0;
  glGetProgramBinary(program, size, &written, &format, bytes.data());
  if (written <= 0) return;
  // The driver may write fewer bytes than the size it announced, so the header and the file use
  // the written count.
  const uint32_t length = static_cast<uint32_t>(written);
  // A binary the reader would refuse is not worth the disk.
  if (length > kMaxBinaryLength) return;

  uint8_t header[kHeaderSize] = {};
  std::memcpy(header, kMagic, 4);
  PutU32(header + 4, format);
  PutU64(header + 8, sourceHash);
  PutU64(header + 16, deviceHash);
  PutU32(header + 24, length);
  PutU32(header + 28, 0);

  const std::string path = zd3d::BinPath(sourceHash);
  // Written under a temporary name and renamed once complete, so an interrupted write never leaves
  // a partial file where LoadBinary looks.
  const std::string temp = path + ".tmp";
  FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) return;
  bool complete = std::fwrite(header, 1, kHeaderSize, file) == kHeaderSize &&
                  std::fwrite(bytes.data(), 1, length, file) == length;
  // Buffered bytes that cannot be flushed (full disk) make the file incomplete too.
  if (std::fclose(file) != 0) complete = false;
  if (complete && std::rename(temp.c_str(), path.c_str()) == 0) {
    ++zd3d::g_ffCounters.binarySaves;
  } else {
    std::remove(temp.c_str());
  }
}

// Leaves the program bound; the previous binding is not restored.
void FillLocations(zd3d::FFProgram* rec) {
  const GLuint p = rec->program;
  // glUniform1i acts on the current program, so the bind must come first.
  glUseProgram(p);
  char name[16];
  for (int n = 0; n < 8; ++n) {
    std::snprintf(name, sizeof name, "uS%d", n);
    const GLint sampler = glGetUniformLocation(p, name);
    // Ties uS3 to texture unit 3, and so on. Programs loaded from a binary need this too, since
    // loading resets uniforms to their initial values.
    if (sampler >= 0) glUniform1i(sampler, n);
  }
  for (int n = 0; n < 8; ++n) {
    std::snprintf(name, sizeof name, "uTM%d", n);
    rec->uTM[n] = glGetUniformLocation(p, name);
  }
  rec->uMVP = glGetUniformLocation(p, "uMVP");
  rec->uWV = glGetUniformLocation(p, "uWV");
  rec->uNM = glGetUniformLocation(p, "uNM");
  rec->uRhw = glGetUniformLocation(p, "uRhw");
  rec->uMD = glGetUniformLocation(p, "uMD");
  rec->uMA = glGetUniformLocation(p, "uMA");
  rec->uMS = glGetUniformLocation(p, "uMS");
  rec->uME = glGetUniformLocation(p, "uME");
  rec->uMP = glGetUniformLocation(p, "uMP");
  rec->uAmb = glGetUniformLocation(p, "uAmb");
  rec->uLD = glGetUniformLocation(p, "uLD");
  rec->uLS = glGetUniformLocation(p, "uLS");
  rec->uLA = glGetUniformLocation(p, "uLA");
  rec->uLP = glGetUniformLocation(p, "uLP");
  rec->uLR = glGetUniformLocation(p, "uLR");
  rec->uLT = glGetUniformLocation(p, "uLT");
  rec->uLC = glGetUniformLocation(p, "uLC");
  rec->uFog = glGetUniformLocation(p, "uFog");
  rec->uFogColor = glGetUniformLocation(p, "uFogColor");
  rec->uTF = glGetUniformLocation(p, "uTF");
  rec->uAR = glGetUniformLocation(p, "uAR");
  rec->uBorder = glGetUniformLocation(p, "uBorder");

  // GL gives -1 for a uniform that is absent or optimized away, so one location of 0 or more marks
  // the whole group as used. A program with only uMVP and uTF ends up with just the transform and
  // texture factor bits.
  const auto any = [](std::initializer_list<GLint> locations) {
    for (GLint l : locations)
      if (l >= 0) return true;
    return false;
  };
  const int32_t* tm = rec->uTM;
  const struct {
    uint32_t group;
    bool present;
  } kGroups[] = {
      {zd3d::kUniformTransform, rec->uMVP >= 0},
      {zd3d::kUniformWorldView, any({rec->uWV, rec->uNM})},
      {zd3d::kUniformTextureMatrix, any({tm[0], tm[1], tm[2], tm[3], tm[4], tm[5], tm[6], tm[7]})},
      {zd3d::kUniformMaterial, any({rec->uMD, rec->uMA, rec->uMS, rec->uME, rec->uMP, rec->uAmb})},
      {zd3d::kUniformLight, any({rec->uLD, rec->uLS, rec->uLA, rec->uLP, rec->uLR, rec->uLT, rec->uLC})},
      {zd3d::kUniformFog, any({rec->uFog, rec->uFogColor})},
      {zd3d::kUniformTextureFactor, rec->uTF >= 0},
      {zd3d::kUniformAlphaRef, rec->uAR >= 0},
      {zd3d::kUniformBorder, rec->uBorder >= 0},
      {zd3d::kUniformViewport, rec->uRhw >= 0},
  };
  rec->groups = 0;
  for (const auto& g : kGroups)
    if (g.present) rec->groups |= g.group;
}

}  // namespace

namespace zd3d {

// 0 is undecided, 1 is on, -1 is off.
int32_t s_cacheState = 0;
std::string s_cacheDir;
FFBuildCounters g_ffCounters;

uint64_t FFKeyHash(const FFKey& key) { return FFHashBytes(kFFHashStart, key.bytes(), sizeof(FFKey)); }

// Compares raw bytes, as the hash does, so any padding in FFKey would count as well.
bool FFKeyEq(const FFKey& a, const FFKey& b) { return std::memcmp(a.bytes(), b.bytes(), sizeof(FFKey)) == 0; }

// Both parameters have the same type, so swapped arguments would compile silently; the fragment
// source goes first.
uint64_t SourceHash(const std::string& fragmentSource, const std::string& vertexSource) {
  uint64_t h = FFHashBytes(kFFHashStart, fragmentSource.data(), fragmentSource.size());
  return FFHashBytes(h, vertexSource.data(), vertexSource.size());
}

uint64_t DeviceHash() {
  uint64_t h = kFFHashStart;
  for (GLenum name : {GL_RENDERER, GL_VERSION}) {
    const char* text = reinterpret_cast<const char*>(glGetString(name));
    if (text) h = FFHashBytes(h, text, std::strlen(text));
  }
  return h;
}

// Valid only after BinaryCacheEnabled has returned true, which sets the directory. A hash of 0x1f
// gives /000000000000001f.bin: 21 characters plus the terminator, within the buffer.
std::string BinPath(uint64_t sourceHash) {
  char name[32];
  std::snprintf(name, sizeof name, "/%016llx.bin", static_cast<unsigned long long>(sourceHash));
  return s_cacheDir + name;
}

bool BinaryCacheEnabled() {
  if (s_cacheState != 0) return s_cacheState == 1;
  // Off is recorded first, so any condition that fails below leaves a final answer and the checks
  // are not repeated.
  s_cacheState = -1;
  const int formats = QueryBinaryFormatCount();
  const char* dataPath = ZibarPlatform_GetDataPath();
  if (formats > 0 && dataPath && dataPath[0] != '\0' && g_glcaps.program_cache) {
    s_cacheDir = std::string(dataPath) + "/glcache";
    mkdir(s_cacheDir.c_str(), 0700);  // an existing directory is fine
    s_cacheState = 1;
  }
  __android_log_print(4, "ZibarD3D8", "program ikili onbellegi: %s (%d format)",
                      s_cacheState == 1 ? s_cacheDir.c_str() : "kapali", formats);
  return s_cacheState == 1;
}

void SetBinaryFormatCountQuery(BinaryFormatCountFn query) { s_formatQuery = query; }

// The next BinaryCacheEnabled call decides afresh. Files on disk stay.
void ResetBinaryCacheDecision() {
  s_cacheState = 0;
  s_cacheDir.clear();
}

FFCache::~FFCache() = default;

// A failed build is stored too, so a broken key is not recompiled on each request. The pointer
// stays valid until Clear, because map growth moves the owning pointers and not the records.
FFProgram* FFCache::Get(const FFKey& key) {
  auto it = map_.find(key);
  if (it != map_.end()) return it->second.get();
  std::unique_ptr<FFProgram> rec(Build(key));
  FFProgram* result = rec.get();
  map_.emplace(key, std::move(rec));
  return result;
}

// Deletes the GL programs as well as the records, so pointers from Get are dead afterwards. Failed
// records have no program to delete.
void FFCache::Clear() {
  for (auto& entry : map_) {
    if (entry.second->program != 0) glDeleteProgram(entry.second->program);
  }
  map_.clear();
}

// Returns a new record owned by the caller, even on failure; the early returns leave before a
// program is assigned.
FFProgram* FFCache::Build(const FFKey& key) {
  auto* rec = new FFProgram;
  rec->key = key;
  StatTimer timer(kStatProg);
  // Each build then raises exactly one of binaryLoads, compiles or failures.
  ++g_ffCounters.builds;

  const std::string vs = GenVS(key);
  const std::string fs = GenFS(key);
  const uint64_t sourceHash = SourceHash(fs, vs);
  const bool cacheOn = BinaryCacheEnabled();
  const uint64_t deviceHash = cacheOn ? DeviceHash() : 0;

  GLuint program = cacheOn ? LoadBinary(sourceHash, deviceHash) : 0;
  if (program != 0) {
    ++g_ffCounters.binaryLoads;
  } else {
    const GLuint vsName = Compile(GL_VERTEX_SHADER, vs);
    const GLuint fsName = Compile(GL_FRAGMENT_SHADER, fs);
    if (vsName == 0 || fsName == 0) {
      // One stage may have compiled while the other failed.
      if (vsName) glDeleteShader(vsName);
      if (fsName) glDeleteShader(fsName);
      ++g_ffCounters.failures;
      return rec;
    }
    program = glCreateProgram();
    if (program == 0) {
      glDeleteShader(vsName);
      glDeleteShader(fsName);
      ++g_ffCounters.failures;
      return rec;
    }
    glAttachShader(program, vsName);
    glAttachShader(program, fsName);
    // The hint only affects later links, so it has to precede glLinkProgram.
    if (cacheOn) glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glLinkProgram(program);
    // Attached shaders are only marked here; GL frees them when the program goes.
    glDeleteShader(vsName);
    glDeleteShader(fsName);
    if (!LinkStatus(program)) {
      char log[kInfoLogSize] = {};
      glGetProgramInfoLog(program, kInfoLogSize, nullptr, log);
      __android_log_print(6, "ZibarD3D8", "program baglama hatasi: %s", log);
      glDeleteProgram(program);
      ++g_ffCounters.failures;
      return rec;
    }
    ++g_ffCounters.compiles;
    if (cacheOn) SaveBinary(program, sourceHash, deviceHash);
  }

  rec->program = program;
  FillLocations(rec);
  return rec;
}

}  // namespace zd3d
