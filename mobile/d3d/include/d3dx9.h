// The D3DX umbrella header that engine code includes.
#pragma once

#include "d3dx9math.h"

// ---- textures and meshes
#include "d3dx9mesh.h"
#include "d3dx9tex.h"
