// Shared by the model runtime's tests: the runtime's messages recorded, files read from writer-made
// images, and small vector helpers for hand-worked expectations.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "granny.h"
#include "writers/GrannyFileWriter.h"

namespace nerim::test::granny {

struct LogLine {
  int type;
  int origin;
  std::string text;
};

// Records the runtime's messages while it lives (any thread).
class LogRecorder {
 public:
  LogRecorder() {
    const granny_log_callback callback = {&Record, this};
    GrannySetLogCallback(&callback);
  }
  ~LogRecorder() { GrannySetLogCallback(nullptr); }
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  std::vector<LogLine> Lines() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const LogLine& line : Lines()) texts.push_back(line.text);
    return texts;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
  }

 private:
  static void Record(granny_log_message_type type, granny_log_message_origin origin, const char*, int32_t,
                     const char* text, void* user) {
    LogRecorder* self = static_cast<LogRecorder*>(user);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_lines.push_back({type, origin, text});
  }

  std::mutex m_mutex;
  std::vector<LogLine> m_lines;
};

struct FileDeleter {
  void operator()(granny_file* file) const { GrannyFreeFile(file); }
};
using FilePtr = std::unique_ptr<granny_file, FileDeleter>;

// Reads a copy of the image held in a block of exactly its size, so that a read past it is caught.
inline FilePtr Read(const std::vector<uint8_t>& image) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[image.size()]);
  if (!image.empty()) std::memcpy(copy.get(), image.data(), image.size());
  return FilePtr(GrannyReadEntireFileFromMemory(static_cast<int32_t>(image.size()), copy.get()));
}

using Vec3 = std::array<float, 3>;

// A point (row vector, w = 1) times a 4x4 matrix.
inline Vec3 TransformPoint(const Vec3& p, const float* m) {
  Vec3 out;
  for (int j = 0; j < 3; ++j) out[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
  return out;
}

inline void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance = 1e-5f) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(actual[k], expected[k], tolerance) << "component " << k;
}

// The quaternion (x, y, z, w) of a turn about z.
inline std::array<float, 4> TurnAboutZ(float radians) {
  return {0, 0, std::sin(radians / 2), std::cos(radians / 2)};
}

constexpr float kQuarterTurn = 1.5707963267948966f;

using gr2::HeroFile;

}  // namespace nerim::test::granny
