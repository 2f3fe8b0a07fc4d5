// The render-state cache against the recording device: what reaches the device, in which order,
// and that device and cache agree afterwards.
#include <cstring>
#include <functional>

#include "FakeGraphics.h"
#include "StateSaver.h"

namespace nerim::test::graphics {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Creates the device on the fake before each test and then marks the end of the record. The calls
// that creation itself makes stay out of every comparison, but their effects remain, so a test
// starts from the default state that device and cache already share.
class StateManagerTest : public FakeGraphicsTest {
 protected:
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    ASSERT_EQ(Create(), CGraphicDevice::CREATE_OK);
    mark_ = fake_.Mark();
  }
  // With no names given, nothing is filtered out, so a test that compares the whole list also
  // proves that no other call was made. With names, only the calls of those methods are returned,
  // in the order they came.
  std::vector<std::string> Since(const std::set<std::string>& names = {}) {
    return fake_.Since(mark_, names);
  }

  // Position in the fake's record, taken after creation. Tests that need a later starting point
  // take a local mark of their own and leave this one alone.
  size_t mark_ = 0;
};

// D3DX keeps the offsets in the fourth row, so x can be read back as _41. Matrices built from
// different offsets never compare equal.
D3DXMATRIX Translation(float x, float y, float z) {
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, x, y, z);
  return m;
}

// Seven sets make four calls. The last one goes back to FALSE and must be sent, because the
// comparison is with the value set last. In the record 27 is the blend state, and each entry ends
// with the value.
TEST_F(StateManagerTest, ARepeatedValueReachesTheDeviceOnce) {
  State().SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  State().SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  State().SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_ADD);
  State().SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_ADD);
  State().SetSamplerState(3, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  State().SetSamplerState(3, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  State().SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  EXPECT_THAT(Since(), ElementsAre("SetRenderState(27,1)", "SetTextureStageState(2,1,7)",
                                   "SetSamplerState(3,1,3)", "SetRenderState(27,0)"));
  EXPECT_EQ(State().GetRenderState(D3DRS_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(DeviceState().renderStates[D3DRS_ALPHABLENDENABLE], 0u);
}

// Each binding is compared on all its parts: buffer and stride for a stream, buffer and base
// vertex for the indices. A cache that looked at the pointer alone would drop the third stream
// call and leave the device with stride 24 instead of 12.
TEST_F(StateManagerTest, TexturesStreamsIndicesAndShadersCompareBeforeSet) {
  IDirect3DVertexBuffer9* a = CGraphicBase::ms_alpd3dPDTVB[0];
  IDirect3DVertexBuffer9* b = CGraphicBase::ms_alpd3dPDTVB[1];
  IDirect3DIndexBuffer9* ib = CGraphicBase::ms_alpd3dDefIB[0];
  // The record names objects by the fake's labels, so the expected strings have to be built from
  // the same labels.
  const std::string la = fake::Fake::Label(a), lb = fake::Fake::Label(b), li = fake::Fake::Label(ib);
  State().SetStreamSource(0, a, 24);
  State().SetStreamSource(0, a, 24);
  State().SetStreamSource(0, a, 12);  // the stride alone is a change
  State().SetStreamSource(0, b, 12);
  State().SetIndices(ib, 0);
  State().SetIndices(ib, 0);
  State().SetIndices(ib, 4);  // the base vertex alone is a change; the device gets the buffer
  // Null is what the cache already holds for both shaders after creation, so neither of these
  // calls may show up in the list below.
  State().SetPixelShader(nullptr);
  State().SetVertexShader(nullptr);
  EXPECT_THAT(Since(), ElementsAre("SetStreamSource(0," + la + ",0,24)", "SetStreamSource(0," + la + ",0,12)",
                                   "SetStreamSource(0," + lb + ",0,12)", "SetIndices(" + li + ")",
                                   "SetIndices(" + li + ")"));
}

// After the default state, the stage and sampler states it did not set hold a value no caller
// uses, so their first set reaches the device whatever the value.
TEST_F(StateManagerTest, StatesTheDefaultLeavesAloneAreUnknown) {
  // These two states stand for the ones the default skips. If the cache held 0 for them instead of
  // the unknown marker, the sets to 0 below would look like repeats and be dropped, whatever the
  // device really held.
  EXPECT_EQ(State().GetTextureStageState(0, D3DTSS_RESULTARG), STATEMANAGER_UNKNOWN_VALUE);
  EXPECT_EQ(State().GetSamplerState(0, D3DSAMP_ADDRESSW), STATEMANAGER_UNKNOWN_VALUE);
  State().SetTextureStageState(0, D3DTSS_RESULTARG, 0);
  State().SetSamplerState(0, D3DSAMP_ADDRESSW, 0);
  EXPECT_THAT(Since(), ElementsAre("SetTextureStageState(0,28,0)", "SetSamplerState(0,3,0)"));
}

// On the device an FVF code and a declaration replace each other, so setting one has to clear the
// cached copy of the other. Otherwise going back to the earlier declaration would be taken for a
// repeat, and drawing would go on with the wrong vertex layout.
TEST_F(StateManagerTest, FvfAndDeclarationForgetEachOther) {
  IDirect3DVertexDeclaration9* decl = CGraphicBase::ms_pntVS;
  const std::string label = fake::Fake::Label(decl);
  State().SetVertexDeclaration(decl);
  // Setting the declaration has reset the cached FVF to 0, so the D3DFVF_XYZ set that follows
  // counts as a change and is sent as 2.
  EXPECT_EQ(State().GetFVF(), 0u);
  State().SetFVF(D3DFVF_XYZ);
  State().SetVertexDeclaration(decl);  // the cached declaration was cleared: reaches the device again
  State().SetVertexDeclaration(decl);
  EXPECT_THAT(Since(), ElementsAre("SetVertexDeclaration(" + label + ")", "SetFVF(2)",
                                   "SetVertexDeclaration(" + label + ")"));
}

// Outside a scene a transform is only stored. BeginScene opens the device's scene first and then
// sends world (256), projection (3) and view (2). That order is fixed by BeginScene: the sets here
// come as projection, view, world.
TEST_F(StateManagerTest, TransformsOutsideASceneWaitForBeginScene) {
  const D3DXMATRIX projection = Translation(1, 2, 3), view = Translation(4, 5, 6),
                   world = Translation(7, 8, 9);
  State().SetTransform(D3DTS_PROJECTION, &projection);
  State().SetTransform(D3DTS_VIEW, &view);
  State().SetTransform(D3DTS_WORLD, &world);
  EXPECT_THAT(Since({"SetTransform"}), IsEmpty());
  ASSERT_TRUE(State().BeginScene());
  EXPECT_THAT(Since(),
              ElementsAre("BeginScene()", "SetTransform(256)", "SetTransform(3)", "SetTransform(2)"));
  // The record shows only which transform was set, so the matrices themselves are compared through
  // the device's state. A mix-up of view and projection would show here.
  EXPECT_EQ(D3DXMATRIX(DeviceState().projection), projection);
  EXPECT_EQ(D3DXMATRIX(DeviceState().view), view);
  EXPECT_EQ(D3DXMATRIX(DeviceState().world), world);

  // Inside the scene every set reaches the device, changed or not.
  const size_t inside = fake_.Mark();
  // The same matrix that BeginScene has just sent, set twice more: both calls must be recorded, so
  // transforms inside a scene are not compared with the cache.
  State().SetTransform(D3DTS_WORLD, &world);
  State().SetTransform(D3DTS_WORLD, &world);
  EXPECT_EQ(fake_.Since(inside).size(), 2u);
  EXPECT_TRUE(State().BeginScene());  // already open: no second device scene
  State().EndScene();
  // The scene is closed by now, so this call must stop at the state manager. Direct3D refuses an
  // EndScene that has no open scene.
  State().EndScene();
  EXPECT_THAT(fake_.Since(inside, {"BeginScene", "EndScene"}), ElementsAre("EndScene()"));
}

// The scene counts as open only once the device has accepted BeginScene, and the stored transforms
// are not sent after a refusal. The failure set up here hits one call, so the second attempt goes
// through and shows that the first left nothing behind to block it.
TEST_F(StateManagerTest, AFailedBeginSceneLeavesTheSceneClosed) {
  fake_.Fail("BeginScene", D3DERR_INVALIDCALL);
  EXPECT_FALSE(State().BeginScene());
  EXPECT_FALSE(State().IsInScene());
  EXPECT_THAT(Since({"SetTransform"}), IsEmpty());
  EXPECT_TRUE(State().BeginScene());
}

// Each case saves twice and restores twice; the device sees only the changes and the first value
// comes back.
TEST_F(StateManagerTest, SaveRestorePairsRestoreExactly) {
  // Needed for the transform case: outside a scene its saves and restores would only change the
  // cache, and no SetTransform would be counted.
  ASSERT_TRUE(State().BeginScene());
  auto& s = State();
  struct Case {
    const char* name;
    std::function<void(int)> save;  // argument: 1 or 2, the value to save
    std::function<void()> restore;
    // Wide enough for a pointer, since the declaration case returns the address bound on the
    // device. The other cases return their value widened.
    std::function<uintptr_t()> read;
    std::string method;
  };
  const D3DXMATRIX m1 = Translation(1, 0, 0), m2 = Translation(2, 0, 0);
  // Indexed directly by the save argument, 1 or 2, so slot 0 is only a filler.
  IDirect3DVertexDeclaration9* decls[3] = {nullptr, CGraphicBase::ms_ptVS, CGraphicBase::ms_pntVS};
  // A declaration that is not among the two saved below. Setting it also resets the cached FVF to
  // 0, so the fvf case starts from a value that differs from both codes it saves.
  s.SetVertexDeclaration(CGraphicBase::ms_pnt2VS);
  const std::vector<Case> cases = {
      {"render state", [&](int v) { s.SaveRenderState(D3DRS_FOGCOLOR, v); },
       [&] { s.RestoreRenderState(D3DRS_FOGCOLOR); }, [&] { return s.GetRenderState(D3DRS_FOGCOLOR); },
       "SetRenderState"},
      {"texture stage", [&](int v) { s.SaveTextureStageState(3, D3DTSS_COLORARG0, v); },
       [&] { s.RestoreTextureStageState(3, D3DTSS_COLORARG0); },
       [&] { return s.GetTextureStageState(3, D3DTSS_COLORARG0); }, "SetTextureStageState"},
      {"sampler", [&](int v) { s.SaveSamplerState(5, D3DSAMP_MAXMIPLEVEL, v); },
       [&] { s.RestoreSamplerState(5, D3DSAMP_MAXMIPLEVEL); },
       [&] { return s.GetSamplerState(5, D3DSAMP_MAXMIPLEVEL); }, "SetSamplerState"},
      {"transform", [&](int v) { s.SaveTransform(D3DTS_TEXTURE1, v == 1 ? &m1 : &m2); },
       [&] { s.RestoreTransform(D3DTS_TEXTURE1); },
       [&] {
         // The x offset tells the matrices apart: 1 for m1, 2 for m2, and whatever the first
         // matrix had must come back after the second restore.
         D3DXMATRIX m;
         s.GetTransform(D3DTS_TEXTURE1, &m);
         return static_cast<DWORD>(m._41);
       },
       "SetTransform"},
      {"fvf", [&](int v) { s.SaveFVF(v == 1 ? D3DFVF_XYZ | D3DFVF_DIFFUSE : D3DFVF_XYZRHW); },
       [&] { s.RestoreFVF(); }, [&] { return s.GetFVF(); }, "SetFVF"},
      {"declaration", [&](int v) { s.SaveVertexDeclaration(decls[v]); },
       [&] { s.RestoreVertexDeclaration(); },
       [&] { return reinterpret_cast<uintptr_t>(DeviceState().declaration); }, "SetVertexDeclaration"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uintptr_t first = c.read();
    const size_t mark = fake_.Mark();
    // The value goes first, 1, 2, then back to 1 and to first, which makes the four calls counted
    // below. The restores have to undo the latest save first; the other way round, the first value
    // would not be the one left at the end.
    c.save(1);
    c.save(2);
    c.restore();
    c.restore();
    EXPECT_EQ(c.read(), first);
    // Every step changes the value here, so each reaches the device once.
    EXPECT_EQ(fake_.Since(mark, {c.method}).size(), 4u) << ::testing::PrintToString(fake_.Since(mark));
  }
  // Saving the value already set makes no call, and neither does its restore.
  const size_t mark = fake_.Mark();
  // The pair still has to match: the save keeps the old value even though nothing is sent, and the
  // restore finds the same value in place and stays silent too.
  s.SaveRenderState(D3DRS_ZENABLE, s.GetRenderState(D3DRS_ZENABLE));
  s.RestoreRenderState(D3DRS_ZENABLE);
  EXPECT_THAT(fake_.Since(mark), IsEmpty());
  // Without a save there is nothing to restore.
  s.RestoreFVF();
  s.RestoreVertexDeclaration();
  EXPECT_THAT(fake_.Since(mark), IsEmpty());
}

// The saver remembers each save made through it and undoes them in its destructor, so the pass
// needs no restore calls and cannot miss one on an early return.
TEST_F(StateManagerTest, AStateSaverPutsBackEveryKindInReverseOnEveryExit) {
  ASSERT_TRUE(State().BeginScene());
  auto& s = State();
  const D3DXMATRIX m1 = Translation(1, 0, 0), m2 = Translation(2, 0, 0);
  D3DXMATRIX before;
  s.GetTransform(D3DTS_TEXTURE0, &before);
  // Read before the pass, through the cache, to be compared again after each of the two runs.
  const DWORD fog = s.GetRenderState(D3DRS_FOGCOLOR), stage = s.GetTextureStageState(1, D3DTSS_COLOROP),
              sampler = s.GetSamplerState(1, D3DSAMP_ADDRESSU), fvf = s.GetFVF();
  // A pass that leaves early, having saved one state twice: the second value is put back first.
  auto pass = [&](bool early) {
    // Lives until the lambda is left, by the return in the middle or at the closing brace. Both
    // ways run the destructor, which does the restoring.
    CStateSaver saved(s);
    saved.SaveRenderState(D3DRS_FOGCOLOR, 1);
    saved.SaveTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    saved.SaveSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    saved.SaveTransform(D3DTS_TEXTURE0, &m1);
    saved.SaveFVF(D3DFVF_XYZRHW);
    // Leaves with one save of each kind outstanding. The full run goes on to save the fog colour
    // and the transform a second time, so those two then have two levels to undo.
    if (early) return;
    saved.SaveRenderState(D3DRS_FOGCOLOR, 2);
    saved.SaveTransform(D3DTS_TEXTURE0, &m2);
    // Checked while the saver is still alive: the newest value must be in force until the pass
    // ends.
    EXPECT_EQ(s.GetRenderState(D3DRS_FOGCOLOR), 2u);
  };
  for (bool early : {true, false}) {
    SCOPED_TRACE(early ? "left early" : "to the end");
    const size_t mark = fake_.Mark();
    pass(early);
    EXPECT_EQ(s.GetRenderState(D3DRS_FOGCOLOR), fog);
    EXPECT_EQ(s.GetTextureStageState(1, D3DTSS_COLOROP), stage);
    EXPECT_EQ(s.GetSamplerState(1, D3DSAMP_ADDRESSU), sampler);
    EXPECT_EQ(s.GetFVF(), fvf);
    D3DXMATRIX after;
    s.GetTransform(D3DTS_TEXTURE0, &after);
    EXPECT_EQ(after, before);
    // In reverse: the fog colour goes 2 -> 1 -> the first value.
    const std::vector<std::string> fogs = fake_.Since(mark, {"SetRenderState"});
    // Guards the call to back() below, which is undefined on an empty vector.
    ASSERT_FALSE(fogs.empty());
    EXPECT_EQ(fogs.back(), "SetRenderState(34," + std::to_string(fog) + ")");
    if (!early) {
      // The full run records the fog colour as 1, 2, 1, first value, so the entry before the last
      // must be 1. The early run records only 1 and the first value, and has no such step to look
      // for.
      ASSERT_GE(fogs.size(), 2u);
      EXPECT_EQ(fogs[fogs.size() - 2], "SetRenderState(34,1)");
    }
  }
}

// Direct3D unbinds stream 0 after a draw from user memory, and the index buffer too after an
// indexed one. The cache has to forget them as well, or setting the same buffer again would be
// skipped and the next draw would have nothing bound.
TEST_F(StateManagerTest, DrawingFromUserMemoryForgetsTheBoundStreamAndIndices) {
  IDirect3DVertexBuffer9* vb = CGraphicBase::ms_alpd3dPDTVB[0];
  IDirect3DIndexBuffer9* ib = CGraphicBase::ms_alpd3dDefIB[1];
  const SPDTVertexRaw vertices[3] = {};
  const WORD indices[3] = {0, 1, 2};
  State().SetStreamSource(0, vb, 24);
  State().DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 24);
  State().SetStreamSource(0, vb, 24);
  State().SetIndices(ib, 0);
  State().DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, indices, D3DFMT_INDEX16, vertices, 24);
  State().SetIndices(ib, 0);
  State().SetStreamSource(0, vb, 24);
  // The same stream is sent three times: at first, after the plain draw and after the indexed
  // draw. The indices are sent twice, since only the indexed draw drops them.
  EXPECT_EQ(fake_.Since(mark_, {"SetStreamSource"}).size(), 3u);
  EXPECT_EQ(fake_.Since(mark_, {"SetIndices"}).size(), 2u);
  EXPECT_EQ(DeviceState().streams[0], vb);
  EXPECT_EQ(DeviceState().indices, ib);
}

// The form without a base vertex sends 0 here, as no SetIndices in this test has set another. The
// longer form passes its own, 5, in the same place. The first number in each entry is the
// primitive type.
TEST_F(StateManagerTest, IndexedDrawsPassTheBaseVertex) {
  State().DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 4, 6, 2);
  State().DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 5, 1, 4, 6, 2);
  State().DrawPrimitive(D3DPT_LINELIST, 3, 1);
  EXPECT_THAT(Since(), ElementsAre("DrawIndexedPrimitive(4,0,1,4,6,2)", "DrawIndexedPrimitive(4,5,1,4,6,2)",
                                   "DrawPrimitive(2,3,1)"));
}

// Material, light and scissor are handed on without comparison, so a repeat is sent again. The
// record holds no contents for material and light, so those are checked by reading them back.
TEST_F(StateManagerTest, UncachedStatesAlwaysReachTheDevice) {
  D3DMATERIAL9 material{};
  material.Power = 3.0f;
  State().SetMaterial(&material);
  State().SetMaterial(&material);
  D3DLIGHT9 light{};
  light.Range = 7.0f;
  State().SetLight(2, &light);
  State().SetLight(2, &light);
  // A RECT holds edges, not a size: 30 and 40 are the right and bottom edges, and they reach the
  // device unchanged.
  const RECT scissor = {1, 2, 30, 40};
  State().SetScissorRect(scissor);
  EXPECT_THAT(Since(), ElementsAre("SetMaterial()", "SetMaterial()", "SetLight(2)", "SetLight(2)",
                                   "SetScissorRect(1,2,30,40)"));
  D3DMATERIAL9 readMaterial{};
  State().GetMaterial(&readMaterial);
  EXPECT_EQ(readMaterial.Power, 3.0f);
  D3DLIGHT9 readLight{};
  State().GetLight(2, &readLight);
  EXPECT_EQ(readLight.Range, 7.0f);
  RECT readScissor{};
  State().GetScissorRect(&readScissor);
  EXPECT_EQ(readScissor.right, 30);
  EXPECT_EQ(DeviceState().material.Power, 3.0f);
}

// The switch is not compared with an earlier value: the second TRUE is sent just like the first.
TEST_F(StateManagerTest, VertexProcessingIsAlwaysSent) {
  State().SaveVertexProcessing(TRUE);
  State().SaveVertexProcessing(TRUE);
  EXPECT_THAT(Since(), ElementsAre("SetSoftwareVertexProcessing(1)", "SetSoftwareVertexProcessing(1)"));
}

// A default state applied inside an open scene ends the device's scene too, so the next
// BeginScene does not meet a scene still open on the device.
TEST_F(StateManagerTest, DefaultStateInsideASceneEndsTheDeviceScene) {
  ASSERT_TRUE(State().BeginScene());
  State().SetDefaultState();
  EXPECT_FALSE(State().IsInScene());
  // The state manager and the device each keep their own idea of whether a scene is open, so both
  // are asked. Only one of them being closed would be the mismatch that breaks the next
  // BeginScene.
  EXPECT_FALSE(DeviceState().inScene);
  EXPECT_EQ(fake_.Since(mark_, {"EndScene"}).size(), 1u);
  EXPECT_TRUE(State().BeginScene());
  EXPECT_TRUE(DeviceState().inScene);
}

// The cache starts again from the device's own defaults, so only the engine's values that differ
// from them are sent, in the table's order, with the vertex-processing switch in its place.
TEST_F(StateManagerTest, DefaultStateSendsOnlyWhatDiffersFromTheDeviceDefaults) {
  // The device already holds these values from creation, yet they are sent again, because the
  // comparison is with the device's own defaults and not with what was set last. Lighting (137),
  // for example, is on by default in Direct3D, so the 0 is sent.
  State().SetDefaultState();
  EXPECT_THAT(Since({"SetRenderState", "SetSoftwareVertexProcessing"}),
              ElementsAre("SetRenderState(145,0)", "SetRenderState(146,0)", "SetRenderState(24,1)",
                          "SetRenderState(25,7)", "SetRenderState(37,0)", "SetRenderState(38,0)",
                          "SetSoftwareVertexProcessing(0)", "SetRenderState(163,1)",
                          "SetRenderState(168,4294967295)", "SetRenderState(22,2)", "SetRenderState(19,5)",
                          "SetRenderState(20,6)", "SetRenderState(34,4278190080)", "SetRenderState(140,3)",
                          "SetRenderState(26,1)", "SetRenderState(137,0)", "SetRenderState(141,0)"));
  // Outside a scene the identity transforms stay in the cache; the material is always sent.
  EXPECT_THAT(Since({"SetTransform"}), IsEmpty());
  EXPECT_EQ(fake_.Since(mark_, {"SetMaterial"}).size(), 1u);
}

TEST_F(StateManagerTest, DefaultStateLeavesDeviceAndCacheInAgreement) {
  const fake::DeviceState& d = DeviceState();
  // Walks every number from 0 to 255, named or not, so a state the default table leaves out must
  // also read the same on both sides.
  for (DWORD type = 0; type < 256; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(d.renderStates[type], State().GetRenderState(static_cast<D3DRENDERSTATETYPE>(type)));
  }
  EXPECT_EQ(d.renderStates[D3DRS_ALPHAREF], 1u);
  // LESSEQUAL is also the device's own default, so no call for it appears in the list of the test
  // above; the value must be right all the same.
  EXPECT_EQ(d.renderStates[D3DRS_ZFUNC], static_cast<DWORD>(D3DCMP_LESSEQUAL));
  EXPECT_EQ(d.renderStates[D3DRS_LIGHTING], 0u);
  // Only stage 0 is active: it multiplies the colour and takes alpha from its first argument. The
  // other seven are disabled, but they still get their own coordinate index, filter and address
  // modes.
  for (DWORD stage = 0; stage < 8; ++stage) {
    SCOPED_TRACE(stage);
    EXPECT_EQ(d.textureStageStates[stage][D3DTSS_COLOROP],
              static_cast<DWORD>(stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE));
    EXPECT_EQ(d.textureStageStates[stage][D3DTSS_ALPHAOP],
              static_cast<DWORD>(stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE));
    EXPECT_EQ(d.textureStageStates[stage][D3DTSS_TEXCOORDINDEX], stage);
    EXPECT_EQ(d.textureStageStates[stage][D3DTSS_TEXTURETRANSFORMFLAGS], static_cast<DWORD>(D3DTTFF_DISABLE));
    EXPECT_EQ(d.samplerStates[stage][D3DSAMP_MINFILTER], static_cast<DWORD>(D3DTEXF_LINEAR));
    EXPECT_EQ(d.samplerStates[stage][D3DSAMP_ADDRESSV], static_cast<DWORD>(D3DTADDRESS_WRAP));
    EXPECT_EQ(d.samplerStates[stage][D3DSAMP_MAXANISOTROPY], 4u);  // the caps allow 16
  }
  EXPECT_EQ(d.material.Diffuse.r, 1.0f);
  EXPECT_EQ(d.material.Specular.r, 0.0f);
  EXPECT_FALSE(d.softwareVertexProcessing);
  // Stage and sampler states are sent again on every default state (their cache was unknown).
  const size_t mark = fake_.Mark();
  State().SetDefaultState();
  // Six calls for stage 0, six for each of stages 1 to 7, and two settings sent once for all eight
  // stages: 6 + 42 + 8 + 8 = 64. The samplers come to 8 + 24 + 16 = 48. Adding a state to the
  // defaults changes these sums.
  EXPECT_EQ(fake_.Since(mark, {"SetTextureStageState"}).size(), 6u + 7 * 6u + 8u + 8u);
  EXPECT_EQ(fake_.Since(mark, {"SetSamplerState"}).size(), 8u + 8 * 3u + 8 * 2u);
  // One call each, starting at register 0: 96 vertex constants and 8 pixel constants.
  EXPECT_THAT(fake_.Since(mark, {"SetVertexShaderConstantF", "SetPixelShaderConstantF"}),
              ElementsAre("SetVertexShaderConstantF(0,96)", "SetPixelShaderConstantF(0,8)"));
}

// Minification and magnification use anisotropic filtering when the caps offer it and fall back to
// linear when they do not. The filter between mip levels is linear, as anisotropic is not a choice
// there.
TEST_F(StateManagerTest, BestFilteringFollowsTheCaps) {
  State().SetBestFiltering(1);
  EXPECT_EQ(DeviceState().samplerStates[1][D3DSAMP_MINFILTER], static_cast<DWORD>(D3DTEXF_ANISOTROPIC));
  EXPECT_EQ(DeviceState().samplerStates[1][D3DSAMP_MAGFILTER], static_cast<DWORD>(D3DTEXF_ANISOTROPIC));
  EXPECT_EQ(DeviceState().samplerStates[1][D3DSAMP_MIPFILTER], static_cast<DWORD>(D3DTEXF_LINEAR));

  // The caps change after the device was created, so the results below hold only if the state
  // manager does not go on using the filter choice it made at creation.
  fake_.deviceCaps().TextureFilterCaps &=
      ~(D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC);
  fake_.deviceCaps().MaxAnisotropy = 2;
  State().SetDefaultState();
  State().SetBestFiltering(1);
  EXPECT_EQ(DeviceState().samplerStates[1][D3DSAMP_MINFILTER], static_cast<DWORD>(D3DTEXF_LINEAR));
  EXPECT_EQ(DeviceState().samplerStates[1][D3DSAMP_MAGFILTER], static_cast<DWORD>(D3DTEXF_LINEAR));
  // The default state asks for 4 but stays within the caps: 4 when they allow 16, as in the test
  // above, and 2 here. Stage 7 is read because SetBestFiltering was called for stage 1 only.
  EXPECT_EQ(DeviceState().samplerStates[7][D3DSAMP_MAXANISOTROPY], 2u);
}

}  // namespace
}  // namespace nerim::test::graphics
