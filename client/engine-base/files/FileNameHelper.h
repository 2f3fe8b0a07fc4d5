#pragma once

// File-name helpers of the engine's Windows-style paths. Only what the pack manager needs so far.

#include <string>

class CFileNameHelper {
 public:
  // The part of the path after its last '/' or '\\'; the whole path when it has neither.
  static std::string NoPath(const std::string& path);
};
