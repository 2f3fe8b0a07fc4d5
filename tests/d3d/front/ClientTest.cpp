// A small client written only against the Direct3D 9 and D3DX interfaces: it makes the factory and
// the device, loads a PNG with alpha, a TGA and a DXT5 DDS with a full mip chain, draws a quad
// through a declaration, two through FVF codes and a lit D3DX sphere, presents, reads the back
// buffer back and releases everything in a shuffled order.
#include <algorithm>
#include <random>

#include "writers/ImageWriters.h"
#include "Device9Fixture.h"
#include "d3dx9.h"

namespace nerim::test::front {
namespace {

constexpr UINT kWidth = 96;
constexpr UINT kHeight = 64;

struct DeclVertex {
  float x, y, z;
  float u, v;
};

// A quad in normalised device coordinates (identity transforms), as two triangles of a strip.
void Quad(float left, float top, float right, float bottom, DeclVertex out[4]) {
  out[0] = {left, top, 0.5f, 0.0f, 0.0f};
  out[1] = {right, top, 0.5f, 1.0f, 0.0f};
  out[2] = {left, bottom, 0.5f, 0.0f, 1.0f};
  out[3] = {right, bottom, 0.5f, 1.0f, 1.0f};
}

// Pixel of the NDC point (x, y).
int PixelX(float x) {
  return static_cast<int>((x + 1.0f) * 0.5f * kWidth);
}
int PixelY(float y) {
  return static_cast<int>((1.0f - y) * 0.5f * kHeight);
}

struct Rgb {
  int r, g, b;
};

class ClientTest : public Device9Test {
 protected:
  // The back buffer through GetBackBuffer and LockRect, as R, G, B per pixel.
  std::vector<Rgb> ReadBack() {
    std::vector<Rgb> pixels;
    IDirect3DSurface9* back = nullptr;
    EXPECT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    if (!back) return pixels;
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    if (locked.pBits) {
      for (UINT y = 0; y < kHeight; ++y) {
        const auto* row = static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
        for (UINT x = 0; x < kWidth; ++x) pixels.push_back({row[x * 4 + 2], row[x * 4 + 1], row[x * 4 + 0]});
      }
      back->UnlockRect();
    }
    back->Release();
    return pixels;
  }
};

void ExpectNear(const Rgb& got, const Rgb& want, int tolerance, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_NEAR(got.r, want.r, tolerance);
  EXPECT_NEAR(got.g, want.g, tolerance);
  EXPECT_NEAR(got.b, want.b, tolerance);
}

TEST_F(ClientTest, DrawsLoadsAndReleasesEverything) {
  // The files, made by our own writers.
  const std::vector<uint8_t> png = WritePng(SolidImage(8, 8, 0x80FF0000u), 4);  // red, half alpha
  const std::vector<uint8_t> tga = WriteTga(SolidImage(8, 8, 0xFF00FF00u), 4);  // green
  const std::vector<uint8_t> dds =
      WriteDds(DdsLayout::DXT5, MipChain(SolidImage(16, 16, 0xFFFFFF00u)));  // yellow

  D3DPRESENT_PARAMETERS pp = Settings(kWidth, kHeight);
  ASSERT_EQ(Open(kWidth, kHeight, &pp), D3D_OK);

  std::vector<Rgb> pixels;
  Game([&] {
    std::vector<IUnknown*> owned;  // every object the client holds, released at the end
    owned.push_back(factory_);
    owned.push_back(device_);

    // ---- textures through D3DX
    IDirect3DTexture9* pngTexture = nullptr;
    IDirect3DTexture9* tgaTexture = nullptr;
    IDirect3DTexture9* ddsTexture = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_, png.data(), static_cast<UINT>(png.size()),
                                                  D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                                  D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0,
                                                  &info, nullptr, &pngTexture),
              D3D_OK);
    owned.push_back(pngTexture);
    EXPECT_EQ(info.Width, 8u);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(pngTexture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_, tga.data(), static_cast<UINT>(tga.size()),
                                                  D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                                  D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0,
                                                  nullptr, nullptr, &tgaTexture),
              D3D_OK);
    owned.push_back(tgaTexture);
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_, dds.data(), static_cast<UINT>(dds.size()),
                                                  D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                                  D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0,
                                                  &info, nullptr, &ddsTexture),
              D3D_OK);
    owned.push_back(ddsTexture);
    EXPECT_EQ(ddsTexture->GetLevelCount(), 5u);  // 16, 8, 4, 2, 1
    ASSERT_EQ(ddsTexture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_DXT5);

    // ---- geometry
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(device_->CreateVertexDeclaration(elements, &decl), D3D_OK);
    owned.push_back(decl);
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(8 * sizeof(DeclVertex), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb,
                                          nullptr),
              D3D_OK);
    owned.push_back(vb);
    DeclVertex* v = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&v), 0), D3D_OK);
    Quad(-0.9f, 0.9f, -0.4f, 0.1f, v);    // PNG, through the declaration
    Quad(0.4f, 0.9f, 0.9f, 0.1f, v + 4);  // DDS, indexed with a base vertex of 4
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device_->CreateIndexBuffer(6 * sizeof(WORD), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
              D3D_OK);
    owned.push_back(ib);
    WORD* indices = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&indices), 0), D3D_OK);
    const WORD quadIndices[] = {0, 1, 2, 2, 1, 3};
    std::copy(std::begin(quadIndices), std::end(quadIndices), indices);
    ASSERT_EQ(ib->Unlock(), D3D_OK);
    ID3DXMesh* sphere = nullptr;
    ASSERT_EQ(D3DXCreateSphere(device_, 0.35f, 24, 12, &sphere, nullptr), D3D_OK);
    owned.push_back(sphere);
    EXPECT_EQ(sphere->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL));

    // ---- the frame
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device_->SetTransform(D3DTS_WORLD, &identity);
    device_->SetTransform(D3DTS_VIEW, &identity);
    device_->SetTransform(D3DTS_PROJECTION, &identity);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);

    ASSERT_EQ(
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 0, 255), 1.0f, 0),
        D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);

    // PNG quad through the declaration, blended over the blue clear by its alpha.
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    ASSERT_EQ(device_->SetVertexDeclaration(decl), D3D_OK);
    ASSERT_EQ(device_->SetStreamSource(0, vb, 0, sizeof(DeclVertex)), D3D_OK);
    ASSERT_EQ(device_->SetTexture(0, pngTexture), D3D_OK);
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);

    // TGA quad through an FVF code, from client memory.
    DeclVertex middle[4];
    Quad(-0.25f, 0.9f, 0.25f, 0.1f, middle);
    ASSERT_EQ(device_->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1), D3D_OK);
    ASSERT_EQ(device_->SetTexture(0, tgaTexture), D3D_OK);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, middle, sizeof(DeclVertex)), D3D_OK);

    // DDS quad through the FVF code, indexed, its vertices 4 to 7 reached by the base vertex index.
    ASSERT_EQ(device_->SetStreamSource(0, vb, 0, sizeof(DeclVertex)), D3D_OK);
    ASSERT_EQ(device_->SetIndices(ib), D3D_OK);
    ASSERT_EQ(device_->SetTexture(0, ddsTexture), D3D_OK);
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);

    // The lit sphere, lower half, in front of the depth cleared to 1.
    ASSERT_EQ(device_->SetTexture(0, nullptr), D3D_OK);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    device_->SetRenderState(D3DRS_AMBIENT, 0);
    D3DMATERIAL9 material{};
    material.Diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
    ASSERT_EQ(device_->SetMaterial(&material), D3D_OK);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};  // into the screen: lights what faces the viewer
    ASSERT_EQ(device_->SetLight(0, &light), D3D_OK);
    ASSERT_EQ(device_->LightEnable(0, TRUE), D3D_OK);
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 0.0f, -0.5f, 0.5f);
    device_->SetTransform(D3DTS_WORLD, &world);
    EXPECT_EQ(sphere->DrawSubset(0), D3D_OK);

    ASSERT_EQ(device_->EndScene(), D3D_OK);
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    pixels = ReadBack();

    // ---- release in a shuffled order: every count reaches zero, no Direct3D 8 object is left
    std::mt19937 random(20261214);
    std::shuffle(owned.begin(), owned.end(), random);
    for (IUnknown* object : owned) {
      const bool holder =
          object == static_cast<IUnknown*>(device_) || object == static_cast<IUnknown*>(factory_);
      const ULONG left = object->Release();
      if (!holder) {
        EXPECT_EQ(left, 0u);
      }
    }
    device_ = nullptr;
    factory_ = nullptr;
    EXPECT_FALSE(D3d8DeviceAlive());
  });

  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);
  auto at = [&](float x, float y) { return pixels[static_cast<size_t>(PixelY(y)) * kWidth + PixelX(x)]; };
  ExpectNear(at(-0.65f, 0.5f), {128, 0, 127}, 3, "PNG red at half alpha over blue");
  ExpectNear(at(0.0f, 0.5f), {0, 255, 0}, 1, "TGA green");
  ExpectNear(at(0.65f, 0.5f), {255, 255, 0}, 1, "DXT5 yellow, level 0");
  ExpectNear(at(0.0f, 0.95f), {0, 0, 255}, 0, "clear colour above the quads");
  const Rgb centre = at(0.0f, -0.5f);
  ExpectNear(centre, {255, 0, 0}, 4, "sphere centre, facing the light");
  const Rgb rim = at(0.32f, -0.5f);
  EXPECT_LT(rim.r, centre.r - 40);  // the light falls off toward the silhouette
  EXPECT_GT(rim.r, 0);
  EXPECT_EQ(rim.b, 0);
  ExpectNear(at(0.6f, -0.5f), {0, 0, 255}, 0, "beside the sphere");
}

}  // namespace
}  // namespace nerim::test::front
