// The records behind the bridge's opaque handles, for the bridge's own sources.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "NerimBridge.h"
#include "ZibarAdapter.h"
#include "d3d8.h"
#include "zd3d_device.h"

namespace nerim::bridge {

struct Factory {
  IDirect3D8* d3d;  // owned
};

struct Context {
  Presentation presentation{};
  int32_t scissor[4] = {};
  bool scissorEnabled = false;  // D3DRS_SCISSORTESTENABLE, which Direct3D 8 lacks
  // Owned reference. The device's own class (final), so the bridge calls it directly.
  zd3d::Device* device = nullptr;
  std::unique_ptr<d3d9::ZibarAdapter> adapter;
  // The final Release of a resource may come from any thread; it edits objects and orphans
  // under this lock. Everything else here belongs to the context's thread.
  std::mutex objectsMutex;
  std::unordered_map<IUnknown*, Resource*> objects;  // not owning
  std::vector<std::shared_ptr<d3d9::Declaration>> orphans;  // dropped on the context's thread
  Resource* indices = nullptr;
  Resource* declaration = nullptr;
  Resource* renderTarget = nullptr;
  Resource* depthStencil = nullptr;
  Resource* streams[16] = {};
  uint32_t strides[16] = {};
  Resource* textures[8] = {};
  uint32_t fvf = 0;
  std::thread::id thread = std::this_thread::get_id();
};

struct Resource {
  std::atomic<int32_t> refs{1};
  Kind kind = static_cast<Kind>(0);
  Context* context = nullptr;
  IUnknown* object = nullptr;  // owned reference; null for declarations
  std::shared_ptr<d3d9::Declaration> declaration;
  std::vector<d3d9::VertexElement> elements;  // end marker included
};

// Release's work for the last reference; the usual case is built into Release's callers.
void ReleaseLast(Resource* resource);

inline void Drop(Resource* resource) {
  if (resource && resource->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) ReleaseLast(resource);
}

}  // namespace nerim::bridge
