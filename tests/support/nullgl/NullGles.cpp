// The GL ES 3 entry points of the null driver. Objects are tracked by name and kind so that
// queries, mappings and program binaries answer as a driver would; nothing is ever drawn. All
// GL state is the one context's, touched only by the thread that has it current.
#include <GLES3/gl3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "NullGlEntries.h"

namespace nerim::nullgl {
namespace {

constexpr GLenum kMaxAnisotropy = 0x84FF;  // GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT
constexpr GLenum kBinaryFormat = 0x4E4C;   // this driver's only program-binary format
// Exactly four characters with no terminator, so SaveProgram copies four bytes and LoadProgram
// compares four. A change to the layout that follows must be made in both functions together.
constexpr char kBinaryMagic[4] = {'N', 'G', 'L', 'B'};
// Sizes the texture2D and sampler arrays, bounds glActiveTexture and glBindSampler, and is the
// combined unit limit that queries report. Those bounds are what keep the array indexing in range.
constexpr GLint kTextureUnits = 32;
// Both the joined GL_EXTENSIONS string and the GL_NUM_EXTENSIONS limit are computed from this
// array, so adding an entry updates the two together.
constexpr const char* kExtensions[] = {"GL_EXT_texture_filter_anisotropic",
                                       "GL_EXT_texture_compression_s3tc"};

// The vector is the buffer's whole storage. glMapBufferRange hands out a pointer straight into it,
// so anything that resizes data must also end the mapping.
struct Buffer {
  std::vector<uint8_t> data;
  bool mapped = false;
};

// A buffer binding with its object looked up once, at bind time.
struct Binding {
  GLuint name = 0;
  // Null exactly when name is 0. It points into Gles::buffers, whose elements stay put when the
  // map grows, so only erasing the buffer makes it stale; DeleteBufferBindings clears it then.
  Buffer* buffer = nullptr;
};

// The element buffer binding is the one binding kept per vertex array, so binding another vertex
// array also changes what GL_ELEMENT_ARRAY_BUFFER refers to. The other buffer targets live in
// Gles.
struct VertexArray {
  Binding elements;
};

struct Shader {
  GLenum type = 0;
  std::string source;
  // Set only by glCompileShader. Giving the shader a new source leaves the flag as it was until
  // the next compile.
  bool compiled = false;
  // Set when a shader is deleted while a program still holds it. The shader can still be found and
  // linked until ReleaseShader drops the last attachment.
  bool deletePending = false;
  // How many programs list this shader. glAttachShader raises it and ReleaseShader lowers it, one
  // step for each entry in a Program's shaders.
  int attachments = 0;
};

// A uniform owns the locations from location up to, but not including, location + size. One at
// location 3 with size 4 owns 3, 4, 5 and 6, and the next uniform starts at 7.
struct Uniform {
  std::string name;
  GLint location = 0;
  GLint size = 1;
};

// The uniforms are empty whenever linked is false: glLinkProgram and glProgramBinary set the two
// together. Each name in shaders stays valid while it is listed, because an attached shader is
// marked for deletion and not erased.
struct Program {
  std::vector<GLuint> shaders;
  std::vector<Uniform> uniforms;
  bool linked = false;
  bool deletePending = false;
};

struct Gles {
  GLenum error = GL_NO_ERROR;
  // Starts at 1 because 0 stands for no object in bindings, and for the default object with vertex
  // arrays and framebuffers.
  GLuint nextName = 1;  // one counter for every kind: a name never means two objects

  std::unordered_map<GLuint, Buffer> buffers;
  std::unordered_set<GLuint> textures, framebuffers, renderbuffers, samplers;
  // Entry 0 is the default vertex array. DeleteNames skips 0, so the entry lives as long as the
  // state, and binding 0 needs no special case.
  std::unordered_map<GLuint, VertexArray> vertexArrays{{0, VertexArray{}}};
  std::unordered_map<GLuint, Shader> shaders;
  std::unordered_map<GLuint, Program> programs;

  Binding arrayBuffer, copyRead, copyWrite, pixelPack, pixelUnpack, transformFeedback, uniformBuffer;
  GLuint vertexArrayName = 0;
  // Never null, so BufferBinding and Integers read through it unchecked. Its initialiser looks
  // into vertexArrays, which must therefore be declared above it. The pointer refers to this
  // object's own map, so a copied Gles would still point into the original.
  VertexArray* vertexArray = &vertexArrays[0];
  GLuint drawFramebuffer = 0, readFramebuffer = 0, renderbuffer = 0, program = 0;
  GLenum activeTexture = GL_TEXTURE0;
  // Indexed by unit number, that is activeTexture - GL_TEXTURE0. Bindings to the other texture
  // targets are not recorded.
  GLuint texture2D[kTextureUnits] = {};
  GLuint sampler[kTextureUnits] = {};
  GLint viewport[4] = {0, 0, 0, 0};
  GLint scissor[4] = {0, 0, 0, 0};
  GLint packAlignment = 4, unpackAlignment = 4;
};

// A plain global, not a function-local static: every call would pay the guard's check. Nothing
// calls GL before main.
Gles g_gles;
inline Gles& G() {
  return g_gles;
}

// GL keeps the first error until it is read.
void Fail(GLenum error) {
  // A later error is dropped while one is waiting. If a call fails with GL_INVALID_ENUM and the
  // next with GL_INVALID_VALUE, glGetError returns GL_INVALID_ENUM and then GL_NO_ERROR.
  if (G().error == GL_NO_ERROR) G().error = error;
}

GLuint NewName() {
  return G().nextName++;
}

// Gives the slot itself, so glBindBuffer can write it and BoundBuffer can read it. Null means the
// target is unknown; a target with nothing bound still gives a slot, holding name 0.
Binding* BufferBinding(GLenum target) {
  Gles& g = G();
  switch (target) {
    case GL_ARRAY_BUFFER:
      return &g.arrayBuffer;
    case GL_ELEMENT_ARRAY_BUFFER:
      // Resolved through the current vertex array at the time of the call, so the returned slot
      // belongs to that vertex array and goes when it is deleted.
      return &g.vertexArray->elements;
    case GL_COPY_READ_BUFFER:
      return &g.copyRead;
    case GL_COPY_WRITE_BUFFER:
      return &g.copyWrite;
    case GL_PIXEL_PACK_BUFFER:
      return &g.pixelPack;
    case GL_PIXEL_UNPACK_BUFFER:
      return &g.pixelUnpack;
    case GL_TRANSFORM_FEEDBACK_BUFFER:
      return &g.transformFeedback;
    case GL_UNIFORM_BUFFER:
      return &g.uniformBuffer;
    default:
      return nullptr;
  }
}

// The buffer bound to target, or null with the error GL gives.
Buffer* BoundBuffer(GLenum target) {
  Binding* binding = BufferBinding(target);
  if (!binding) {
    Fail(GL_INVALID_ENUM);
    return nullptr;
  }
  // A known target with name 0 bound: the error is recorded and the null pointer is returned
  // below. Callers only have to test for null and must not record a second error.
  if (!binding->buffer) Fail(GL_INVALID_OPERATION);
  return binding->buffer;
}

// For the kinds that are tracked by name alone. A name counts as live from this moment, before its
// first bind, which is what lets glBindSampler and the sampler parameter calls accept it.
template <typename Set>
void GenNames(GLsizei n, GLuint* names, Set& set) {
  if (n < 0) return Fail(GL_INVALID_VALUE);
  for (GLsizei i = 0; i < n; ++i) {
    names[i] = NewName();
    set.insert(names[i]);
  }
}

// Deletes the live names among names (0 and unknown names are ignored, as GL does) and lets
// unbind clear the bindings of each.
template <typename Objects, typename Unbind>
void DeleteNames(GLsizei n, const GLuint* names, Objects& objects, Unbind unbind) {
  if (n < 0) return Fail(GL_INVALID_VALUE);
  for (GLsizei i = 0; i < n; ++i) {
    // The object is already gone when unbind runs, so unbind may compare names but must not follow
    // a pointer to the object. A name repeated in the list is erased the first time and skipped
    // the second, so unbind runs once for it.
    if (names[i] != 0 && objects.erase(names[i]) != 0) unbind(names[i]);
  }
}

bool IsTextureTarget(GLenum target) {
  return target == GL_TEXTURE_2D || target == GL_TEXTURE_CUBE_MAP || target == GL_TEXTURE_3D ||
         target == GL_TEXTURE_2D_ARRAY;
}

// What glEnable and glDisable accept.
bool IsCapability(GLenum cap) {
  switch (cap) {
    case GL_BLEND:
    case GL_CULL_FACE:
    case GL_DEPTH_TEST:
    case GL_DITHER:
    case GL_POLYGON_OFFSET_FILL:
    case GL_PRIMITIVE_RESTART_FIXED_INDEX:
    case GL_RASTERIZER_DISCARD:
    case GL_SAMPLE_ALPHA_TO_COVERAGE:
    case GL_SAMPLE_COVERAGE:
    case GL_SCISSOR_TEST:
    case GL_STENCIL_TEST:
      return true;
    default:
      return false;
  }
}

bool IsFramebufferTarget(GLenum target) {
  return target == GL_FRAMEBUFFER || target == GL_DRAW_FRAMEBUFFER || target == GL_READ_FRAMEBUFFER;
}

// ---- programs -------------------------------------------------------------------------------

bool IsWordChar(char c) {
  // The cast matters: isalnum is undefined for negative values, and a plain char holding a byte
  // above 127 may be negative.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Counts matches that stand alone as identifiers. In "uFog * uFogColor" the word "uFog" counts
// once, because the second match is followed by 'C'. The word must not be empty: the search moves
// on by its length, so an empty one would never advance.
size_t CountWord(const std::string& text, const std::string& word) {
  size_t count = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) {
    const bool starts = at == 0 || !IsWordChar(text[at - 1]);
    const bool ends = at + word.size() >= text.size() || !IsWordChar(text[at + word.size()]);
    if (starts && ends) ++count;
  }
  return count;
}

// The last identifier of a declarator ("highp vec4 uFog" gives "uFog").
std::string LastWord(const std::string& text) {
  // Walks back over trailing spaces or punctuation to the end of the word, then back to its start.
  // Text with no word character gives an empty string. Array brackets must be cut off first, or
  // "uLights[4]" would give "4".
  size_t end = text.size();
  while (end > 0 && !IsWordChar(text[end - 1])) --end;
  size_t begin = end;
  while (begin > 0 && IsWordChar(text[begin - 1])) --begin;
  return text.substr(begin, end - begin);
}

// The uniforms the shaders declare and use, as a compiler would keep them: a declared uniform
// that nothing reads has no location. Locations follow declaration order; an array takes one per
// element.
std::vector<Uniform> CollectUniforms(const std::string& sources) {
  struct Declared {
    std::string name;
    GLint size;
    // How many times the name is declared. A uniform shared by the vertex and fragment sources is
    // normally declared in both, and none of those mentions counts as a use.
    size_t declarations;
  };
  std::vector<Declared> declared;
  const std::string keyword = "uniform";
  for (size_t at = sources.find(keyword); at != std::string::npos; at = sources.find(keyword, at + 1)) {
    // Skips "uniform" inside a longer identifier. Reading one past the last character is allowed
    // here: a std::string gives a null character at index size(), which is not a word character.
    if ((at > 0 && IsWordChar(sources[at - 1])) || IsWordChar(sources[at + keyword.size()])) continue;
    const size_t end = sources.find(';', at);
    // With no semicolon left in the text, no later declaration could be complete either, so the
    // scan ends instead of moving on.
    if (end == std::string::npos) break;
    const std::string statement = sources.substr(at + keyword.size(), end - at - keyword.size());
    if (statement.find('{') != std::string::npos) continue;  // blocks are not used by our callers
    size_t from = 0;
    // Splits the statement at commas. For "uniform vec4 uLights[4], uFog;" the pieces are " vec4
    // uLights[4]" and " uFog", giving uLights with size 4 and uFog with size 1. The last piece
    // ends at statement.size(), which moves from past the end and stops the loop.
    while (from <= statement.size()) {
      size_t comma = statement.find(',', from);
      if (comma == std::string::npos) comma = statement.size();
      std::string declarator = statement.substr(from, comma - from);
      GLint size = 1;
      if (const size_t bracket = declarator.find('['); bracket != std::string::npos) {
        // atoi stops at the closing bracket, so "4]" gives 4. Text that does not start with a
        // number gives 0, which is raised to 1 so that every uniform takes at least one location.
        size = std::max(1, std::atoi(declarator.c_str() + bracket + 1));
        declarator.resize(bracket);
      }
      const std::string name = LastWord(declarator);
      if (!name.empty()) {
        auto it =
            std::find_if(declared.begin(), declared.end(), [&](const Declared& d) { return d.name == name; });
        // The first declaration fixes the place in the order and the size. A repeat, usually from
        // the other shader stage, only adds to the count.
        if (it == declared.end()) {
          declared.push_back({name, size, 1});
        } else {
          ++it->declarations;
        }
      }
      from = comma + 1;
    }
  }
  std::vector<Uniform> uniforms;
  GLint location = 0;
  for (const Declared& d : declared) {
    // A uniform is used only if its name appears more often than it is declared. Declared in both
    // stages and read once, it appears 3 times against 2 declarations and is kept; with 2 against
    // 2 it is dropped and takes no location.
    if (CountWord(sources, d.name) <= d.declarations) continue;
    uniforms.push_back({d.name, location, d.size});
    // Continuing the example, if both are used, uLights starts at 0 and uFog at 4.
    location += d.size;
  }
  return uniforms;
}

Program* FindProgram(GLuint name) {
  auto it = G().programs.find(name);
  if (it != G().programs.end()) return &it->second;
  // A name that belongs to a shader is the wrong kind of object, while one that belongs to neither
  // is a bad value. Name 0 is in neither map, so callers that allow 0 test for it before calling.
  Fail(G().shaders.count(name) ? GL_INVALID_OPERATION : GL_INVALID_VALUE);
  return nullptr;
}

Shader* FindShader(GLuint name) {
  auto it = G().shaders.find(name);
  if (it != G().shaders.end()) return &it->second;
  // The mirror of FindProgram: a program's name gives GL_INVALID_OPERATION, an unknown name or 0
  // gives GL_INVALID_VALUE.
  Fail(G().programs.count(name) ? GL_INVALID_OPERATION : GL_INVALID_VALUE);
  return nullptr;
}

// Compiling and linking never fail with a message here: every info log is empty.
void EmptyLog(GLsizei bufSize, GLsizei* length, GLchar* log) {
  if (length) *length = 0;
  // With a bufSize of 0 there is no room even for the terminator, so log is left untouched.
  if (bufSize > 0 && log) log[0] = '\0';
}

void ReleaseShader(GLuint name) {
  auto it = G().shaders.find(name);
  if (it == G().shaders.end()) return;
  // Drops one program's hold. The shader is erased only when no hold is left and glDeleteShader
  // has already been called for it; otherwise it stays available for another program.
  if (--it->second.attachments <= 0 && it->second.deletePending) G().shaders.erase(it);
}

void EraseProgram(GLuint name) {
  auto it = G().programs.find(name);
  if (it == G().programs.end()) return;
  // Copied because the erase below destroys the program's own list, and the loop still needs the
  // names to release each shader.
  const std::vector<GLuint> shaders = it->second.shaders;
  G().programs.erase(it);
  for (GLuint shader : shaders) ReleaseShader(shader);
}

// Writes the low byte first whatever the host's byte order: 300 becomes the bytes 44, 1, 0, 0.
// GetU32 reads the same order.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Moves p forward only on success. With fewer than four bytes left it returns false and leaves
// both p and *v unchanged.
bool GetU32(const uint8_t*& p, const uint8_t* end, uint32_t* v) {
  if (end - p < 4) return false;
  *v = 0;
  // Starts from the highest byte and shifts down: the bytes 44, 1, 0, 0 give 0, 0, 1 and then 1 *
  // 256 + 44 = 300.
  for (int i = 3; i >= 0; --i) *v = (*v << 8) | p[i];
  p += 4;
  return true;
}

// A linked program as its binary: the magic, then each uniform's location, size and name.
std::vector<uint8_t> SaveProgram(const Program& program) {
  // The length is 8 bytes, for magic and count, plus 12 and the name's length for each uniform. A
  // program whose one uniform is "uFog" takes 8 + 12 + 4 = 24 bytes. Names carry a length and no
  // terminator.
  std::vector<uint8_t> bytes(kBinaryMagic, kBinaryMagic + 4);
  PutU32(bytes, static_cast<uint32_t>(program.uniforms.size()));
  for (const Uniform& u : program.uniforms) {
    PutU32(bytes, static_cast<uint32_t>(u.location));
    PutU32(bytes, static_cast<uint32_t>(u.size));
    PutU32(bytes, static_cast<uint32_t>(u.name.size()));
    bytes.insert(bytes.end(), u.name.begin(), u.name.end());
  }
  return bytes;
}

// Appends to uniforms as it reads, so after a false return the vector may hold some entries and
// must be thrown away, as glProgramBinary does.
bool LoadProgram(const uint8_t* p, size_t length, std::vector<Uniform>* uniforms) {
  const uint8_t* end = p + length;
  if (length < 4 || std::memcmp(p, kBinaryMagic, 4) != 0) return false;
  p += 4;
  uint32_t count = 0;
  if (!GetU32(p, end, &count)) return false;
  // The count is taken from the data and nothing is reserved for it. Each round must read 12 more
  // bytes, so a count larger than the data can back ends in a false return.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t location = 0, size = 0, nameLength = 0;
    if (!GetU32(p, end, &location) || !GetU32(p, end, &size) || !GetU32(p, end, &nameLength)) return false;
    // Checked before the string is built, because nameLength comes from the data and could reach
    // past the end.
    if (static_cast<size_t>(end - p) < nameLength) return false;
    uniforms->push_back({std::string(reinterpret_cast<const char*>(p), nameLength),
                         static_cast<GLint>(location), static_cast<GLint>(size)});
    p += nameLength;
  }
  // Bytes left over after the last uniform make the binary invalid too.
  return p == end;
}

// ---- queries --------------------------------------------------------------------------------

// ES 3.0 limits: the minimums the standard requires, as a small GPU has them.
constexpr GLint kLimits[][2] = {
    {GL_MAJOR_VERSION, 3},
    {GL_MINOR_VERSION, 0},
    {GL_NUM_EXTENSIONS, static_cast<GLint>(std::size(kExtensions))},
    {GL_NUM_PROGRAM_BINARY_FORMATS, 1},
    {GL_PROGRAM_BINARY_FORMATS, static_cast<GLint>(kBinaryFormat)},
    {GL_NUM_SHADER_BINARY_FORMATS, 0},
    {GL_MAX_TEXTURE_SIZE, 2048},
    {GL_MAX_CUBE_MAP_TEXTURE_SIZE, 2048},
    {GL_MAX_RENDERBUFFER_SIZE, 2048},
    {GL_MAX_3D_TEXTURE_SIZE, 256},
    {GL_MAX_ARRAY_TEXTURE_LAYERS, 256},
    {GL_MAX_TEXTURE_IMAGE_UNITS, 16},
    {GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, 16},
    {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, kTextureUnits},
    {GL_MAX_VERTEX_ATTRIBS, 16},
    {GL_MAX_VERTEX_UNIFORM_VECTORS, 256},
    {GL_MAX_FRAGMENT_UNIFORM_VECTORS, 224},
    {GL_MAX_VARYING_VECTORS, 15},
    {GL_MAX_DRAW_BUFFERS, 4},
    {GL_MAX_COLOR_ATTACHMENTS, 4},
    {GL_MAX_SAMPLES, 4},
    {GL_MAX_ELEMENT_INDEX, (1 << 24) - 1},
    {GL_SUBPIXEL_BITS, 4},
};

// Integer state and limits; returns the number of values written, 0 for a name this driver does
// not know.
int Integers(GLenum pname, GLint* v) {
  // The fixed limits are tried first, then the values that come from the current state. A caller
  // must leave room for four values, since the viewport and the scissor box each write that many.
  // When 0 is returned, nothing has been written to v.
  for (const auto& limit : kLimits) {
    if (static_cast<GLenum>(limit[0]) == pname) {
      *v = limit[1];
      return 1;
    }
  }
  const Gles& g = G();
  const GLint* four = pname == GL_VIEWPORT ? g.viewport : pname == GL_SCISSOR_BOX ? g.scissor : nullptr;
  if (four) {
    std::copy(four, four + 4, v);
    return 4;
  }
  if (pname == GL_MAX_VIEWPORT_DIMS) {
    v[0] = v[1] = 2048;
    return 2;
  }
  // glActiveTexture only stores values from GL_TEXTURE0 to GL_TEXTURE0 + 31, so this is a valid
  // index into texture2D and sampler. With GL_TEXTURE3 active it is 3.
  const size_t unit = g.activeTexture - GL_TEXTURE0;
  GLuint value = 0;
  switch (pname) {
    case GL_ARRAY_BUFFER_BINDING:
      value = g.arrayBuffer.name;
      break;
    case GL_ELEMENT_ARRAY_BUFFER_BINDING:
      value = g.vertexArray->elements.name;
      break;
    case GL_PIXEL_PACK_BUFFER_BINDING:
      value = g.pixelPack.name;
      break;
    case GL_PIXEL_UNPACK_BUFFER_BINDING:
      value = g.pixelUnpack.name;
      break;
    case GL_VERTEX_ARRAY_BINDING:
      value = g.vertexArrayName;
      break;
    case GL_DRAW_FRAMEBUFFER_BINDING:
      value = g.drawFramebuffer;
      break;
    case GL_READ_FRAMEBUFFER_BINDING:
      value = g.readFramebuffer;
      break;
    case GL_RENDERBUFFER_BINDING:
      value = g.renderbuffer;
      break;
    case GL_CURRENT_PROGRAM:
      value = g.program;
      break;
    case GL_ACTIVE_TEXTURE:
      value = g.activeTexture;
      break;
    case GL_TEXTURE_BINDING_2D:
      value = g.texture2D[unit];
      break;
    case GL_SAMPLER_BINDING:
      value = g.sampler[unit];
      break;
    case GL_PACK_ALIGNMENT:
      value = static_cast<GLuint>(g.packAlignment);
      break;
    case GL_UNPACK_ALIGNMENT:
      value = static_cast<GLuint>(g.unpackAlignment);
      break;
    default:
      return 0;
  }
  *v = static_cast<GLint>(value);
  return 1;
}

// Bytes a pixel takes in a read-back of format and type; 0 for a pair this driver cannot read.
GLsizei ReadPixelBytes(GLenum format, GLenum type) {
  if (format == GL_RGBA && type == GL_UNSIGNED_BYTE) return 4;
  // Four channels of four bytes each; the integer formats below come to the same 16.
  if (format == GL_RGBA && type == GL_FLOAT) return 16;
  if (format == GL_RGBA_INTEGER && (type == GL_INT || type == GL_UNSIGNED_INT)) return 16;
  return 0;
}

// Runs after the buffer has been erased, so the buffer pointers in these bindings are already
// stale and only the names are compared. Resetting the whole Binding clears name and pointer
// together, which glBindBuffer relies on when it skips a name that is already bound.
void DeleteBufferBindings(GLuint name) {
  Gles& g = G();
  for (Binding* b : {&g.arrayBuffer, &g.copyRead, &g.copyWrite, &g.pixelPack, &g.pixelUnpack,
                     &g.transformFeedback, &g.uniformBuffer}) {
    if (b->name == name) *b = Binding{};
  }
  // Unlike GL, every vertex array forgets the buffer: this driver keeps no dangling objects.
  for (auto& [vaoName, vao] : g.vertexArrays) {
    if (vao.elements.name == name) vao.elements = Binding{};
  }
}

}  // namespace
}  // namespace nerim::nullgl

using namespace nerim::nullgl;

extern "C" {

// ---- errors, strings, state queries ---------------------------------------------------------

GL_APICALL GLenum GL_APIENTRY glGetError() {
  // Every entry point calls Count before it checks its arguments, so calls that end in a GL error
  // reach it too.
  Count(k_glGetError);
  const GLenum error = G().error;
  G().error = GL_NO_ERROR;
  return error;
}

GL_APICALL const GLubyte* GL_APIENTRY glGetString(GLenum name) {
  Count(k_glGetString);
  // Joined once, with single spaces between the names. It is static because the caller receives a
  // pointer into it, which has to stay valid after the return.
  static const std::string extensions = [] {
    std::string all;
    for (const char* e : kExtensions) all += std::string(all.empty() ? "" : " ") + e;
    return all;
  }();
  const char* text = nullptr;
  switch (name) {
    case GL_VENDOR:
      text = "Nerim";
      break;
    case GL_RENDERER:
      text = "Nerim null GL ES driver";
      break;
    case GL_VERSION:
      text = "OpenGL ES 3.0 Nerim null";
      break;
    case GL_SHADING_LANGUAGE_VERSION:
      text = "OpenGL ES GLSL ES 3.00";
      break;
    case GL_EXTENSIONS:
      text = extensions.c_str();
      break;
    default:
      // text is still null here, so an unknown name returns null as well as recording the error.
      Fail(GL_INVALID_ENUM);
  }
  return reinterpret_cast<const GLubyte*>(text);
}

GL_APICALL void GL_APIENTRY glGetIntegerv(GLenum pname, GLint* data) {
  Count(k_glGetIntegerv);
  // On an unknown name data keeps whatever the caller had in it.
  if (Integers(pname, data) == 0) Fail(GL_INVALID_ENUM);
}

GL_APICALL void GL_APIENTRY glGetFloatv(GLenum pname, GLfloat* data) {
  Count(k_glGetFloatv);
  // These values are answered here as floats; any other name falls through to Integers and is
  // converted.
  switch (pname) {
    case kMaxAnisotropy:
      *data = 16.0f;
      return;
    case GL_ALIASED_POINT_SIZE_RANGE:
      data[0] = 1.0f;
      data[1] = 511.0f;
      return;
    case GL_ALIASED_LINE_WIDTH_RANGE:
      data[0] = data[1] = 1.0f;
      return;
    case GL_MAX_TEXTURE_LOD_BIAS:
      *data = 2.0f;
      return;
    default:
      break;
  }
  // Four is the most that Integers writes. A state query added there with more values would need a
  // larger array here.
  GLint values[4];
  const int n = Integers(pname, values);
  if (n == 0) return Fail(GL_INVALID_ENUM);
  for (int i = 0; i < n; ++i) data[i] = static_cast<GLfloat>(values[i]);
}

GL_APICALL void GL_APIENTRY glFinish() {
  Count(k_glFinish);
}
GL_APICALL void GL_APIENTRY glFlush() {
  Count(k_glFlush);
}

// Nothing is ever left to do: every fence is signalled as soon as it is made, and all share one
// handle.
GL_APICALL GLsync GL_APIENTRY glFenceSync(GLenum condition, GLbitfield flags) {
  Count(k_glFenceSync);
  // Only the address is used, as a handle that is never null. Nothing is allocated for a fence, so
  // glDeleteSync has nothing to free and the handle may be waited on any number of times.
  static int signalled;
  if (condition != GL_SYNC_GPU_COMMANDS_COMPLETE || flags != 0) {
    Fail(condition != GL_SYNC_GPU_COMMANDS_COMPLETE ? GL_INVALID_ENUM : GL_INVALID_VALUE);
    return nullptr;
  }
  return reinterpret_cast<GLsync>(&signalled);
}
GL_APICALL GLenum GL_APIENTRY glClientWaitSync(GLsync sync, GLbitfield, GLuint64) {
  Count(k_glClientWaitSync);
  if (!sync) {
    Fail(GL_INVALID_VALUE);
    return GL_WAIT_FAILED;
  }
  return GL_ALREADY_SIGNALED;
}
GL_APICALL void GL_APIENTRY glDeleteSync(GLsync) {
  Count(k_glDeleteSync);
}

// ---- fixed state: accepted, nothing to do -------------------------------------------------------

GL_APICALL void GL_APIENTRY glEnable(GLenum cap) {
  Count(k_glEnable);
  // Checks the name but stores nothing, so enabling a capability changes no later result in this
  // driver.
  if (!IsCapability(cap)) Fail(GL_INVALID_ENUM);
}

GL_APICALL void GL_APIENTRY glDisable(GLenum cap) {
  Count(k_glDisable);
  if (!IsCapability(cap)) Fail(GL_INVALID_ENUM);
}

GL_APICALL void GL_APIENTRY glBlendEquation(GLenum) {
  Count(k_glBlendEquation);
}
GL_APICALL void GL_APIENTRY glBlendFunc(GLenum, GLenum) {
  Count(k_glBlendFunc);
}
GL_APICALL void GL_APIENTRY glColorMask(GLboolean, GLboolean, GLboolean, GLboolean) {
  Count(k_glColorMask);
}
GL_APICALL void GL_APIENTRY glDepthFunc(GLenum) {
  Count(k_glDepthFunc);
}
GL_APICALL void GL_APIENTRY glDepthMask(GLboolean) {
  Count(k_glDepthMask);
}
GL_APICALL void GL_APIENTRY glDepthRangef(GLfloat, GLfloat) {
  Count(k_glDepthRangef);
}
GL_APICALL void GL_APIENTRY glFrontFace(GLenum) {
  Count(k_glFrontFace);
}
GL_APICALL void GL_APIENTRY glPolygonOffset(GLfloat, GLfloat) {
  Count(k_glPolygonOffset);
}
GL_APICALL void GL_APIENTRY glStencilFunc(GLenum, GLint, GLuint) {
  Count(k_glStencilFunc);
}
GL_APICALL void GL_APIENTRY glStencilMask(GLuint) {
  Count(k_glStencilMask);
}
GL_APICALL void GL_APIENTRY glStencilOp(GLenum, GLenum, GLenum) {
  Count(k_glStencilOp);
}
GL_APICALL void GL_APIENTRY glClearColor(GLfloat, GLfloat, GLfloat, GLfloat) {
  Count(k_glClearColor);
}
GL_APICALL void GL_APIENTRY glClearDepthf(GLfloat) {
  Count(k_glClearDepthf);
}
GL_APICALL void GL_APIENTRY glClearStencil(GLint) {
  Count(k_glClearStencil);
}
GL_APICALL void GL_APIENTRY glClear(GLbitfield) {
  Count(k_glClear);
}

GL_APICALL void GL_APIENTRY glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  Count(k_glViewport);
  // A rejected call leaves the previous rectangle in place for later queries. The glScissor check
  // works the same way.
  if (width < 0 || height < 0) return Fail(GL_INVALID_VALUE);
  GLint* v = G().viewport;
  v[0] = x, v[1] = y, v[2] = width, v[3] = height;
}

GL_APICALL void GL_APIENTRY glScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  Count(k_glScissor);
  if (width < 0 || height < 0) return Fail(GL_INVALID_VALUE);
  GLint* s = G().scissor;
  s[0] = x, s[1] = y, s[2] = width, s[3] = height;
}

GL_APICALL void GL_APIENTRY glPixelStorei(GLenum pname, GLint param) {
  Count(k_glPixelStorei);
  if (pname == GL_PACK_ALIGNMENT || pname == GL_UNPACK_ALIGNMENT) {
    // Only these four values are ever stored, so packAlignment is never 0 when glReadPixels
    // divides by it.
    if (param != 1 && param != 2 && param != 4 && param != 8) return Fail(GL_INVALID_VALUE);
    (pname == GL_PACK_ALIGNMENT ? G().packAlignment : G().unpackAlignment) = param;
  } else if (param < 0) {
    Fail(GL_INVALID_VALUE);
  }
}

// ---- buffers --------------------------------------------------------------------------------

GL_APICALL void GL_APIENTRY glGenBuffers(GLsizei n, GLuint* buffers) {
  Count(k_glGenBuffers);
  if (n < 0) return Fail(GL_INVALID_VALUE);
  for (GLsizei i = 0; i < n; ++i) {
    // Creates the empty Buffer together with the name, so its storage has size 0 until
    // glBufferData is called.
    buffers[i] = NewName();
    G().buffers.emplace(buffers[i], Buffer{});
  }
}

GL_APICALL void GL_APIENTRY glDeleteBuffers(GLsizei n, const GLuint* buffers) {
  Count(k_glDeleteBuffers);
  DeleteNames(n, buffers, G().buffers, DeleteBufferBindings);
}

GL_APICALL void GL_APIENTRY glBindBuffer(GLenum target, GLuint buffer) {
  Count(k_glBindBuffer);
  Binding* binding = BufferBinding(target);
  if (!binding) return Fail(GL_INVALID_ENUM);
  // A repeated bind skips the map lookup. This is correct only because deleting a buffer resets
  // each binding that names it, so a matching name means the stored pointer is still current.
  if (binding->name == buffer) return;
  binding->name = buffer;
  // Looking up with [] creates the buffer if the name has not been seen, so binding a name that
  // glGenBuffers did not return also works. Name 0 must not reach the map, where it would create
  // an object.
  binding->buffer = buffer == 0 ? nullptr : &G().buffers[buffer];
}

GL_APICALL void GL_APIENTRY glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum) {
  Count(k_glBufferData);
  Buffer* buffer = BoundBuffer(target);
  if (!buffer) return;
  if (size < 0) return Fail(GL_INVALID_VALUE);
  // New storage: a mapping of the old one ends, and a buffer orphaned at the same size keeps its
  // memory, so a streaming ring costs no allocation.
  buffer->mapped = false;
  // Bytes added by growth are zero, while bytes that were there keep their old values when data is
  // null. Growth may move the storage, so pointers from an earlier glMapBufferRange must no longer
  // be used.
  buffer->data.resize(static_cast<size_t>(size));
  if (data && size > 0) std::memcpy(buffer->data.data(), data, static_cast<size_t>(size));
}

GL_APICALL void GL_APIENTRY glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size,
                                            const void* data) {
  Count(k_glBufferSubData);
  Buffer* buffer = BoundBuffer(target);
  if (!buffer) return;
  // The end of the range may equal the size: with 64 bytes, offset 48 and size 16 are accepted,
  // and size 17 is GL_INVALID_VALUE. The range is checked before the mapping, so a call that
  // breaks both rules reports the range.
  if (offset < 0 || size < 0 || static_cast<size_t>(offset + size) > buffer->data.size())
    return Fail(GL_INVALID_VALUE);
  if (buffer->mapped) return Fail(GL_INVALID_OPERATION);
  if (data && size > 0) std::memcpy(buffer->data.data() + offset, data, static_cast<size_t>(size));
}

GL_APICALL void* GL_APIENTRY glMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length,
                                              GLbitfield access) {
  Count(k_glMapBufferRange);
  Buffer* buffer = BoundBuffer(target);
  if (!buffer) return nullptr;
  if (offset < 0 || length <= 0 || static_cast<size_t>(offset + length) > buffer->data.size()) {
    Fail(GL_INVALID_VALUE);
    return nullptr;
  }
  // A buffer has at most one mapping at a time, and access must ask for reading, writing or both.
  // The other access bits are accepted and have no effect.
  if (buffer->mapped || (access & (GL_MAP_READ_BIT | GL_MAP_WRITE_BIT)) == 0) {
    Fail(GL_INVALID_OPERATION);
    return nullptr;
  }
  buffer->mapped = true;
  // The caller reads and writes the real storage and not a copy, so glUnmapBuffer only has to
  // clear the flag.
  return buffer->data.data() + offset;
}

GL_APICALL GLboolean GL_APIENTRY glUnmapBuffer(GLenum target) {
  Count(k_glUnmapBuffer);
  Buffer* buffer = BoundBuffer(target);
  if (!buffer) return GL_FALSE;
  if (!buffer->mapped) {
    Fail(GL_INVALID_OPERATION);
    return GL_FALSE;
  }
  buffer->mapped = false;
  return GL_TRUE;
}

// ---- vertex arrays and attributes -------------------------------------------------------------

GL_APICALL void GL_APIENTRY glGenVertexArrays(GLsizei n, GLuint* arrays) {
  Count(k_glGenVertexArrays);
  if (n < 0) return Fail(GL_INVALID_VALUE);
  for (GLsizei i = 0; i < n; ++i) {
    arrays[i] = NewName();
    G().vertexArrays.emplace(arrays[i], VertexArray{});
  }
}

GL_APICALL void GL_APIENTRY glDeleteVertexArrays(GLsizei n, const GLuint* arrays) {
  Count(k_glDeleteVertexArrays);
  Gles& g = G();
  DeleteNames(n, arrays, g.vertexArrays, [&](GLuint name) {
    // By now the vertex array is erased and g.vertexArray may point at it. If it was current, the
    // default one takes its place, so the pointer is valid again before anything reads it. Entry 0
    // exists, so the lookup adds nothing.
    if (g.vertexArrayName != name) return;
    g.vertexArrayName = 0;
    g.vertexArray = &g.vertexArrays[0];
  });
}

GL_APICALL void GL_APIENTRY glBindVertexArray(GLuint array) {
  Count(k_glBindVertexArray);
  Gles& g = G();
  auto it = g.vertexArrays.find(array);
  // Unlike glBindBuffer, an unknown name is refused and not created. The current vertex array
  // stays bound in that case.
  if (it == g.vertexArrays.end()) return Fail(GL_INVALID_OPERATION);
  g.vertexArrayName = array;
  g.vertexArray = &it->second;
}

GL_APICALL void GL_APIENTRY glEnableVertexAttribArray(GLuint index) {
  Count(k_glEnableVertexAttribArray);
  // 16 is the GL_MAX_VERTEX_ATTRIBS value in kLimits, and the other attribute calls repeat it. A
  // change to the limit has to reach them all.
  if (index >= 16) Fail(GL_INVALID_VALUE);
}

GL_APICALL void GL_APIENTRY glDisableVertexAttribArray(GLuint index) {
  Count(k_glDisableVertexAttribArray);
  if (index >= 16) Fail(GL_INVALID_VALUE);
}

GL_APICALL void GL_APIENTRY glVertexAttribPointer(GLuint index, GLint size, GLenum, GLboolean, GLsizei stride,
                                                  const void*) {
  Count(k_glVertexAttribPointer);
  if (index >= 16 || size < 1 || size > 4 || stride < 0) Fail(GL_INVALID_VALUE);
}

// ---- drawing --------------------------------------------------------------------------------

GL_APICALL void GL_APIENTRY glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  Count(k_glDrawArrays);
  // The primitive modes are numbered from GL_POINTS at 0 up to GL_TRIANGLE_FAN at 6 without gaps,
  // so one comparison covers the whole range.
  if (mode > GL_TRIANGLE_FAN) return Fail(GL_INVALID_ENUM);
  if (first < 0 || count < 0) Fail(GL_INVALID_VALUE);
}

GL_APICALL void GL_APIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type, const void*) {
  Count(k_glDrawElements);
  if (mode > GL_TRIANGLE_FAN) return Fail(GL_INVALID_ENUM);
  if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_INT)
    return Fail(GL_INVALID_ENUM);
  if (count < 0) Fail(GL_INVALID_VALUE);
}

// ---- textures and samplers ---------------------------------------------------------------------

GL_APICALL void GL_APIENTRY glGenTextures(GLsizei n, GLuint* textures) {
  Count(k_glGenTextures);
  GenNames(n, textures, G().textures);
}

GL_APICALL void GL_APIENTRY glDeleteTextures(GLsizei n, const GLuint* textures) {
  Count(k_glDeleteTextures);
  Gles& g = G();
  // Clears the texture from every unit and not just the active one. The 0u suffix is needed:
  // std::replace takes the old and new values as one type, and a plain 0 would be an int beside a
  // GLuint.
  DeleteNames(n, textures, g.textures,
              [&](GLuint name) { std::replace(g.texture2D, g.texture2D + kTextureUnits, name, 0u); });
}

GL_APICALL void GL_APIENTRY glActiveTexture(GLenum texture) {
  Count(k_glActiveTexture);
  // This check is what keeps activeTexture - GL_TEXTURE0 within the arrays wherever it is used as
  // an index.
  if (texture < GL_TEXTURE0 || texture >= GL_TEXTURE0 + kTextureUnits) return Fail(GL_INVALID_ENUM);
  G().activeTexture = texture;
}

GL_APICALL void GL_APIENTRY glBindTexture(GLenum target, GLuint texture) {
  Count(k_glBindTexture);
  if (!IsTextureTarget(target)) return Fail(GL_INVALID_ENUM);
  Gles& g = G();
  // A name not seen before becomes live on its first bind, so a later glDeleteTextures recognises
  // it and clears its bindings.
  if (texture != 0) g.textures.insert(texture);
  if (target == GL_TEXTURE_2D) g.texture2D[g.activeTexture - GL_TEXTURE0] = texture;
}

GL_APICALL void GL_APIENTRY glTexStorage2D(GLenum target, GLsizei levels, GLenum, GLsizei width,
                                           GLsizei height) {
  Count(k_glTexStorage2D);
  if (target != GL_TEXTURE_2D && target != GL_TEXTURE_CUBE_MAP) return Fail(GL_INVALID_ENUM);
  if (levels < 1 || width < 1 || height < 1) Fail(GL_INVALID_VALUE);
}

GL_APICALL void GL_APIENTRY glTexSubImage2D(GLenum, GLint level, GLint, GLint, GLsizei width, GLsizei height,
                                            GLenum, GLenum, const void*) {
  Count(k_glTexSubImage2D);
  if (level < 0 || width < 0 || height < 0) Fail(GL_INVALID_VALUE);
}

GL_APICALL void GL_APIENTRY glCompressedTexSubImage2D(GLenum, GLint level, GLint, GLint, GLsizei width,
                                                      GLsizei height, GLenum, GLsizei imageSize,
                                                      const void*) {
  Count(k_glCompressedTexSubImage2D);
  if (level < 0 || width < 0 || height < 0 || imageSize < 0) Fail(GL_INVALID_VALUE);
}

GL_APICALL void GL_APIENTRY glTexParameteri(GLenum target, GLenum, GLint) {
  Count(k_glTexParameteri);
  if (!IsTextureTarget(target)) Fail(GL_INVALID_ENUM);
}

GL_APICALL void GL_APIENTRY glGenerateMipmap(GLenum target) {
  Count(k_glGenerateMipmap);
  if (!IsTextureTarget(target)) Fail(GL_INVALID_ENUM);
}

GL_APICALL void GL_APIENTRY glGenSamplers(GLsizei count, GLuint* samplers) {
  Count(k_glGenSamplers);
  GenNames(count, samplers, G().samplers);
}

GL_APICALL void GL_APIENTRY glDeleteSamplers(GLsizei count, const GLuint* samplers) {
  Count(k_glDeleteSamplers);
  Gles& g = G();
  DeleteNames(count, samplers, g.samplers,
              [&](GLuint name) { std::replace(g.sampler, g.sampler + kTextureUnits, name, 0u); });
}

GL_APICALL void GL_APIENTRY glBindSampler(GLuint unit, GLuint sampler) {
  Count(k_glBindSampler);
  // unit is a plain index from 0 to 31, not a GL_TEXTURE0 based value; passing GL_TEXTURE0 + 2 is
  // far above 31 and gives GL_INVALID_VALUE.
  if (unit >= static_cast<GLuint>(kTextureUnits)) return Fail(GL_INVALID_VALUE);
  // A sampler must come from glGenSamplers and still be live, whereas glBindTexture accepts unseen
  // names. Sampler 0 unbinds the unit.
  if (sampler != 0 && !G().samplers.count(sampler)) return Fail(GL_INVALID_OPERATION);
  G().sampler[unit] = sampler;
}

GL_APICALL void GL_APIENTRY glSamplerParameteri(GLuint sampler, GLenum, GLint) {
  Count(k_glSamplerParameteri);
  // Sampler 0 is never in the set, so setting a parameter on it is an error as well.
  if (!G().samplers.count(sampler)) Fail(GL_INVALID_OPERATION);
}

GL_APICALL void GL_APIENTRY glSamplerParameterf(GLuint sampler, GLenum, GLfloat) {
  Count(k_glSamplerParameterf);
  if (!G().samplers.count(sampler)) Fail(GL_INVALID_OPERATION);
}

// ---- framebuffers and renderbuffers ---------------------------------------------------------------

GL_APICALL void GL_APIENTRY glGenFramebuffers(GLsizei n, GLuint* framebuffers) {
  Count(k_glGenFramebuffers);
  GenNames(n, framebuffers, G().framebuffers);
}

GL_APICALL void GL_APIENTRY glDeleteFramebuffers(GLsizei n, const GLuint* framebuffers) {
  Count(k_glDeleteFramebuffers);
  Gles& g = G();
  DeleteNames(n, framebuffers, g.framebuffers, [&](GLuint name) {
    // Two separate tests, because the same framebuffer can be bound for drawing and reading at
    // once and both bindings must fall back to 0.
    if (g.drawFramebuffer == name) g.drawFramebuffer = 0;
    if (g.readFramebuffer == name) g.readFramebuffer = 0;
  });
}

GL_APICALL void GL_APIENTRY glBindFramebuffer(GLenum target, GLuint framebuffer) {
  Count(k_glBindFramebuffer);
  if (!IsFramebufferTarget(target)) return Fail(GL_INVALID_ENUM);
  Gles& g = G();
  if (framebuffer != 0) g.framebuffers.insert(framebuffer);
  // GL_FRAMEBUFFER passes both tests and sets both bindings, while each of the two narrower
  // targets passes only its own.
  if (target != GL_READ_FRAMEBUFFER) g.drawFramebuffer = framebuffer;
  if (target != GL_DRAW_FRAMEBUFFER) g.readFramebuffer = framebuffer;
}

GL_APICALL GLenum GL_APIENTRY glCheckFramebufferStatus(GLenum target) {
  Count(k_glCheckFramebufferStatus);
  if (!IsFramebufferTarget(target)) {
    Fail(GL_INVALID_ENUM);
    return 0;
  }
  // Attachments are not recorded by the glFramebuffer calls, so there is nothing to judge and any
  // valid target is complete.
  return GL_FRAMEBUFFER_COMPLETE;
}

GL_APICALL void GL_APIENTRY glFramebufferTexture2D(GLenum target, GLenum, GLenum, GLuint, GLint) {
  Count(k_glFramebufferTexture2D);
  if (!IsFramebufferTarget(target)) Fail(GL_INVALID_ENUM);
}

GL_APICALL void GL_APIENTRY glFramebufferRenderbuffer(GLenum target, GLenum, GLenum, GLuint) {
  Count(k_glFramebufferRenderbuffer);
  if (!IsFramebufferTarget(target)) Fail(GL_INVALID_ENUM);
}

GL_APICALL void GL_APIENTRY glBlitFramebuffer(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint,
                                              GLbitfield, GLenum) {
  Count(k_glBlitFramebuffer);
}

GL_APICALL void GL_APIENTRY glInvalidateFramebuffer(GLenum target, GLsizei numAttachments, const GLenum*) {
  Count(k_glInvalidateFramebuffer);
  if (!IsFramebufferTarget(target)) return Fail(GL_INVALID_ENUM);
  if (numAttachments < 0) Fail(GL_INVALID_VALUE);
}

GL_APICALL void GL_APIENTRY glGenRenderbuffers(GLsizei n, GLuint* renderbuffers) {
  Count(k_glGenRenderbuffers);
  GenNames(n, renderbuffers, G().renderbuffers);
}

GL_APICALL void GL_APIENTRY glDeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers) {
  Count(k_glDeleteRenderbuffers);
  Gles& g = G();
  DeleteNames(n, renderbuffers, g.renderbuffers, [&](GLuint name) {
    if (g.renderbuffer == name) g.renderbuffer = 0;
  });
}

GL_APICALL void GL_APIENTRY glBindRenderbuffer(GLenum target, GLuint renderbuffer) {
  Count(k_glBindRenderbuffer);
  if (target != GL_RENDERBUFFER) return Fail(GL_INVALID_ENUM);
  if (renderbuffer != 0) G().renderbuffers.insert(renderbuffer);
  G().renderbuffer = renderbuffer;
}

GL_APICALL void GL_APIENTRY glRenderbufferStorage(GLenum target, GLenum, GLsizei width, GLsizei height) {
  Count(k_glRenderbufferStorage);
  if (target != GL_RENDERBUFFER) return Fail(GL_INVALID_ENUM);
  if (G().renderbuffer == 0) return Fail(GL_INVALID_OPERATION);
  // 2048 matches GL_MAX_RENDERBUFFER_SIZE in kLimits; the two must change together.
  if (width < 0 || height < 0 || width > 2048 || height > 2048) Fail(GL_INVALID_VALUE);
}

// Read-back of zeros, laid out as GL lays out rows (pack alignment), into client memory or the
// bound pixel-pack buffer.
GL_APICALL void GL_APIENTRY glReadPixels(GLint, GLint, GLsizei width, GLsizei height, GLenum format,
                                         GLenum type, void* pixels) {
  Count(k_glReadPixels);
  if (width < 0 || height < 0) return Fail(GL_INVALID_VALUE);
  const GLsizei pixelBytes = ReadPixelBytes(format, type);
  if (pixelBytes == 0) return Fail(GL_INVALID_OPERATION);
  // Nothing to write, and the height - 1 below relies on height being at least 1.
  if (width == 0 || height == 0) return;
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(pixelBytes);
  const size_t alignment = static_cast<size_t>(G().packAlignment);
  // Rounds a row up to the next multiple of the alignment. Three RGBA byte pixels are 12 bytes;
  // with alignment 8 the stride is (12 + 7) / 8 * 8 = 16.
  const size_t stride = (rowBytes + alignment - 1) / alignment * alignment;
  // The last row carries no padding: two rows of the example need 16 + 12 = 28 bytes and not 32.
  // Client memory must have room for this many bytes.
  const size_t total = stride * static_cast<size_t>(height - 1) + rowBytes;
  uint8_t* out = static_cast<uint8_t*>(pixels);
  if (Buffer* pack = G().pixelPack.buffer) {
    // With a pack buffer bound, pixels is not an address but a byte offset into that buffer, so 0
    // is a valid value and means its start.
    const size_t offset = reinterpret_cast<uintptr_t>(pixels);
    if (pack->mapped || offset + total > pack->data.size()) return Fail(GL_INVALID_OPERATION);
    out = pack->data.data() + offset;
  }
  // Clears one row at a time so that the padding between rows keeps its old contents.
  for (GLsizei row = 0; row < height; ++row)
    std::memset(out + stride * static_cast<size_t>(row), 0, rowBytes);
}

// ---- shaders and programs ---------------------------------------------------------------------

GL_APICALL GLuint GL_APIENTRY glCreateShader(GLenum type) {
  Count(k_glCreateShader);
  if (type != GL_VERTEX_SHADER && type != GL_FRAGMENT_SHADER) {
    Fail(GL_INVALID_ENUM);
    return 0;
  }
  const GLuint name = NewName();
  G().shaders[name].type = type;
  return name;
}

GL_APICALL void GL_APIENTRY glShaderSource(GLuint shader, GLsizei count, const GLchar* const* string,
                                           const GLint* length) {
  Count(k_glShaderSource);
  Shader* s = FindShader(shader);
  if (!s) return;
  if (count < 0) return Fail(GL_INVALID_VALUE);
  // The new strings replace the old source. The loop joins them with nothing in between, so a word
  // may run from one string into the next.
  s->source.clear();
  for (GLsizei i = 0; i < count; ++i) {
    // With no length array, or a negative entry in it, the string is read up to its null
    // terminator.
    if (length && length[i] >= 0) {
      s->source.append(string[i], static_cast<size_t>(length[i]));
    } else {
      s->source.append(string[i]);
    }
  }
}

// Any source with an entry point compiles: this driver checks no grammar.
GL_APICALL void GL_APIENTRY glCompileShader(GLuint shader) {
  Count(k_glCompileShader);
  // "main" must stand as a whole word, so "domain" alone does not count and an empty source fails
  // to compile.
  if (Shader* s = FindShader(shader)) s->compiled = CountWord(s->source, "main") > 0;
}

GL_APICALL void GL_APIENTRY glGetShaderiv(GLuint shader, GLenum pname, GLint* params) {
  Count(k_glGetShaderiv);
  Shader* s = FindShader(shader);
  if (!s) return;
  switch (pname) {
    case GL_SHADER_TYPE:
      *params = static_cast<GLint>(s->type);
      break;
    case GL_COMPILE_STATUS:
      *params = s->compiled ? GL_TRUE : GL_FALSE;
      break;
    case GL_DELETE_STATUS:
      *params = s->deletePending ? GL_TRUE : GL_FALSE;
      break;
    case GL_INFO_LOG_LENGTH:
      *params = 0;
      break;
    case GL_SHADER_SOURCE_LENGTH:
      *params = s->source.empty() ? 0 : static_cast<GLint>(s->source.size() + 1);
      break;
    default:
      Fail(GL_INVALID_ENUM);
  }
}

GL_APICALL void GL_APIENTRY glGetShaderInfoLog(GLuint shader, GLsizei bufSize, GLsizei* length,
                                               GLchar* infoLog) {
  Count(k_glGetShaderInfoLog);
  if (FindShader(shader)) EmptyLog(bufSize, length, infoLog);
}

GL_APICALL void GL_APIENTRY glDeleteShader(GLuint shader) {
  Count(k_glDeleteShader);
  if (shader == 0) return;
  Shader* s = FindShader(shader);
  if (!s) return;
  // Attached shaders are kept and only marked, because glLinkProgram looks each one up by name.
  // Deleting shaders right after attaching them therefore does no harm to a later link.
  if (s->attachments > 0) {
    s->deletePending = true;
  } else {
    G().shaders.erase(shader);
  }
}

GL_APICALL GLuint GL_APIENTRY glCreateProgram() {
  Count(k_glCreateProgram);
  const GLuint name = NewName();
  // The lookup itself creates the empty, unlinked program.
  G().programs[name];
  return name;
}

GL_APICALL void GL_APIENTRY glAttachShader(GLuint program, GLuint shader) {
  Count(k_glAttachShader);
  Program* p = FindProgram(program);
  // The shader is looked up only if the program was found, so a bad program name records the
  // program's error.
  Shader* s = p ? FindShader(shader) : nullptr;
  if (!s) return;
  // Refusing a second attachment keeps one list entry for each count in attachments, which the
  // later release depends on.
  if (std::find(p->shaders.begin(), p->shaders.end(), shader) != p->shaders.end())
    return Fail(GL_INVALID_OPERATION);
  p->shaders.push_back(shader);
  ++s->attachments;
}

// Links when a compiled vertex and fragment shader are attached; the uniforms come from their
// sources.
GL_APICALL void GL_APIENTRY glLinkProgram(GLuint program) {
  Count(k_glLinkProgram);
  Program* p = FindProgram(program);
  if (!p) return;
  std::string sources;
  bool vertex = false, fragment = false, compiled = true;
  for (GLuint name : p->shaders) {
    // at() finds every name, since a shader is not erased while a program holds it.
    const Shader& s = G().shaders.at(name);
    vertex = vertex || s.type == GL_VERTEX_SHADER;
    fragment = fragment || s.type == GL_FRAGMENT_SHADER;
    compiled = compiled && s.compiled;
    sources += s.source;
    // Keeps the last word of one source from running into the first word of the next, which would
    // hide both from CountWord.
    sources += '\n';
  }
  // Requires both stages and every attached shader compiled. A program with nothing attached does
  // not link, even though compiled is still true. A failed link also clears the uniforms of an
  // earlier successful one.
  p->linked = vertex && fragment && compiled;
  p->uniforms = p->linked ? CollectUniforms(sources) : std::vector<Uniform>{};
}

GL_APICALL void GL_APIENTRY glGetProgramiv(GLuint program, GLenum pname, GLint* params) {
  Count(k_glGetProgramiv);
  Program* p = FindProgram(program);
  if (!p) return;
  switch (pname) {
    case GL_LINK_STATUS:
      *params = p->linked ? GL_TRUE : GL_FALSE;
      break;
    case GL_DELETE_STATUS:
      *params = p->deletePending ? GL_TRUE : GL_FALSE;
      break;
    case GL_VALIDATE_STATUS:
      *params = p->linked ? GL_TRUE : GL_FALSE;
      break;
    case GL_INFO_LOG_LENGTH:
      *params = 0;
      break;
    case GL_ATTACHED_SHADERS:
      *params = static_cast<GLint>(p->shaders.size());
      break;
    case GL_ACTIVE_UNIFORMS:
      *params = static_cast<GLint>(p->uniforms.size());
      break;
    case GL_ACTIVE_ATTRIBUTES:
      *params = 0;
      break;
    case GL_PROGRAM_BINARY_RETRIEVABLE_HINT:
      *params = GL_FALSE;
      break;
    case GL_PROGRAM_BINARY_LENGTH:
      *params = p->linked ? static_cast<GLint>(SaveProgram(*p).size()) : 0;
      break;
    default:
      Fail(GL_INVALID_ENUM);
  }
}

GL_APICALL void GL_APIENTRY glGetProgramInfoLog(GLuint program, GLsizei bufSize, GLsizei* length,
                                                GLchar* infoLog) {
  Count(k_glGetProgramInfoLog);
  if (FindProgram(program)) EmptyLog(bufSize, length, infoLog);
}

GL_APICALL void GL_APIENTRY glProgramParameteri(GLuint program, GLenum pname, GLint) {
  Count(k_glProgramParameteri);
  if (!FindProgram(program)) return;
  if (pname != GL_PROGRAM_BINARY_RETRIEVABLE_HINT) Fail(GL_INVALID_ENUM);
}

GL_APICALL void GL_APIENTRY glGetProgramBinary(GLuint program, GLsizei bufSize, GLsizei* length,
                                               GLenum* binaryFormat, void* binary) {
  Count(k_glGetProgramBinary);
  Program* p = FindProgram(program);
  if (!p) return;
  if (!p->linked) return Fail(GL_INVALID_OPERATION);
  const std::vector<uint8_t> bytes = SaveProgram(*p);
  // The binary is written whole or not at all. A buffer of exactly the length reported by
  // GL_PROGRAM_BINARY_LENGTH is enough.
  if (bufSize < static_cast<GLsizei>(bytes.size())) {
    if (length) *length = 0;
    return Fail(GL_INVALID_OPERATION);
  }
  std::memcpy(binary, bytes.data(), bytes.size());
  if (length) *length = static_cast<GLsizei>(bytes.size());
  if (binaryFormat) *binaryFormat = kBinaryFormat;
}

// A binary this driver wrote links again with the same uniforms; anything else leaves the
// program unlinked, as a driver does with a binary from another driver.
GL_APICALL void GL_APIENTRY glProgramBinary(GLuint program, GLenum binaryFormat, const void* binary,
                                            GLsizei length) {
  Count(k_glProgramBinary);
  Program* p = FindProgram(program);
  if (!p) return;
  // A wrong format or a negative length returns before the program is touched, so its earlier link
  // result stands. Past these checks the result is always replaced.
  if (binaryFormat != kBinaryFormat) return Fail(GL_INVALID_ENUM);
  if (length < 0) return Fail(GL_INVALID_VALUE);
  std::vector<Uniform> uniforms;
  // Unusable contents record no GL error; the caller learns of them from GL_LINK_STATUS. Reading
  // into a local vector keeps partly read uniforms out of the program.
  p->linked = LoadProgram(static_cast<const uint8_t*>(binary), static_cast<size_t>(length), &uniforms);
  p->uniforms = p->linked ? std::move(uniforms) : std::vector<Uniform>{};
}

GL_APICALL void GL_APIENTRY glDeleteProgram(GLuint program) {
  Count(k_glDeleteProgram);
  if (program == 0) return;
  Program* p = FindProgram(program);
  if (!p) return;
  // The program in use stays alive, and can still be found and queried, until glUseProgram moves
  // to another one. Otherwise it goes at once and its shaders are released.
  if (G().program == program) {
    p->deletePending = true;
  } else {
    EraseProgram(program);
  }
}

GL_APICALL void GL_APIENTRY glUseProgram(GLuint program) {
  Count(k_glUseProgram);
  Gles& g = G();
  if (program != 0) {
    Program* p = FindProgram(program);
    if (!p) return;
    // An unlinked program is refused before g.program changes, so the previous program stays in
    // use.
    if (!p->linked) return Fail(GL_INVALID_OPERATION);
  }
  const GLuint previous = g.program;
  g.program = program;
  // Completes a deletion put off by glDeleteProgram. Using the same program again must not trigger
  // it, since that program is still current. The name is looked up without FindProgram so that no
  // GL error can be recorded here.
  if (previous != 0 && previous != program) {
    auto it = g.programs.find(previous);
    if (it != g.programs.end() && it->second.deletePending) EraseProgram(previous);
  }
}

// "name" and "name[0]" give an array's first location, "name[i]" its i-th.
GL_APICALL GLint GL_APIENTRY glGetUniformLocation(GLuint program, const GLchar* name) {
  Count(k_glGetUniformLocation);
  Program* p = FindProgram(program);
  if (!p) return -1;
  if (!p->linked) {
    Fail(GL_INVALID_OPERATION);
    return -1;
  }
  std::string base(name);
  GLint element = 0;
  if (const size_t bracket = base.find('['); bracket != std::string::npos) {
    // For an array with location 3 and size 4, "uLights[2]" splits into "uLights" and 2 and gives
    // 3 + 2 = 5. "uLights[4]" is past the end and gives -1.
    element = std::atoi(base.c_str() + bracket + 1);
    base.resize(bracket);
  }
  for (const Uniform& u : p->uniforms) {
    if (u.name == base) return element >= 0 && element < u.size ? u.location + element : -1;
  }
  // An unknown or unused name is not an error: -1 comes back and nothing is recorded.
  return -1;
}

// Uniform values are dropped by this whole group of calls, and neither the location nor the
// current program is checked. The array forms check only for a negative count.
GL_APICALL void GL_APIENTRY glUniform1f(GLint, GLfloat) {
  Count(k_glUniform1f);
}
GL_APICALL void GL_APIENTRY glUniform1i(GLint, GLint) {
  Count(k_glUniform1i);
}
GL_APICALL void GL_APIENTRY glUniform4f(GLint, GLfloat, GLfloat, GLfloat, GLfloat) {
  Count(k_glUniform4f);
}
GL_APICALL void GL_APIENTRY glUniform4fv(GLint, GLsizei count, const GLfloat*) {
  Count(k_glUniform4fv);
  if (count < 0) Fail(GL_INVALID_VALUE);
}
GL_APICALL void GL_APIENTRY glUniformMatrix3fv(GLint, GLsizei count, GLboolean, const GLfloat*) {
  Count(k_glUniformMatrix3fv);
  if (count < 0) Fail(GL_INVALID_VALUE);
}
GL_APICALL void GL_APIENTRY glUniformMatrix4fv(GLint, GLsizei count, GLboolean, const GLfloat*) {
  Count(k_glUniformMatrix4fv);
  if (count < 0) Fail(GL_INVALID_VALUE);
}

}  // extern "C"
