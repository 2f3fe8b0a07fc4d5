#pragma once

// Hands the graphics core's resource kinds and pool teardowns to the resource factory table:
// images (".dds", ".jpg", ".png", ".tga", ".bmp", ".mse"), sub-images (".sub") and fonts (".fnt"),
// and the pools of plain, expanded and mark image instances and of text instances. Call it at
// start-up before CPythonResource is made (the table is filled when it is constructed).
void RegisterGraphicResourceKinds();
