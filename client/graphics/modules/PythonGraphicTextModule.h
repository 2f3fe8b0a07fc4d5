#pragma once

// Module "grpText": text instances that belong to no window, by handle (ScriptHandle.h), and the
// splitting of a text into lines of a byte width.
void initgrpText();
