#pragma once

// The guild marks the client knows: guild id to mark id, and the atlas images the marks live in (at
// most five, "mark/<prefix>_<n>.tga" in the data directory, made and loaded on first use). Mark id m
// is cell m % 1280 of image m / 1280. The mark downloader fills it; name tags and the guild module
// read it. Game thread only.

#include <windows.h>

#include <map>
#include <string>

#include "AbstractGuildMarks.h"
#include "GuildMarkImage.h"
#include "Singleton.h"

class CGuildMarkManager : public singleton<CGuildMarkManager>, public IAbstractGuildMarkManager {
 public:
  // Reached as itself; the interface keeps a pointer of its own.
  using singleton<CGuildMarkManager>::ms_singleton;

  enum {
    MAX_IMAGE_COUNT = 5,
    INVALID_MARK_ID = 0xFFFFFFFF,
    MARK_ID_MAX = MAX_IMAGE_COUNT * CGuildMarkImage::MARK_TOTAL_COUNT,  // 6400: the first id refused
    FILE_NAME_MAX_LEN = 64,
  };

  // Creates the directory "mark" in the data directory.
  CGuildMarkManager();
  ~CGuildMarkManager() override;

  // The text put into the images' file names. A prefix too long for the whole name to fit in 64
  // characters is refused (false), the one before kept: cut names would lose the image index and
  // the five images would share one file.
  bool SetMarkPathPrefix(const char* prefix);
  // "mark/<prefix>_<image>.tga" for images 0 to 4; false for any other, with path left as it was.
  bool GetMarkImageFilename(DWORD imageIndex, std::string& path) const;

  // A guild keeps the first mark id it is given; 6400 and above are refused (false).
  bool AddMarkIDByGuildID(DWORD guildID, DWORD markID);
  // INVALID_MARK_ID when the guild has none.
  DWORD GetMarkID(DWORD guildID) const override;

  // Gets (makes and loads) every image some registered mark id falls into, in ascending order.
  void LoadMarkImages();
  // The image, made all zero and loaded from its file on first use (a missing or bad file leaves it
  // all zero); none for an index above 4.
  CGuildMarkImage* __GetImage(DWORD imageIndex);
  // Saves the image under its file name (making it first when needed); images 0 to 4.
  void SaveMarkImage(DWORD imageIndex);
  DWORD GetMarkImageCount() const { return static_cast<DWORD>(m_mapIdx_Image.size()); }

  // Puts a received block into the image (made and loaded when needed); images 0 to 4.
  void SaveBlockFromCompressedData(DWORD imageIndex, DWORD blockIndex, const BYTE* data, DWORD size);
  // The 80 CRCs of an image already held; false (nothing loaded) for any other.
  bool GetBlockCRCList(DWORD imageIndex, DWORD* crcList) const;

 private:
  std::map<DWORD, CGuildMarkImage*> m_mapIdx_Image;  // owned
  std::map<DWORD, DWORD> m_mapGID_MarkID;
  std::string m_pathPrefix;
};
