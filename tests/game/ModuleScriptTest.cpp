// The modules app and systemSetting as the scripts call them: each script of scripts/modules walks
// tables of cases for its method groups and asserts in Python. The application object runs on the
// recording Direct3D 9 fake in a data directory of the test's own; the interpreter starts in a
// child process per script, with the test-only module appprobe for what only the native side sees
// (the platform's calls, the device, the keyboard, the switches).
#include <Python.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ApplicationFixture.h"
#include "ChildProcess.h"
#include "GameSwitches.h"
#include "GuildMarkManager.h"
#include "NerimHost.h"
#include "ObfuscationKeys.h"
#include "PythonApplicationModule.h"
#include "PythonDbgModule.h"
#include "PythonLauncher.h"
#include "PythonSystemModule.h"
#include "ZibarInput.h"
#include "lzo.h"

namespace {

using nerim::test::UpcallFakes;

// The locale-address key of these tests: the file is read under whatever key the settings hold.
constexpr unsigned kTestLocaleAddrKey[4] = {0x01234567u, 0x89ABCDEFu, 0xFEDCBA98u, 0x76543210u};

nerim::test::d3d9fake::Fake* g_fake = nullptr;

PyObject* probeCalls(PyObject*, PyObject* args) {
  const char* name = nullptr;
  if (!PyArg_ParseTuple(args, "s", &name)) return nullptr;
  PyObject* list = PyList_New(0);
  for (const auto& call : UpcallFakes::Calls(name)) {
    PyObject* text = PyString_FromString(call.args.c_str());
    PyList_Append(list, text);
    Py_DECREF(text);
  }
  return list;
}

PyObject* probeClearCalls(PyObject*, PyObject*) {
  UpcallFakes::Clear();
  Py_RETURN_NONE;
}

PyObject* probeDeviceCalls(PyObject*, PyObject* args) {
  const char* name = nullptr;
  if (!PyArg_ParseTuple(args, "s", &name)) return nullptr;
  return PyInt_FromLong(static_cast<long>(g_fake->Count(name)));
}

PyObject* probeSetKey(PyObject*, PyObject* args) {
  int scanCode = 0, down = 0;
  if (!PyArg_ParseTuple(args, "ii", &scanCode, &down)) return nullptr;
  ZibarInput_SetKey(static_cast<unsigned>(scanCode), down);
  CPythonApplication::ms_pInstance->UpdateKeyboard();
  Py_RETURN_NONE;
}

PyObject* probeCenterPosition(PyObject*, PyObject*) {
  D3DXVECTOR3 centre;
  CPythonApplication::ms_pInstance->GetCenterPosition(&centre);
  return Py_BuildValue("(fff)", centre.x, centre.y, centre.z);
}

PyObject* probeSwitches(PyObject*, PyObject*) {
  return Py_BuildValue("{s:i,s:i,s:i,s:i,s:i,s:i,s:d,s:i,s:i}", "hair", HAIR_COLOR_ENABLE, "armor",
                       USE_ARMOR_SPECULAR, "weapon", USE_WEAPON_SPECULAR, "skill",
                       SKILL_EFFECT_UPGRADE_ENABLE, "twohanded", TWOHANDED_WEWAPON_ATT_SPEED_DECREASE_VALUE,
                       "horse", RIDE_HORSE_ENABLE, "specular", g_specularSpd, "notice", bVisibleNotice,
                       "testserver", bTestServerFlag);
}

PyObject* probeDefaultCipherKey(PyObject*, PyObject*) {
  return PyString_FromString(TextCipher_GetDefaultKey().c_str());
}

// Writes a locale-address file enciphered under the test key: the length word, the payload and
// zero padding to the block.
PyObject* probeSealLocaleAddr(PyObject*, PyObject* args) {
  const char* path = nullptr;
  unsigned int length = 0;
  const char* payload = nullptr;
  int size = 0;
  if (!PyArg_ParseTuple(args, "sIs#", &path, &length, &payload, &size)) return nullptr;
  std::vector<unsigned char> plain(4 + static_cast<size_t>(size) + 8, 0);
  std::memcpy(plain.data(), &length, 4);
  std::memcpy(plain.data() + 4, payload, static_cast<size_t>(size));
  std::vector<unsigned char> sealed(plain.size());
  const int sealedSize = tea_encrypt(sealed.data(), plain.data(), kTestLocaleAddrKey, 4 + size);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(sealed.data()), sealedSize);
  Py_RETURN_NONE;
}

// The guild mark manager's file name of an image (the prefix app.SetGuildMarkPath set).
PyObject* probeMarkImageFilename(PyObject*, PyObject* args) {
  unsigned image = 0;
  if (!PyArg_ParseTuple(args, "I", &image)) return nullptr;
  std::string name;
  if (!CGuildMarkManager::ms_singleton || !CGuildMarkManager::ms_singleton->GetMarkImageFilename(image, name))
    Py_RETURN_NONE;
  return PyString_FromString(name.c_str());
}

PyMethodDef kProbeMethods[] = {
    {"Calls", probeCalls, METH_VARARGS, nullptr},
    {"ClearCalls", probeClearCalls, METH_VARARGS, nullptr},
    {"DeviceCalls", probeDeviceCalls, METH_VARARGS, nullptr},
    {"SetKey", probeSetKey, METH_VARARGS, nullptr},
    {"CenterPosition", probeCenterPosition, METH_VARARGS, nullptr},
    {"Switches", probeSwitches, METH_VARARGS, nullptr},
    {"DefaultCipherKey", probeDefaultCipherKey, METH_VARARGS, nullptr},
    {"SealLocaleAddr", probeSealLocaleAddr, METH_VARARGS, nullptr},
    {"MarkImageFilename", probeMarkImageFilename, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ModuleScriptTest : public nerim::test::app::ApplicationTest {
 protected:
  // Runs scripts/modules/<name> after common.py in a child; the failures it noted, or why it did
  // not finish.
  std::string RunScript(const char* name) {
    const std::string code = ReadText(std::string(NERIM_TEST_MODULE_SCRIPTS) + "/common.py") + "\n" +
                             ReadText(std::string(NERIM_TEST_MODULE_SCRIPTS) + "/" + name);
    g_fake = &fake_;
    // Any face is drawn with this one, so text widths are real.
    dir_.write("fonts/default.ttf", ReadText("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    const nerim::test::ChildResult r = nerim::test::RunInChild([&] {
      ZibarGdi_SetFontDirectory(dir_.file("fonts").c_str());
      Py_NoSiteFlag = 1;
      Py_IgnoreEnvironmentFlag = 1;
      LocaleAddr_SetKey(kTestLocaleAddrKey);
      CPythonLauncher host;
      if (!host.Create("module-test")) return 10;
      initdbg();
      initapp();
      initsystemSetting();
      Py_InitModule("appprobe", kProbeMethods);
      return host.RunMemoryTextFile(name, code.size(), code.data()) ? 0 : 11;
    });
    if (!r.exited) return "the script's process did not exit";
    if (r.exitCode != 0) return "the script stopped (" + std::to_string(r.exitCode) + "); see its traceback";
    if (!dir_.exists("finished.txt")) return "the script did not reach its end";
    return dir_.read("failures.txt");
  }
};

TEST_F(ModuleScriptTest, AppLifeCycleStatisticsCameraAndSwitches) {
  EXPECT_EQ(RunScript("app_core.py"), "");
}

TEST_F(ModuleScriptTest, AppCursorsAndWebPage) {
  EXPECT_EQ(RunScript("app_cursor.py"), "");
}

TEST_F(ModuleScriptTest, AppLocaleFilesTextsAndCipher) {
  EXPECT_EQ(RunScript("app_files.py"), "");
}

TEST_F(ModuleScriptTest, SystemSettingEveryGroup) {
  EXPECT_EQ(RunScript("system_setting.py"), "");
}

}  // namespace
