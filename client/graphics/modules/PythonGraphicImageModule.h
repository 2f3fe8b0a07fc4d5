#pragma once

// Module "grpImage": plain and expanded image instances that belong to no window, created, drawn
// and deleted by scripts through handles (ScriptHandle.h).
void initgrpImage();
