// What the D3DX9 functions need of the Direct3D 9 front end: the bridge context behind a device
// and the wrapping of a bridge texture into the device's IDirect3DTexture9.
#pragma once

#include "NerimBridge.h"

struct IDirect3DDevice9;
struct IDirect3DTexture9;

namespace nerim::d3d9 {

// The bridge context of a front-end device; null for a null pointer or a device of any other type.
bridge::Context* DeviceContext(IDirect3DDevice9* device);

// Turns a bridge texture of the device into its wrapper. Takes over the caller's bridge reference
// (released on every failure). A null resource gives D3D_OK and a null texture; a device of
// another type or a resource that is no texture gives D3DERR_INVALIDCALL.
HRESULT WrapTexture(IDirect3DDevice9* device, bridge::Resource* resource, IDirect3DTexture9** out);

}  // namespace nerim::d3d9
