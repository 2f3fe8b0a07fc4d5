// The name tags under fuzzed callers: registrations, owners, bubbles and attaches with arbitrary bytes
// in their texts and country codes, characters deleted under their tags and bubbles, the game clock
// running on (bubbles expiring, across the clock's wrap), the input block, and the textTail module
// called with arbitrary argument tuples (the language of seeds/text_tail_calls.h). A real character
// manager runs over the characters fixture on the recording Direct3D fake, with DejaVu Sans and the
// HUD artwork (flags, phone marker, rank icons) in a pack; each input starts with a main character,
// three wolves, a player of a guild, a stone and a fading wolf, ends with the five passes, and leaves
// nothing behind.
#include <Python.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ActorInstance.h"
#include "CameraManager.h"
#include "DefaultFont.h"
#include "FakeD3D9.h"
#include "GraphicBase.h"
#include "InstanceBase.h"
#include "PythonCharacterManager.h"
#include "PythonGraphic.h"
#include "PythonLauncher.h"
#include "PythonSystem.h"
#include "PythonTextTail.h"
#include "PythonTextTailModule.h"
#include "ScriptCallInput.h"
#include "ScriptCollector.h"
#include "StateManager.h"
#include "TempDir.h"
#include "Util.h"
#include "VornPackManager.h"
#include "WindowManager.h"
#include "characters/CharacterWorld.h"
#include "seeds/text_tail_calls.h"
#include "writers/HudArtwork.h"
#include "writers/PlovArchiveWriter.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace text_tail_fuzz {

namespace calls = nerim::fuzz::text_tail;
using nerim::test::characters::CharacterWorld;

constexpr int32_t kX = 12800, kY = 12800;

struct Fixture {
  CharacterWorld* world = nullptr;
  CPythonCharacterManager* manager = nullptr;
  CPythonGraphic* graphic = nullptr;
  UI::CWindowManager* windows = nullptr;
  CPythonTextTail* tails = nullptr;
  CPythonLauncher* host = nullptr;
  nerim::fuzz::ScriptCollector* collector = nullptr;
  std::vector<PyObject*> functions;  // kTextTailCalls' functions, in order
};

Fixture& Get();

// The destroyer of the killers and the collector, as chr.DeleteInstance: the character of the VID
// goes, its tag with it; but not the main character, whose actor the input's owned item tags follow.
PyObject* DeleteInstance(PyObject*, PyObject* args) {
  int vid = 0;
  if (!PyArg_ParseTuple(args, "i", &vid)) return nullptr;
  if (vid != 1) Get().manager->DeleteInstance(static_cast<DWORD>(vid));
  Py_RETURN_NONE;
}

PyMethodDef s_helpers[] = {
    {"DeleteInstance", DeleteInstance, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

Fixture& Get() {
  static Fixture fixture;
  static const bool made = [] {
    fixture.world = new CharacterWorld();
    fixture.world->player().record = false;
    fixture.world->tails().record = false;
    fixture.world->manager().recordLookups = false;
    // The fonts and the HUD artwork in the world's data directory.
    const nerim::test::TempDir& dir = fixture.world->dir();
    std::filesystem::create_directories(dir.file("fonts"));
    std::error_code error;
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               dir.file("fonts/dejavusans.ttf"),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) std::abort();  // fonts-dejavu-core is missing
    ZibarGdi_SetFontDirectory(dir.file("fonts").c_str());
    nerim::test::PlovArchiveWriter archive;
    for (const nerim::test::ArtFile& file : nerim::test::CountryFlagArt())
      archive.Add(file.first, file.second);
    for (const nerim::test::ArtFile& file : nerim::test::NameTagArt()) archive.Add(file.first, file.second);
    if (!archive.WriteTo(dir.file("hud.ipk")) ||
        !CVornPackManager::Instance().RegisterPack(dir.file("hud.ipk").c_str(), ""))
      std::abort();
    SetDefaultCodePage(1252);
    DefaultFont_Startup();
    DefaultFont_SetName("dejavusans:12");

    fixture.manager = new CPythonCharacterManager();
    fixture.graphic = new CPythonGraphic();
    fixture.windows = new UI::CWindowManager();
    fixture.tails = new CPythonTextTail();
    fixture.tails->Initialize();
    fixture.world->system().SetShowCountryFlag(true);
    std::atexit([] {
      fixture.tails->Destroy();
      delete fixture.tails;
      DefaultFont_Cleanup();
      delete fixture.windows;
      delete fixture.graphic;
      delete fixture.manager;
      delete fixture.world;
    });
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    fixture.host = new CPythonLauncher();
    if (!fixture.host->Create("text-tail-fuzz")) std::abort();
    initTextTail();
    if (!Py_InitModule("text_tail_fuzz", s_helpers)) std::abort();
    fixture.collector = new nerim::fuzz::ScriptCollector(calls::kTextTailDestroyers);
    fixture.functions = nerim::fuzz::ScriptCallFunctions(calls::kTextTailCalls);
    return true;
  }();
  (void)made;
  return fixture;
}

constexpr nerim::fuzz::ScriptCallStyle kStyle{"", nerim::fuzz::NumberPairTuple, calls::kTextTailDestroyers};

// The VIDs and item ids an input names: the cast, a fading one, an absent one.
constexpr DWORD kVids[] = {1, 2, 3, 4, 5, 6, 7, 99};

DWORD Vid(nerim::fuzz::ScriptCallInput& in) {
  return kVids[in.Byte() % (sizeof kVids / sizeof kVids[0])];
}

D3DXCOLOR Colour(nerim::fuzz::ScriptCallInput& in) {
  const float r = in.Byte() / 255.0f, g = in.Byte() / 255.0f, b = in.Byte() / 255.0f, a = in.Byte() / 127.0f;
  return D3DXCOLOR(r, g, b, a);
}

void Look() {
  CCameraManager::Instance().GetCurrentCamera()->SetViewParams(
      D3DXVECTOR3(float(kX), -float(kY) - 1800.0f, 1800.0f), D3DXVECTOR3(float(kX), -float(kY), 0.0f),
      D3DXVECTOR3(0.0f, 0.0f, 1.0f));
  CGraphicBase::SetPerspective(30.0f, 800.0f / 600.0f, 100.0f, 25600.0f);
  CGraphicBase::UpdateViewMatrix();
  D3DXMatrixIdentity(&CGraphicBase::ms_matWorld);
  CGraphicBase::ms_Viewport.MinZ = 0.0f;
  CGraphicBase::ms_Viewport.MaxZ = 1.0f;
}

void Operate(Fixture& fixture, calls::EOp op, nerim::fuzz::ScriptCallInput& in) {
  CPythonTextTail& tails = *fixture.tails;
  switch (op) {
    case calls::kRegisterCharacter: {
      const DWORD guild = in.Byte() % 4, vid = Vid(in);
      const D3DXCOLOR colour = Colour(in);
      tails.RegisterCharacterTextTail(guild, vid, colour, float(int8_t(in.Byte())));
      break;
    }
    case calls::kDeleteCharacter:
      tails.DeleteCharacterTextTail(Vid(in));
      break;
    case calls::kRegisterItem: {
      const DWORD id = Vid(in);
      const std::string name = in.Text();
      CInstanceBase* main = fixture.manager->GetMainInstancePtr();
      // Only an item the input keeps whole follows an object: the main character lives to its end.
      CGraphicObjectInstance* owner = (in.Byte() & 1) && main ? &main->GetGraphicThingInstanceRef() : nullptr;
      tails.RegisterItemTextTail(id, name.c_str(), owner);
      break;
    }
    case calls::kItemOwner: {
      const DWORD id = Vid(in);
      tails.SetItemTextTailOwner(id, in.Text().c_str());
      break;
    }
    case calls::kDeleteItem:
      tails.DeleteItemTextTail(Vid(in));
      break;
    case calls::kChat: {
      const DWORD vid = Vid(in);
      tails.RegisterChatTail(vid, in.Text().c_str());
      break;
    }
    case calls::kInfo: {
      const DWORD vid = Vid(in);
      tails.RegisterInfoTail(vid, in.Text().c_str());
      break;
    }
    case calls::kAttachTitle:
    case calls::kAttachLevel: {
      const DWORD vid = Vid(in);
      const std::string text = in.Text();
      const D3DXCOLOR colour = Colour(in);
      if (op == calls::kAttachTitle)
        tails.AttachTitle(vid, text.c_str(), colour);
      else
        tails.AttachLevel(vid, text.c_str(), colour);
      break;
    }
    case calls::kDetachTitle:
      tails.DetachTitle(Vid(in));
      break;
    case calls::kDetachLevel:
      tails.DetachLevel(Vid(in));
      break;
    case calls::kAttachFlag: {
      const DWORD vid = Vid(in);
      tails.AttachFlag(vid, in.Text().c_str());
      break;
    }
    case calls::kDetachFlag:
      tails.DetachFlag(Vid(in));
      break;
    case calls::kAttachPhone: {
      const DWORD vid = Vid(in);
      tails.AttachPhone(vid, in.Byte() & 1);
      break;
    }
    case calls::kEnablePKTitle:
      CPythonTextTail::EnablePKTitle(in.Byte() % 3);
      break;
    case calls::kCharacterColour: {
      const DWORD vid = Vid(in);
      tails.SetCharacterTextTailColor(vid, Colour(in));
      break;
    }
    case calls::kTime: {
      const uint32_t low = in.Byte(), high = in.Byte();
      fixture.world->Advance((high << 8 | low) * 8);
      break;
    }
    case calls::kDeleteInstance: {
      const DWORD vid = Vid(in);
      if (vid != 1) fixture.manager->DeleteInstance(vid);  // the main character holds the owned items
      break;
    }
    case calls::kInputBlock:
      fixture.windows->SetInputBlock(in.Byte() & 1, ELTimer_GetMSec());
      break;
    case calls::kOpCount:
      break;
  }
}

}  // namespace text_tail_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace text_tail_fuzz;
  using nerim::test::characters::kMonsterRace;
  if (size > 4096) return 0;
  Fixture& fixture = Get();
  CPythonCharacterManager& manager = *fixture.manager;

  CInstanceBase::SCreateData mainData = CharacterWorld::Player(1, kX, kY);
  mainData.m_isMain = true;
  manager.CreateInstance(mainData);
  for (DWORD vid = 2; vid <= 4; ++vid)
    manager.CreateInstance(CharacterWorld::Monster(vid, kMonsterRace, kX + 300 + LONG(vid) * 10, kY));
  CInstanceBase::SCreateData player = CharacterWorld::Player(5, kX - 300, kY);
  player.m_dwGuildID = 3;
  player.m_dwLevel = 30;
  player.m_stCountryFlag = "tr";
  player.m_alBattleInfo[0] = 1;
  manager.CreateInstance(player);
  manager.CreateInstance(CharacterWorld::Stone(6, kX + 200, kY + 200));
  manager.CreateInstance(CharacterWorld::Monster(7, kMonsterRace, kX + 100, kY + 100));
  manager.DeleteInstanceByFade(7);
  std::vector<long long> handles(std::begin(kVids), std::end(kVids));

  Look();
  nerim::fuzz::ScriptCallInput in(data, size);
  CStateManager::Instance().BeginScene();
  for (int n = 0; n < 64 && !in.Empty(); ++n) {
    const uint8_t step = in.Byte();
    if (step >= calls::kFirstOp) {
      Operate(fixture, calls::EOp((step - calls::kFirstOp) % calls::kOpCount), in);
      continue;
    }
    const size_t index = step % calls::kTextTailCallCount;
    PyObject* args = nerim::fuzz::ScriptCallArguments(in, handles, calls::kTextTailCalls[index], kStyle);
    PyObject* result = fixture.collector->Call(fixture.functions[index], args);
    Py_DECREF(args);
    // An error is raised exactly when there is no result.
    if ((result == nullptr) != (PyErr_Occurred() != nullptr)) std::abort();
    PyErr_Clear();
    Py_XDECREF(result);
  }
  // A frame: the characters, then the five passes.
  manager.Update();
  manager.Deform();
  fixture.tails->UpdateAllTextTail();
  fixture.tails->ShowAllTextTail();
  fixture.tails->UpdateShowingTextTail();
  fixture.tails->ArrangeTextTail();
  fixture.tails->Render();
  CStateManager::Instance().EndScene();

  // Nothing an input made outlives it.
  fixture.tails->Clear();
  manager.Destroy();
  fixture.windows->SetInputBlock(false, 0);
  CPythonTextTail::EnablePKTitle(1);
  if (fixture.world->fake()) fixture.world->fake()->ClearCalls();
  return 0;
}
