/*
 * Binds the line table to a pack file; without a name, a pack manager or the file, Bind is
 * skipped.
 */
#include "TextLineLoader.h"

#include "MappedFile.h"
#include "VornPackManager.h"

CTextLineLoader::CTextLineLoader(const char* fileName) {
  CMappedFile file;
  const void* data = nullptr;
  if (!fileName || !CVornPackManager::ms_singleton ||
      !CVornPackManager::Instance().Get(file, fileName, &data))
    return;
  Bind(static_cast<int>(file.Size()), data);
}
