// A recording, fault-injecting stand-in for the Direct3D 9Ex factory and device, for tests that
// check the exact calls a client makes. While a Fake lives, Direct3DCreate9Ex hands out its
// factory (the library links with --wrap=Direct3DCreate9Ex; without a Fake the real factory is
// made). Every call on the factory, the device and the resources is logged in order with its
// arguments; any call can be told to fail with a given HRESULT, once or always. Resources are
// real enough to use: buffers and texture levels have memory, declarations keep their elements,
// the device keeps the states set on it. One thread at a time.
//
// Call texts: "Method(arg,arg,...)". Integers print in decimal, floats with %g, a fake resource
// by its label (VB1, IB2, TEX3, SURF4, DECL5), a null pointer as "null" and any other pointer as
// "ptr". Calls on a resource are named "<label>.<Method>" (for example "VB7.Lock(0,96,8192)").
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "d3d9.h"

namespace nerim::test::d3d9fake {

struct Call {
  std::string name;  // "SetRenderState", "VB3.Lock"
  std::string args;  // "27,1"
  HRESULT result = D3D_OK;
  // Copies of what pointer arguments pointed at, for the calls that take them.
  std::optional<D3DPRESENT_PARAMETERS> presentation;  // CreateDeviceEx, ResetEx
  std::optional<D3DDISPLAYMODEEX> displayMode;        // CreateDeviceEx, ResetEx (when given)
  std::optional<D3DMATRIX> matrix;                    // SetTransform
  std::optional<RECT> source, destination;            // Present

  std::string Text() const { return name + "(" + args + ")"; }
};

enum class Times { Once, Always };

// What a draw call read: the vertices of stream 0 it covers and the texture of stage 0.
struct Draw {
  size_t call = 0;  // the draw's index in the call log
  D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
  UINT stride = 0;
  std::vector<uint8_t> vertices;  // stride bytes per vertex; empty when stream 0 cannot supply them
  std::string texture;            // label of the stage-0 texture, "null" without one
};

struct State;
class FakeDevice;

// The scenario: what the factory and device answer, which calls fail, and the log.
class Fake {
 public:
  Fake();
  ~Fake();
  Fake(const Fake&) = delete;
  Fake& operator=(const Fake&) = delete;

  // ---- answers; change them before the objects that read them are made
  D3DADAPTER_IDENTIFIER9& identifier();               // driver "fake_d3d9"
  D3DDISPLAYMODEEX& displayMode();                    // 1024x768, 60 Hz, X8R8G8B8
  D3DCAPS9& factoryCaps();                            // hardware T&L, anisotropy 16, border addressing
  D3DCAPS9& deviceCaps();                             // the same
  std::set<D3DFORMAT>& unavailableFormats();          // CheckDeviceFormat answers D3DERR_NOTAVAILABLE
  std::set<D3DMULTISAMPLE_TYPE>& multisampleTypes();  // CheckDeviceMultiSampleType succeeds
  UINT& textureMemory();                              // GetAvailableTextureMem, 512 MiB
  HRESULT& cooperativeLevel();                        // TestCooperativeLevel, D3D_OK
  // The device's render states at creation and after each reset: the published defaults.
  std::array<DWORD, 256>& defaultRenderStates();

  // ---- failures: the call named (a method, or "<label>.<Method>", or a resource method alone
  // such as "Lock" for every resource) returns hr, after `skip` calls that succeed.
  void Fail(const std::string& name, HRESULT hr, Times times = Times::Once, int skip = 0);
  void ClearFailures();

  // ---- the log
  const std::vector<Call>& calls() const;
  size_t Mark() const { return calls().size(); }
  // Texts of the calls from a mark on, optionally only those with the given names.
  std::vector<std::string> Since(size_t mark, const std::set<std::string>& names = {}) const;
  std::vector<std::string> Texts(const std::set<std::string>& names = {}) const { return Since(0, names); }
  size_t Count(const std::string& name) const;
  void ClearCalls();
  // Every draw so far (emptied with the calls), with what it read.
  const std::vector<Draw>& draws() const;
  size_t DrawMark() const { return draws().size(); }

  // ---- the objects
  // The device made last and still alive, or null.
  FakeDevice* device() const;
  // Fake objects alive (factory, device, resources), for leak checks.
  int LiveObjects() const;
  // Label of a fake resource ("VB3"), "null", or "ptr".
  static std::string Label(const void* object);

 private:
  std::shared_ptr<State> state_;
};

// The device's view of what was set on it.
struct DeviceState {
  std::array<DWORD, 256> renderStates{};
  std::array<std::array<DWORD, 33>, 8> textureStageStates{};
  std::array<std::array<DWORD, 14>, 8> samplerStates{};
  std::array<IDirect3DBaseTexture9*, 8> textures{};
  std::array<IDirect3DVertexBuffer9*, 16> streams{};
  std::array<UINT, 16> strides{};
  IDirect3DIndexBuffer9* indices = nullptr;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  DWORD fvf = 0;
  D3DMATRIX view{}, projection{}, world{};
  D3DMATERIAL9 material{};
  D3DVIEWPORT9 viewport{};
  BOOL softwareVertexProcessing = FALSE;
  bool inScene = false;
  // The ramp of the last SetGammaRamp, when there was one.
  std::optional<D3DGAMMARAMP> gammaRamp;
};

// GetRenderTargetData copies the target's pixels into the destination when both are fake
// surfaces of one size and format (D3DERR_INVALIDCALL otherwise); a test writes the target's
// pixels through its LockRect.

// Reaches the fake device behind an IDirect3DDevice9 for its state.
class FakeDevice {
 public:
  virtual ~FakeDevice() = default;
  virtual const DeviceState& state() const = 0;
  virtual const D3DPRESENT_PARAMETERS& presentation() const = 0;
};

// Bytes of a fake buffer (vertex or index), or empty for anything else.
std::vector<uint8_t> BufferBytes(const void* buffer);
// Usage and lock flags of a fake buffer's locks so far, in order.
std::vector<DWORD> BufferLockFlags(const void* buffer);

}  // namespace nerim::test::d3d9fake
