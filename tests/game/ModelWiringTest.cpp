// The application's steps for the model layer, on the recording Direct3D 9 fake: the two sphere
// maps of the specular pass are taken at Create and given back at Destroy, the specular offset
// steps by g_specularSpd in every frame but those skipped for lateness, and app.testSetSpecularColor
// sets the specular colour.
#include <Python.h>
#include <gtest/gtest.h>

#include <string>

#include "ApplicationFixture.h"
#include "ChildProcess.h"
#include "GameSwitches.h"
#include "GrannyMaterial.h"
#include "PythonApplicationModule.h"
#include "PythonLauncher.h"

namespace nerim::test::app {
namespace {

const char* SphereMapName(int slot) {
  const CGraphicImage* image = CGrannyMaterial::ms_akSphereMapInstance[slot].GetGraphicImagePointer();
  return image ? image->GetFileName() : nullptr;
}

TEST_F(ApplicationTest, TheSphereMapsAreTakenAtCreateAndGivenBackAtDestroy) {
  ASSERT_NE(SphereMapName(0), nullptr);
  ASSERT_NE(SphereMapName(1), nullptr);
  EXPECT_STREQ(SphereMapName(0), "d:\\tolv work\\special\\spheremap.jpg");
  EXPECT_STREQ(SphereMapName(1), "d:\\tolv work\\special\\spheremap01.jpg");
  for (int slot = 2; slot < CGrannyMaterial::SPHERE_MAP_NUM; ++slot) EXPECT_EQ(SphereMapName(slot), nullptr);

  app_->Clear();
  app_->Destroy();
  for (int slot = 0; slot < CGrannyMaterial::SPHERE_MAP_NUM; ++slot) EXPECT_EQ(SphereMapName(slot), nullptr);
  app_.reset();
}

TEST_F(ApplicationTest, TheSpecularOffsetStepsInEveryFrameThatIsNotSkipped) {
  const double speed = g_specularSpd;
  g_specularSpd = 0.25;
  CGrannyMaterial::ms_v3SpecularTrans = D3DXVECTOR3(0, 0, 0);
  const auto offset = [] { return CGrannyMaterial::ms_v3SpecularTrans; };

  for (int i = 0; i < 3; ++i) app_->Process();
  EXPECT_EQ(offset().x, 0.75f);
  EXPECT_EQ(offset().y, 0.75f);
  EXPECT_EQ(offset().z, 0.0f);
  EXPECT_EQ(CGrannyMaterial::ms_matSpecular._41, 0.75f);

  // A frame that falls behind skips its drawing, and the step with it.
  bool stall = true;
  probe_->onUpdate = [&] {
    if (stall) g_now += CTimer::Instance().GetElapsedMilliecond() + 5;
    stall = false;
  };
  const size_t presents = Presents();
  app_->Process();
  EXPECT_EQ(Presents(), presents);
  EXPECT_EQ(offset().x, 0.75f);
  app_->Process();
  EXPECT_EQ(offset().x, 1.0f);

  // A minimised window draws nothing, but the step comes before that decision.
  Message(WM_SIZE, 1, 0);
  app_->Process();
  EXPECT_EQ(Presents(), presents + 1);
  EXPECT_EQ(offset().x, 1.25f);

  g_specularSpd = speed;
  CGrannyMaterial::ms_v3SpecularTrans = D3DXVECTOR3(0, 0, 0);
  CGrannyMaterial::TranslateSpecularMatrix(0, 0, 0);
}

TEST_F(ApplicationTest, TestSetSpecularColorSetsTheColourWithAlphaOne) {
  const ChildResult r = RunInChild([&] {
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    CPythonLauncher host;
    if (!host.Create("model-wiring")) return 10;
    initapp();
    std::string seen;
    for (const char* call : {"app.testSetSpecularColor(0.25, 0.5, 1.0)", "app.testSetSpecularColor(0.75)"}) {
      const std::string code = std::string("import app\n") + call + "\n";
      if (!host.RunMemoryTextFile("step.py", code.size(), code.data())) return 11;
      const D3DXCOLOR& c = g_fSpecularColor;
      seen += std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + " " +
              std::to_string(c.a) + "\n";
    }
    dir_.write("seen.txt", seen);
    return 0;
  });
  ASSERT_TRUE(r.exited);
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(dir_.read("seen.txt"),
            "0.250000 0.500000 1.000000 1.000000\n"
            "0.250000 0.500000 1.000000 1.000000\n")
      << "a call short of its three numbers changes nothing";
}

}  // namespace
}  // namespace nerim::test::app
