#pragma once

// The GDI character set that a code page's fonts are made with.
unsigned int GetCharsetFromCodePage(unsigned int codePage);
