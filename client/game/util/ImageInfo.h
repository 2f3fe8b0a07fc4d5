#pragma once

// The size of an image file on disk, from its header alone (app.GetImageInfo).

// False (outputs untouched) when the file cannot be read or is no image the decoder knows.
bool GetImageFileInfo(const char* path, int* width, int* height);
