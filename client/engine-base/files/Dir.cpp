/*
 * Lists a directory with the Windows find functions and passes each accepted entry to a virtual
 * hook, which can end the walk by returning false. The search handle and current record live in
 * the object, so a hook that descends must use another CDir: Create on the same one closes the
 * search in progress.
 */
#include "Dir.h"

#include <strings.h>

#include <cstring>
#include <string>

namespace {

bool ExtensionMatches(const char* filter, const char* extension) {
  if (!filter) filter = "";
  const char* separator = filter[0] ? std::strchr(filter + 1, ';') : nullptr;
  if (!separator) return strcasecmp(extension, filter) == 0;
  const std::string first(filter, separator);
  return first == extension || std::strcmp(separator + 1, extension) == 0;
}

}  // namespace

CDir::CDir() : m_hFind(nullptr) {
  std::memset(&m_wfd, 0, sizeof(m_wfd));
}

CDir::~CDir() {
  Destroy();
}

void CDir::Destroy() {
  // Also releases a search left open by a finished or stopped walk.
  if (m_hFind && m_hFind != INVALID_HANDLE_VALUE) FindClose(m_hFind);
  m_hFind = nullptr;
  std::memset(&m_wfd, 0, sizeof(m_wfd));
}

bool CDir::Create(const char* filter, const char* path, BOOL useFilter) {
  Destroy();

  std::string directory = path ? path : "";
  if (!directory.empty() && directory.back() != '\\') directory += '\\';
  const std::string pattern = directory + "*.*";

  HANDLE found = FindFirstFileA(pattern.c_str(), &m_wfd);
  if (found == INVALID_HANDLE_VALUE || !found) return true;
  m_hFind = found;

  do {
    // The record's name is terminated by the find functions; stay inside it regardless.
    m_wfd.cFileName[sizeof(m_wfd.cFileName) - 1] = '\0';
    const char* name = m_wfd.cFileName;
    // In a do-while loop, continue still evaluates the condition, so skipped entries advance the
    // search.
    if (name[0] == '.') continue;

    if (m_wfd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!OnFolder(filter, directory.c_str(), name)) return false;
      continue;
    }

    // The first dot counts: "a.tar.gz" has extension "tar.gz". Files without a dot are skipped
    // even with the filter off.
    const char* dot = std::strchr(name, '.');
    if (!dot) continue;
    if (useFilter && !ExtensionMatches(filter, dot + 1)) continue;
    if (!OnFile(directory.c_str(), name)) return false;
  } while (FindNextFileA(m_hFind, &m_wfd));
  return true;
}
