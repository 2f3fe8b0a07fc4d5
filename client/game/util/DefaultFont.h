#pragma once

// The default font of the interface, and its italic form: font resources named by face and size
// ("<face>:<size>.fnt"), taken from the resource manager when first asked for and kept with one
// reference each. Game thread only.

class CResource;

// Forgets the default font (the application's Create).
void DefaultFont_Startup();
// Releases both fonts' references (the application's Destroy, before the resources go).
void DefaultFont_Cleanup();
// name is "<face>:<size>"; the italic font is "<face>:<size>i". Taken at the next GetResource.
void DefaultFont_SetName(const char* name);
// The default font resource, taken first when needed; null when the resource manager has none.
CResource* DefaultFont_GetResource();
