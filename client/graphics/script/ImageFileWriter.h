#pragma once

// Image files written by the graphics core (its one build of stb_image_write): screenshots as PNG,
// and the 32-bit run-length TGA that the guild mark images are kept in. Paths go through the
// platform's file calls; a file that could not be written whole is removed again.

#include <windows.h>

#include <cstdint>

// width x height pixels of R, G, B, rows top to bottom.
bool WritePngImageFile(const char* path, const uint8_t* rgb, UINT width, UINT height);
// width x height pixels of R, G, B, A, rows top to bottom; run-length encoded, stored bottom-up as
// the TGA's default origin says (read back the right way up).
bool WriteTgaImageFile(const char* path, const uint8_t* rgba, UINT width, UINT height);
