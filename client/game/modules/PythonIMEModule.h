#pragma once

// Module "ime": the text-input object (CPythonIME) for the scripts: input on and off, capture, the
// limits and modes, the text, the cursor and pasting. A missing or mistyped argument answers None
// and changes nothing; without the text-input object every call answers None or its empty value.
// Game thread only.
void initime();
