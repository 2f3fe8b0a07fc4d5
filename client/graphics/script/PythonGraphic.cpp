/*
 * Carries out the drawing and device work behind the script's graphics calls: switching between
 * interface and scene states, saving view and projection, viewport, lights, gamma, pictures of the
 * render target, and small 2D shapes. Most states go through the state manager, while viewport,
 * gamma and light switches go straight to the device, which must exist by then. PushState pairs
 * with PopState on a stack, but SetViewport and RestoreViewport share one saved viewport and do
 * not nest. Both picture calls end in WriteRenderTarget, which reads the pixels, converts them row
 * by row to R, G, B and writes a PNG.
 */
#include "PythonGraphic.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ImageFileWriter.h"
#include "NerimTrace.h"
#include "StateManager.h"
#include "Utils.h"
#include "windows.h"
#include "zibar_file.h"

namespace {

// A float pixel value truncated toward zero to 32 bits (a negative one wraps, as the device
// then refuses it); values beyond any 32-bit count become 0.
DWORD TruncatedPixels(float value) {
  // The test comes before the cast because converting a float that does not fit is undefined; NaN
  // and infinity end here too.
  if (!std::isfinite(value) || value <= -2147483648.0f || value >= 4294967296.0f) return 0;
  // Going through 64 bits keeps both ends of the range: 3000000000.0 stays as it is, and -1.5
  // becomes -1 and then 0xFFFFFFFF, where a direct cast of a negative float to DWORD would be
  // undefined.
  return static_cast<DWORD>(static_cast<int64_t>(value));
}

// Fills in one white light. Direct3D divides the light by attenuation0 + attenuation1 * distance
// here, so with 0 and 0.005 it is at full strength at 200 units and at half at 400.
D3DLIGHT9 OmniLight(D3DLIGHTTYPE type, const D3DVECTOR& position, float attenuation0, float attenuation1) {
  D3DLIGHT9 light;
  // Clearing first leaves the specular colour, which is not set below, at zero.
  std::memset(&light, 0, sizeof light);
  light.Type = type;
  light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  light.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
  light.Position = position;
  // Direction, Falloff, Theta and Phi matter to a spot light; a point light ignores them. The two
  // cone angles are in radians, 30 and 45 degrees, and Theta must not exceed Phi.
  light.Direction = {-0.15f, -0.3f, -0.9f};
  light.Range = 500.0f;
  light.Falloff = 1.0f;
  light.Attenuation0 = attenuation0;
  light.Attenuation1 = attenuation1;
  light.Attenuation2 = 0.0f;
  light.Theta = 0.5235988f;
  light.Phi = 0.7853982f;
  return light;
}

// ---- screenshots ------------------------------------------------------------------------------------

bool IsRefusedFormat(D3DFORMAT format) {
  // Formats listed here stop a picture with a trace before any surface is made. One that is
  // neither listed nor known to ConvertRow still yields a file, all black.
  switch (format) {
    case D3DFMT_A4R4G4B4:
    case D3DFMT_R3G3B2:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A2B10G10R10:
      return true;
    default:
      return false;
  }
}

// Repeats the top three bits in the low ones so that the full range is reached: 31 gives 248 + 7 =
// 255, 16 gives 128 + 4 = 132, and 0 stays 0. A plain shift would stop at 248.
uint8_t Expand5(unsigned c) {
  return static_cast<uint8_t>((c << 3) | (c >> 2));
}

// One row of the locked surface as R, G, B bytes; formats without a conversion stay zero.
void ConvertRow(D3DFORMAT format, const uint8_t* source, uint8_t* rgb, UINT width) {
  for (UINT x = 0; x < width; ++x, rgb += 3) {
    switch (format) {
      case D3DFMT_R8G8B8: {
        const uint8_t* p = source + x * 3;
        // The pixel lies in memory as blue, green, red, so the order is turned round.
        rgb[0] = p[2], rgb[1] = p[1], rgb[2] = p[0];
        break;
      }
      case D3DFMT_A8R8G8B8:
      case D3DFMT_X8R8G8B8: {
        const uint8_t* p = source + x * 4;
        rgb[0] = p[2], rgb[1] = p[1], rgb[2] = p[0];
        break;
      }
      case D3DFMT_R5G6B5: {
        // Sixteen-bit pixels are stored low byte first; the shift binds tighter than the or.
        const unsigned p = source[x * 2] | source[x * 2 + 1] << 8;
        const unsigned g = (p >> 5) & 0x3F;
        rgb[0] = Expand5((p >> 11) & 0x1F);
        rgb[1] = static_cast<uint8_t>((g << 2) | (g >> 2));
        rgb[2] = Expand5(p & 0x1F);
        break;
      }
      case D3DFMT_X1R5G5B5:
      case D3DFMT_A1R5G5B5: {
        // Five bits for each channel, with the top bit (alpha or unused) masked away.
        const unsigned p = source[x * 2] | source[x * 2 + 1] << 8;
        rgb[0] = Expand5((p >> 10) & 0x1F);
        rgb[1] = Expand5((p >> 5) & 0x1F);
        rgb[2] = Expand5(p & 0x1F);
        break;
      }
      default:
        // The format is the same for the whole row, so there is no point in going on after the
        // first pixel.
        return;
    }
  }
}

// ---- the cool-down shade ----------------------------------------------------------------------------

// A counter-clockwise walk around the unit square (y down) that starts just after twelve o'clock.
constexpr float kCoolTimeSquare[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1},
                                         {1, 1},   {1, 0},  {1, -1}, {0, -1}};

// The texture coordinates are there to fill the vertex layout; RenderCoolTimeBox draws without a
// texture.
SPDTVertex ShadeVertex(float x, float y, DWORD colour) {
  SPDTVertex vertex;
  vertex.position = D3DXVECTOR3(x, y, 0.0f);
  vertex.diffuse = colour;
  vertex.texCoord = D3DXVECTOR2(0.0f, 0.0f);
  return vertex;
}

}  // namespace

CPythonGraphic::CPythonGraphic()
    : m_lightColor(GetColor(1.0f, 1.0f, 1.0f, 1.0f)), m_darkColor(GetColor(0.0f, 0.0f, 0.0f, 1.0f)) {
  // The saved viewport has no content until SetViewport has run once, so RestoreViewport belongs
  // after it.
  std::memset(&m_backupViewport, 0, sizeof m_backupViewport);
  m_fOrthoDepth = 1000.0f;
}

CPythonGraphic::~CPythonGraphic() {
  Tracef("Python Graphic Clear\n");
}

// ---- render states ----------------------------------------------------------------------------------

void CPythonGraphic::SetInterfaceRenderState() {
  CStateManager& state = CStateManager::Instance();
  // Identity goes in first and SetOrtho2D comes later, so the projection it sets up is not
  // overwritten.
  state.SetTransform(D3DTS_PROJECTION, &ms_matIdentity);
  state.SetTransform(D3DTS_VIEW, &ms_matIdentity);
  state.SetTransform(D3DTS_WORLD, &ms_matIdentity);

  state.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_NONE);
  state.SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_NONE);
  state.SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);

  // Ordinary transparency: source alpha weighs the new pixel and its inverse the old one, so an
  // alpha of 0 leaves the picture unchanged.
  state.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  state.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  state.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  state.SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, FALSE);

  SetBlendOperation();
  SetOrtho2D(static_cast<float>(ms_iWidth), static_cast<float>(ms_iHeight), m_fOrthoDepth);
  // With lighting off, vertex colours reach the screen as given.
  state.SetRenderState(D3DRS_LIGHTING, FALSE);
}

// Undoes the blending, lighting, filter and multisample choices of SetInterfaceRenderState but not
// its matrices; view and projection for the scene have to be set separately.
void CPythonGraphic::SetGameRenderState() {
  CStateManager& state = CStateManager::Instance();
  state.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
  state.SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC);
  state.SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  state.SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  state.SetRenderState(D3DRS_LIGHTING, TRUE);
  state.SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, TRUE);
}

// ---- the state stack --------------------------------------------------------------------------------

void CPythonGraphic::PushState() {
  // Records view and projection alone. The world matrix and the render states are not part of it.
  m_stateStack.push_back({ms_matView, ms_matProj});
}

void CPythonGraphic::PopState() {
  // A pop without a matching push is ignored.
  if (m_stateStack.empty()) return;
  // This is a reference into the stack, so the record may be dropped only once both matrices have
  // been copied out.
  const SState& saved = m_stateStack.back();
  ms_matProj = saved.matProj;
  ms_matView = saved.matView;
  // The view comes back from the current camera, not from the record.
  UpdatePipeLineMatrix();
  m_stateStack.pop_back();
}

// ---- viewport and cursor ------------------------------------------------------------------------------

void CPythonGraphic::SetViewport(float x, float y, float width, float height) {
  // There is one place for the old viewport. A second SetViewport before RestoreViewport
  // overwrites it with the first call's viewport, and the original is gone.
  ms_lpd3dDevice->GetViewport(&m_backupViewport);
  const D3DVIEWPORT9 viewport = {
      TruncatedPixels(x), TruncatedPixels(y), TruncatedPixels(width), TruncatedPixels(height), 0.0f, 1.0f};
  // A negative argument has wrapped to a huge count by now, for instance -1 to 0xFFFFFFFF; the
  // casts in the trace show it as -1 again.
  if (FAILED(ms_lpd3dDevice->SetViewport(&viewport)))
    TraceError("CPythonGraphic::SetViewport(%d, %d, %d, %d) - Error", static_cast<int>(viewport.X),
               static_cast<int>(viewport.Y), static_cast<int>(viewport.Width),
               static_cast<int>(viewport.Height));
}

void CPythonGraphic::RestoreViewport() {
  // The saved viewport is kept, so a repeated call sets the same one again.
  ms_lpd3dDevice->SetViewport(&m_backupViewport);
}

void CPythonGraphic::SetCursorPosition(int x, int y) {
  // Supplies the current screen size, which the base class needs along with the position.
  CScreen::SetCursorPosition(x, y, ms_iWidth, ms_iHeight);
}

// ---- lights and gamma -------------------------------------------------------------------------------

void CPythonGraphic::SetOmniLight() {
  // Sets the material as well as the lights, since the lit colour is the product of the two.
  // Lights 0 and 1 are replaced, and they show once D3DRS_LIGHTING is on, as SetGameRenderState
  // makes it.
  D3DMATERIAL9 material;
  std::memset(&material, 0, sizeof material);
  material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  material.Ambient = {0.3f, 0.3f, 0.3f, 1.0f};
  material.Emissive = {0.1f, 0.1f, 0.1f, 1.0f};
  CStateManager& state = CStateManager::Instance();
  state.SetMaterial(&material);

  const D3DLIGHT9 lights[2] = {
      OmniLight(D3DLIGHT_SPOT, {50.0f, 150.0f, 350.0f}, 0.0f, 0.005f),
      OmniLight(D3DLIGHT_POINT, {0.0f, 200.0f, 200.0f}, 0.1f, 0.01f),
  };
  for (DWORD i = 0; i < 2; ++i) {
    state.SetLight(i, &lights[i]);
    ms_lpd3dDevice->LightEnable(i, TRUE);
  }
}

void CPythonGraphic::SetGamma(float gamma) {
  D3DCAPS9 caps;
  // Without full-screen gamma support the call quietly changes nothing.
  if (FAILED(ms_lpd3dDevice->GetDeviceCaps(&caps)) || !(caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA)) return;
  D3DGAMMARAMP ramp;
  for (int i = 0; i < 256; ++i) {
    // At gamma 1 the last step is 255 * 255 = 65025, close to the top of a 16-bit ramp entry.
    const float level = static_cast<float>(i) * gamma * 255.0f;
    // Out-of-range levels (a negative or enormous gamma) are held at the ends of the ramp.
    const int v = !(level > 0.0f) ? 0 : level >= 2147483520.0f ? INT_MAX : static_cast<int>(level);
    // Levels up to 32767 are taken as they are, higher ones come out one greater, and the sum
    // stops at 65535. At gamma 1, step 128 gives 32640 and step 255 gives 65026; at gamma 2, step
    // 129 would be 65790 and is held at 65535.
    const WORD entry = static_cast<WORD>(v <= 32767 ? v : 32768 + std::min(v - 32767, 32767));
    ramp.red[i] = ramp.green[i] = ramp.blue[i] = entry;
  }
  ms_lpd3dDevice->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
}

int CPythonGraphic::GetAvailableMemory() {
  return static_cast<int>(ms_lpd3dDevice->GetAvailableTextureMem());
}

// ---- screenshots ------------------------------------------------------------------------------------

bool CPythonGraphic::SaveScreenShot(const char* path) {
  // The path is tested before the device is asked for anything. A null path can reach the trace,
  // hence the empty text in its place.
  if (!IsInsideDataDirectory(path)) {
    TraceError("Refused screenshot path outside the data directory (%s)", path ? path : "");
    return false;
  }
  // A screenshot insists on the system memory copy and fails if the device cannot fill it.
  return WriteRenderTarget(path, false);
}

bool CPythonGraphic::SaveRenderTargetPicture(const char* path) {
  if (!path || !path[0]) return false;
  // Passing true allows the render target itself to be locked when the copy cannot be filled.
  return WriteRenderTarget(path, true);
}

// Holds one reference on the render target and perhaps one on the copy; each early return has to
// release what is held at that point.
bool CPythonGraphic::WriteRenderTarget(const char* path, bool lockWithoutCopy) {
  IDirect3DSurface9* target = nullptr;
  HRESULT hr = ms_lpd3dDevice->GetRenderTarget(0, &target);
  if (FAILED(hr) || !target) {
    TraceError("Failed to get render target (0x%08x)", static_cast<unsigned>(hr));
    return false;
  }
  D3DSURFACE_DESC desc;
  hr = target->GetDesc(&desc);
  if (FAILED(hr)) {
    TraceError("Failed to get surface desc (0x%08x)", static_cast<unsigned>(hr));
    target->Release();
    return false;
  }
  if (IsRefusedFormat(desc.Format)) {
    TraceError("Unsupported BackBuffer Format(%d). Please contact Ravok 2 Administrator.",
               static_cast<int>(desc.Format));
    target->Release();
    return false;
  }

  // The render target's pixels through a copy in system memory. With lockWithoutCopy, a device that
  // cannot make the copy (the emulation has no GetRenderTargetData) has its render target read back
  // through a read-only lock instead.
  IDirect3DSurface9* copy = nullptr;
  // Size and format must equal the target's, as GetRenderTargetData converts and scales nothing. A
  // failure here ends the call even with lockWithoutCopy; the fallback covers the transfer alone.
  hr = ms_lpd3dDevice->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                   &copy, nullptr);
  if (FAILED(hr) || !copy) {
    TraceError("Failed to create offscreen surface (0x%08x)", static_cast<unsigned>(hr));
    target->Release();
    return false;
  }
  hr = ms_lpd3dDevice->GetRenderTargetData(target, copy);
  if (FAILED(hr)) {
    copy->Release();
    // A null copy is the mark, read just below, that the target itself will be locked.
    copy = nullptr;
    if (!lockWithoutCopy) {
      TraceError("Failed to get render target data (0x%08x)", static_cast<unsigned>(hr));
      target->Release();
      return false;
    }
  }
  // From here on one surface is held, and source names it: the target is let go if the copy took
  // its place, otherwise it is the source.
  IDirect3DSurface9* source = copy ? copy : target;
  if (copy) target->Release();
  D3DLOCKED_RECT locked;
  hr = source->LockRect(&locked, nullptr, D3DLOCK_READONLY);
  if (FAILED(hr) || !locked.pBits) {
    TraceError("Failed to lock the surface (0x%08x)", static_cast<unsigned>(hr));
    source->Release();
    return false;
  }

  // The output rows are packed without gaps, 3 bytes a pixel, while the locked rows are Pitch
  // bytes apart, which may include padding. At 800 x 600 that is 2400 bytes a row and 1440000 in
  // all.
  const size_t rowBytes = static_cast<size_t>(desc.Width) * 3;
  std::vector<uint8_t> rgb(rowBytes * desc.Height);
  const auto* row = static_cast<const uint8_t*>(locked.pBits);
  for (UINT y = 0; y < desc.Height; ++y, row += locked.Pitch)
    ConvertRow(desc.Format, row, rgb.data() + rowBytes * y, desc.Width);
  // The pixels now live in rgb, so the surface can go before the slow work of compressing and
  // writing.
  source->UnlockRect();
  source->Release();

  if (!WritePngImageFile(path, rgb.data(), desc.Width, desc.Height)) {
    TraceError("Failed to save Image file. (%s, %d, %d)", path, static_cast<int>(desc.Width),
               static_cast<int>(desc.Height));
    return false;
  }
  return true;
}

// ---- the cool-down shade and button frames ----------------------------------------------------------

void CPythonGraphic::RenderCoolTimeBox(float cx, float cy, float r, float elapsed) {
  // Written as a negation so that NaN draws nothing either, just like a finished cool-down.
  if (!(elapsed < 1.0f)) return;
  // Black with alpha 128, about half transparent: 0.5 * 255 + 0.5 = 128, moved to the top byte.
  const DWORD shade = static_cast<DWORD>(static_cast<int>(0.5f * 255.0f + 0.5f)) << 24;

  SPDTVertex vertices[11];
  unsigned count = 0;
  // The fan starts with the centre and the point at twelve o'clock; the loop then adds the outline
  // points that are still covered.
  vertices[count++] = ShadeVertex(cx, cy, shade);
  vertices[count++] = ShadeVertex(cx, cy - r, shade);
  // The rest of the time in eighths of the outline. Elapsed 0.25 gives 6, so the walk ends at
  // three o'clock and the clear quarter lies between twelve and three. Negative values count as 0,
  // which keeps n at 8 or less.
  const float t = 8.0f - 8.0f * std::max(elapsed, 0.0f);
  const int n = static_cast<int>(t);
  for (int i = 0; i < n; ++i)
    vertices[count++] = ShadeVertex(cx + kCoolTimeSquare[i][0] * r, cy + kCoolTimeSquare[i][1] * r, shade);
  const float part = t - static_cast<float>(n);
  if (part > 0.0f) {
    // The last, partly covered eighth ends between two points. Elapsed 0.3 gives about 5.6: from
    // point 4 (1, 1) towards point 5 (1, 0), six tenths of the way, at (1, 0.4). Adding 7 instead
    // of subtracting 1 makes n = 0 start from point 7, the top.
    const float* from = kCoolTimeSquare[(n + 7) % 8];
    const float* to = kCoolTimeSquare[n % 8];
    const float px = from[0] + (to[0] - from[0]) * part, py = from[1] + (to[1] - from[1]) * part;
    vertices[count++] = ShadeVertex(cx + px * r, cy + py * r, shade);
  }
  // Leaving here is fine for the state manager, because nothing has been saved yet; past this line
  // each save needs its restore.
  if (!SetPDTStream(vertices, count)) return;

  CStateManager& state = CStateManager::Instance();
  // Colour and alpha come from the vertices alone. These four settings are put back afterwards;
  // the textures and the vertex format are not.
  state.SaveTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  state.SaveTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  state.SaveTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  state.SaveTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  state.SetTexture(0, nullptr);
  state.SetTexture(1, nullptr);
  state.SetFVF(PDT_FVF);
  // A fan of count vertices makes count - 2 triangles: 10 vertices and 8 triangles for the full
  // square.
  state.DrawPrimitive(D3DPT_TRIANGLEFAN, 0, count - 2);
  state.RestoreTextureStageState(0, D3DTSS_COLORARG1);
  state.RestoreTextureStageState(0, D3DTSS_COLOROP);
  state.RestoreTextureStageState(0, D3DTSS_ALPHAARG1);
  state.RestoreTextureStageState(0, D3DTSS_ALPHAOP);
}

void CPythonGraphic::RenderBevel(float left, float top, float right, float bottom, DWORD topLeft,
                                 DWORD bottomRight) {
  // The box takes whatever diffuse colour the caller has set, so it has to be drawn before the
  // edge colours replace it.
  RenderBox2d(left, top, right, bottom, 0.0f);
  SetDiffuseColor(topLeft);
  RenderLine2d(left, top, right, top, 0.0f);
  RenderLine2d(left, top, left, bottom, 0.0f);
  // These edges come second and so cover the corners they share with the first pair. This colour
  // is also the one left set on return.
  SetDiffuseColor(bottomRight);
  RenderLine2d(left, bottom, right, bottom, 0.0f);
  RenderLine2d(right, top, right, bottom, 0.0f);
}

void CPythonGraphic::RenderUpButton(float left, float top, float right, float bottom) {
  // Light above and left with dark below and right looks raised; RenderDownButton swaps the two
  // colours to look pressed.
  RenderBevel(left, top, right, bottom, m_lightColor, m_darkColor);
}

void CPythonGraphic::RenderDownButton(float left, float top, float right, float bottom) {
  RenderBevel(left, top, right, bottom, m_darkColor, m_lightColor);
}
