#pragma once

// The script module background: the scripts' door to the world. Maps are loaded and warped to,
// environment files registered, view distances, shadow options and the terrain path chosen, heights
// and picking points read, snow, guild areas and the seasonal tree switched, and the world's passes
// drawn, all on the background singleton (without one a method does nothing and answers the
// defaults of a world without a map). A missing or mistyped argument raises the interpreter's
// bad-argument error; the range errors of SetVisiblePart, SetSplatLimit, SetViewDistanceSet,
// SelectViewDistanceNum and SetRenderSort are logged and the call returns None.
void initBackground();
