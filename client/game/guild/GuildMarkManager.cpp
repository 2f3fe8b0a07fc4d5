#include "GuildMarkManager.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "NerimTrace.h"
#include "Utils.h"

CGuildMarkManager::CGuildMarkManager() {
  MyCreateDirectory("mark/");
}

CGuildMarkManager::~CGuildMarkManager() {
  for (auto& [index, image] : m_mapIdx_Image) delete image;
  m_mapIdx_Image.clear();
}

bool CGuildMarkManager::SetMarkPathPrefix(const char* prefix) {
  const std::string text = prefix ? prefix : "";
  // What the name leaves the prefix beside "mark/", "_4" (the index has one digit) and ".tga".
  constexpr size_t kPrefixMaxLength = size_t{FILE_NAME_MAX_LEN} - (sizeof("mark/_4.tga") - 1);
  if (text.size() > kPrefixMaxLength) {
    TraceError("CGuildMarkManager: mark path prefix of %zu characters refused (at most %zu)", text.size(),
               kPrefixMaxLength);
    return false;
  }
  m_pathPrefix = text;
  return true;
}

bool CGuildMarkManager::GetMarkImageFilename(DWORD imageIndex, std::string& path) const {
  if (imageIndex >= MAX_IMAGE_COUNT) return false;
  char name[FILE_NAME_MAX_LEN + 1];
  std::snprintf(name, sizeof(name), "mark/%s_%lu.tga", m_pathPrefix.c_str(),
                static_cast<unsigned long>(imageIndex));
  path = name;
  return true;
}

bool CGuildMarkManager::AddMarkIDByGuildID(DWORD guildID, DWORD markID) {
  if (markID >= MARK_ID_MAX) return false;
  m_mapGID_MarkID.emplace(guildID, markID);  // the first mapping stays
  return true;
}

DWORD CGuildMarkManager::GetMarkID(DWORD guildID) const {
  const auto found = m_mapGID_MarkID.find(guildID);
  return found == m_mapGID_MarkID.end() ? INVALID_MARK_ID : found->second;
}

void CGuildMarkManager::LoadMarkImages() {
  bool used[MAX_IMAGE_COUNT] = {};
  for (const auto& [guild, mark] : m_mapGID_MarkID)
    if (mark < MARK_ID_MAX) used[mark / CGuildMarkImage::MARK_TOTAL_COUNT] = true;
  for (DWORD i = 0; i < MAX_IMAGE_COUNT; ++i)
    if (used[i]) __GetImage(i);
}

CGuildMarkImage* CGuildMarkManager::__GetImage(DWORD imageIndex) {
  const auto found = m_mapIdx_Image.find(imageIndex);
  if (found != m_mapIdx_Image.end()) return found->second;
  std::string path;
  if (!GetMarkImageFilename(imageIndex, path)) return nullptr;
  CGuildMarkImage* image = new CGuildMarkImage;
  m_mapIdx_Image.emplace(imageIndex, image);
  // A missing or bad file leaves the image all zero, for the downloaded blocks to fill. The prefix
  // comes from the scripts: only files inside the data directory are read.
  if (!IsInsideDataDirectory(path.c_str())) {
    TraceError("GuildMarkImage: %s lies outside the data directory", path.c_str());
    return image;
  }
  std::error_code error;
  if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found) {
    image->Load(path.c_str());
  } else {
    // No file yet (a first run): the blank image is written at once, so the pictures of its marks
    // made before the download find their file.
    MyCreateDirectory(path.c_str());
    image->Save(path.c_str());
  }
  return image;
}

void CGuildMarkManager::SaveMarkImage(DWORD imageIndex) {
  std::string path;
  if (!GetMarkImageFilename(imageIndex, path)) return;
  CGuildMarkImage* image = __GetImage(imageIndex);
  // Written only inside the data directory, into the folders the name holds (made when missing).
  const bool inside = IsInsideDataDirectory(path.c_str());
  if (inside) MyCreateDirectory(path.c_str());
  if (!image || !inside || !image->Save(path.c_str())) TraceError("%s Save failed\n", path.c_str());
}

void CGuildMarkManager::SaveBlockFromCompressedData(DWORD imageIndex, DWORD blockIndex, const BYTE* data,
                                                    DWORD size) {
  if (CGuildMarkImage* image = __GetImage(imageIndex))
    image->SaveBlockFromCompressedData(blockIndex, data, size);
}

bool CGuildMarkManager::GetBlockCRCList(DWORD imageIndex, DWORD* crcList) const {
  const auto found = m_mapIdx_Image.find(imageIndex);
  if (found == m_mapIdx_Image.end()) return false;
  found->second->GetBlockCRCList(crcList);
  return true;
}
