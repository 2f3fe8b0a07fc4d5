#include "FileNameHelper.h"

std::string CFileNameHelper::NoPath(const std::string& path) {
  // Works on the string itself, so a path of any length is safe.
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return path;
  return path.substr(slash + 1);
}
