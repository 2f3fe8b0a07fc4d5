#pragma once

// The texture of an image: made from the bytes of an image file (stb_image first, the Direct3D
// emulation's loader for everything else, DDS above all), or empty with a size and format (the
// font pages). It remembers its file name so that it can read the file again through the pack
// manager after a device loss.
//
// The texture quality level (0, 1 or 2) comes from "nerim-textures.cfg" in the data directory, or,
// when that file is missing, from the machine's memory (and is then written there). Level 0 drops
// the top mip level of large mip-mapped DDS textures outside the interface, level 1 gives every
// texture one level, level 2 is full quality. stb-decoded images always have one level.
//
// Game thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "GraphicTexture.h"

class CGraphicImageTexture : public CGraphicTexture {
 public:
  CGraphicImageTexture();
  ~CGraphicImageTexture() override;

  void Destroy();

  // Destroys the texture, keeps the four values and makes an empty one (no file name).
  bool Create(unsigned width, unsigned height, D3DFORMAT format, DWORD filter = D3DX_FILTER_LINEAR);
  // From the file named by SetFileName (read through the pack manager), else an empty dynamic
  // texture of the stored size and format; true when the texture exists afterwards.
  bool CreateDeviceObjects();
  // True when a device texture was made from the file bytes; false at once when one is held.
  bool CreateFromMemoryFile(unsigned size, const void* data, D3DFORMAT format, DWORD filter);
  // PNG, JPEG, TGA or BMP bytes decoded by stb_image into one A8R8G8B8 level (X8R8G8B8 when the
  // image has no alpha); true when it made a texture.
  bool CreateFromSTB(unsigned size, const void* data);
  // Shares the source's device texture (one more reference) and its size; never empty afterwards.
  void CreateFromTexturePointer(const CGraphicTexture* source);

  // Locks a whole mip level for reading and writing.
  bool Lock(int* pitch, void** bits, int level = 0);
  void Unlock(int level = 0);

  void SetFileName(const char* name) { m_stFileName = name ? name : ""; }
  const std::string& GetFileNameString() const { return m_stFileName; }

  // The texture quality level, worked out on first use and kept for the rest of the run.
  static int GetTextureQuality();
  // Forgets the level; the next texture that needs it works it out again, reading the machine's
  // memory from memInfoPath when there is no "nerim-textures.cfg".
  static void ResetTextureQuality(const char* memInfoPath = "/proc/meminfo");

  // Level 0's reduction of a DDS file: when the file is a large mip-mapped 2D texture outside the
  // interface (by fileName), out receives its header with the size, count and pitch fields moved
  // one level down, followed by every level but the top one. False, out untouched, otherwise.
  static bool DropTopMipLevel(const char* fileName, const void* data, size_t size, std::vector<uint8_t>* out);
  // The mip-level count handed to the decoder for these file bytes at a quality level.
  static UINT DecoderMipLevels(int quality, const void* data, size_t size);

 protected:
  D3DFORMAT m_d3dFmt = D3DFMT_UNKNOWN;
  DWORD m_dwFilter = 0;
  std::string m_stFileName;
};
