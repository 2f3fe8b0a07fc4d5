/*
 * Makes the game's archives available to the pack manager and decides whether start-up may go on.
 * Cache and search modes are set before the first archive is registered. Failures are collected in
 * flags instead of returning at once, so one run traces every failed listed archive and every
 * missing model. The pack manager must exist before the call.
 */
#include "PackInitialize.h"

#include <strings.h>
#include <windows.h>

#include <string>

#include "NerimTrace.h"
#include "PackList.h"
#include "TextFileLoader.h"
#include "VornPackManager.h"

namespace {

// Letter case is ignored, so a file "property.ipk" counts as the listed "Property.ipk" and is not
// reported.
bool IsKnownArchive(const char* name) {
  if (strcasecmp(name, kRootPackName) == 0) return true;
  for (const char* listed : kPackList)
    if (strcasecmp(name, listed) == 0) return true;
  return false;
}

void ReportUnlistedArchives(const std::string& basePath) {
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((basePath + "*.ipk").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  // FindFirstFileA has already filled the first entry, so the body runs before the first
  // FindNextFileA. A continue jumps to the loop condition and still advances.
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!IsKnownArchive(entry.cFileName))
      TraceError("Pack initialization: ignored unlisted pack %s%s", basePath.c_str(), entry.cFileName);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
}

}  // namespace

bool PackInitialize(const char* folder) {
  if (_access(folder, 0) != 0) {
    TraceError("Pack initialization: folder is not accessible: %s", folder);
    return false;
  }
  const std::string basePath = std::string(folder) + "/";

  Tracef("Note: PackFirst mode enabled. [pack]\n");
  CTextFileLoader::SetCacheMode();
  CVornPackManager& packs = CVornPackManager::Instance();
  packs.SetCacheMode();
  packs.SetSearchMode(true);

  bool listedOk = true;
  for (const char* name : kPackList) {
    const std::string path = basePath + name;
    if (!packs.RegisterPack(path.c_str(), "")) {
      TraceError("Pack initialization: failed to load %s", path.c_str());
      listedOk = false;
    }
  }
  ReportUnlistedArchives(basePath);
  // Tested after the folder scan, so unlisted archives are traced even when a listed one failed.
  if (!listedOk) return false;

  const std::string rootPath = basePath + kRootPackName;
  if (!packs.RegisterPack(rootPath.c_str(), "")) {
    TraceError("Pack initialization: failed to load %s", rootPath.c_str());
    return false;
  }

  bool modelsOk = true;
  for (const char* model : kRequiredMonsterModels) {
    if (!packs.isExistInPack(model)) {
      TraceError("Pack initialization: required monster resource missing: %s (check tw_monster.ipk)", model);
      modelsOk = false;
    }
  }
  return modelsOk;
}
