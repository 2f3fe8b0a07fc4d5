#pragma once

// Module "grp": render-state switches, matrices, cameras and projections, colours, 2D and 3D
// primitives, the pick point under the cursor, screenshots, gamma and viewport, and off-screen text
// bars (by handle, ScriptHandle.h). A thin layer over the script graphics object.
void initgrp();
