// The Direct3D 9 resource wrappers: small objects of one device, each holding one reference to one
// bridge resource. For the front end's own sources.
#pragma once

#include "Nerim9Objects.h"

namespace nerim::d3d9::front {

// What every wrapper shares: its device (one reference held) and its bridge resource (one
// reference held). The destructor removes the device's map entry and drops both references.
class ResourceBase : public Counted {
 public:
  ResourceBase(Device9* d, bridge::Resource* r) : device(d), resource(r) { device->AddRef(); }
  ~ResourceBase() override;

  Device9* device;
  bridge::Resource* resource;
  IUnknown* self = nullptr;  // the wrapper's interface, set once it is built
};

// The wrapper an interface pointer stands for, by its run-time type; null for any other object.
ResourceBase* AsWrapper(IUnknown* object);

}  // namespace nerim::d3d9::front
