// Live GL objects of the current context, counted by kind, so a test can show that a teardown
// left nothing behind (game thread, context current). Names are probed up to the next one GL
// would hand out; a name counts when GL says it is an object of that kind.
#pragma once

#include <GLES3/gl3.h>

#include <ostream>

namespace nerim::test {

struct GlNameCounts {
  int textures = 0, buffers = 0, renderbuffers = 0, framebuffers = 0;
  int programs = 0, shaders = 0, samplers = 0, vertexArrays = 0;

  bool operator==(const GlNameCounts&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const GlNameCounts& c) {
  return os << "textures " << c.textures << ", buffers " << c.buffers << ", renderbuffers " << c.renderbuffers
            << ", framebuffers " << c.framebuffers << ", programs " << c.programs << ", shaders " << c.shaders
            << ", samplers " << c.samplers << ", vertex arrays " << c.vertexArrays;
}

inline GlNameCounts LiveGlNames() {
  // The next name of a kind bounds the names in use (GL hands them out upwards).
  const auto count = [](void (*gen)(GLsizei, GLuint*), void (*del)(GLsizei, const GLuint*),
                        GLboolean (*is)(GLuint)) {
    GLuint next = 0;
    gen(1, &next);
    del(1, &next);
    int live = 0;
    for (GLuint name = 1; name < next; ++name) live += is(name) == GL_TRUE ? 1 : 0;
    return live;
  };
  GlNameCounts c;
  c.textures = count(glGenTextures, glDeleteTextures, glIsTexture);
  c.buffers = count(glGenBuffers, glDeleteBuffers, glIsBuffer);
  c.renderbuffers = count(glGenRenderbuffers, glDeleteRenderbuffers, glIsRenderbuffer);
  c.framebuffers = count(glGenFramebuffers, glDeleteFramebuffers, glIsFramebuffer);
  c.samplers = count(glGenSamplers, glDeleteSamplers, glIsSampler);
  c.vertexArrays = count(glGenVertexArrays, glDeleteVertexArrays, glIsVertexArray);
  // Programs and shaders share one name space.
  const GLuint next = glCreateShader(GL_VERTEX_SHADER);
  glDeleteShader(next);
  for (GLuint name = 1; name < next; ++name) {
    c.programs += glIsProgram(name) == GL_TRUE ? 1 : 0;
    c.shaders += glIsShader(name) == GL_TRUE ? 1 : 0;
  }
  return c;
}

}  // namespace nerim::test
