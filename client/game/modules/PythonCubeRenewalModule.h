#pragma once

// Module "cube_renewal": the crafting window's recipe list (CPythonCubeRenewal), its handler and
// its requests. Bad arguments answer None (no error stays raised). Game thread only.
void intCubeRenewal();
