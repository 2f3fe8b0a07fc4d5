// Text that reaches the screen, laid out and drawn: colour, link and emoji tags, "@NNNN" code-page
// tokens (UTF-8 among them), broken multi-byte sequences, Arabic shaping and right-to-left order,
// secret mode, wrapping, edit-line scrolling and link hover. The device is the recording Direct3D
// fake; glyphs come from the emulated GDI with DejaVu Sans (fonts-dejavu-core). The first input
// bytes pick the default code page, the instance's flags, its limit width, the input cursor and the
// mouse; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FakeD3D9.h"
#include "GraphicDevice.h"
#include "GraphicResourceKinds.h"
#include "GraphicText.h"
#include "GraphicTextInstance.h"
#include "PythonResource.h"
#include "StateManager.h"
#include "Util.h"
#include "VornPackManager.h"
#include "windows.h"

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const UINT kCodePages[] = {1252, 1256, 1251, 949, 65001, 1258, 874, 932};

int g_cursor = 0;
int Cursor() {
  return g_cursor;
}

// The device, the resources and the font, made once for the run.
struct World {
  nerim::test::d3d9fake::Fake fake;
  CGraphicDevice device;
  std::unique_ptr<CVornPackManager> packs;
  std::unique_ptr<CPythonResource> resources;
  CGraphicText* font = nullptr;
  UINT codePage = 0;

  World() {
    // One font file in a directory of its own keeps the default face's lookup short.
    const std::string dir = std::filesystem::temp_directory_path() / "nerim-text-layout-fuzz-fonts";
    std::filesystem::create_directories(dir);
    std::error_code error;
    std::filesystem::copy_file(kFont, dir + "/dejavusans.ttf",
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) std::abort();  // fonts-dejavu-core is missing
    ZibarGdi_SetFontDirectory(dir.c_str());
    // Small atlas pages: each new glyph uploads its whole page.
    fake.factoryCaps().MaxTextureWidth = fake.factoryCaps().MaxTextureHeight = 256;
    if (!(device.Create(reinterpret_cast<HWND>(0x5A5A0), 64, 48, true, 32, 60) & CGraphicDevice::CREATE_OK))
      std::abort();
    packs = std::make_unique<CVornPackManager>();
    RegisterGraphicResourceKinds();
    resources = std::make_unique<CPythonResource>();
    CResource::SetDeleteImmediately(true);
    CResource* resource = resources->GetResourceManager().GetResourcePointer("dejavusans:12.fnt");
    if (!resource || !resource->IsType(CGraphicText::Type())) std::abort();
    font = static_cast<CGraphicText*>(resource);
    font->AddReference();
    CGraphicTextInstance::SetInputCursorSource(Cursor);
  }

  void UseCodePage(UINT page) {
    if (page == codePage) return;
    SetDefaultCodePage(page);
    codePage = page;
  }

  // A fresh atlas once the fuzzed texts have filled a page: memory stays bounded over the run.
  void Trim() {
    if (font->GetFontTexturePointer()->GetPageCount() < 2) return;
    font->Release();  // the last reference: the font is cleared at once
    font->AddReference();
  }
};

World& Get() {
  static World* world = new World;
  return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6 || size > 1 << 16) return 0;
  World& world = Get();
  world.UseCodePage(kCodePages[data[0] % (sizeof kCodePages / sizeof kCodePages[0])]);
  const uint8_t flags = data[1];
  g_cursor = int(data[3]) - 8;
  CGraphicTextInstance::Hyperlink_UpdateMousePos(int(data[4]) - 16, int(data[5] % 40) - 8);
  const std::string value(reinterpret_cast<const char*>(data + 6), size - 6);

  CGraphicTextInstance* text = CGraphicTextInstance::New();
  text->SetTextPointer(world.font);
  text->SetColor(0xFFFFFFFF);
  text->SetSecret(flags & 0x01);
  text->SetMultiLine(flags & 0x02);
  text->SetOutline(flags & 0x04);
  if (flags & 0x08) text->ShowCursor();
  text->SetHorizonalAlign(1 + (flags >> 4) % 3);
  text->SetVerticalAlign(16 * (1 + (flags >> 6) % 3));
  text->SetLimitWidth(float(data[2]));
  text->SetPosition(8.0f, 8.0f);
  text->SetValueString(value);
  text->Update();
  if (flags & 0x20) text->iSetRenderingRect(data[2] % 16, data[3] % 8, data[4], data[5]);

  (void)text->GetTextLineCount();
  (void)text->PixelPositionToCharacterPosition(int(data[2]));
  int width = 0, height = 0;
  text->GetTextSize(&width, &height);
  if (text->GetCharacterInfomations().size() != text->GetColors().size()) std::abort();

  CStateManager& state = CStateManager::Instance();
  if (state.BeginScene()) {
    RECT clip{0, 0, 40, 30};
    text->Render((flags & 0x10) ? &clip : nullptr);
    text->Render();  // an edit line scrolls from what the last frame showed
    state.EndScene();
  }
  char link[64];
  const int n = CGraphicTextInstance::Hyperlink_GetText(link, sizeof link);
  if (n < 0 || n > int(sizeof link)) std::abort();

  CGraphicTextInstance::Delete(text);
  world.Trim();
  world.fake.ClearCalls();
  return 0;
}
