/*
 * Lets scripts read the quest list that CPythonQuest holds, one quest at a time by list position.
 * The per-quest functions go through QuestAt, which returns either the quest or the finished
 * answer to hand back, so they return that answer as it is. GetQuestData also turns the quest's
 * icon file name into an image handle through the resource manager and the handle registry.
 * Nothing is cached here: a position is looked up anew at each call, and only Clear changes the
 * list.
 */
#include "PythonQuestModule.h"

#include <Python.h>

#include <string>

#include "GraphicImage.h"
#include "PythonQuest.h"
#include "PythonUtils.h"
#include "ResourceManager.h"
#include "ScriptHandle.h"

namespace quest_module {

const char kIconFolder[] = "d:/tolv work/ui/game/quest/questicon/";
const char kDefaultIcon[] = "season1/icon/scroll_open.tga";

CPythonQuest* Quests() {
  return CSingleton<CPythonQuest>::ms_singleton;
}

// The quest at the position argument: null with the script's answer in *answer (a TypeError for a
// missing or non-integer position, None beyond the list).
CPythonQuest::SQuestInstance* QuestAt(PyObject* args, PyObject** answer) {
  int position = 0;
  if (!PyTuple_GetInteger(args, 0, &position)) {
    *answer = Py_BadArgument();
    return nullptr;
  }
  CPythonQuest::SQuestInstance* quest = nullptr;
  // The sign is tested before the cast because -1 would otherwise reach the list as position
  // 4294967295.
  if (!Quests() || position < 0 || !Quests()->GetQuestInstancePtr(static_cast<DWORD>(position), &quest)) {
    *answer = Py_BuildException("Failed to find quest by index %d", position);
    return nullptr;
  }
  return quest;
}

// The server names a file inside the icon folder: a name that would leave it gets the default scroll.
bool IsPlainIconName(const std::string& name) {
  // For example "scroll.tga" passes, while "a/b.tga" and "..\\b.tga" do not; an empty name fails
  // too, as it would name the folder itself.
  return !name.empty() && name.find_first_of("/\\") == std::string::npos &&
         name.find("..") == std::string::npos;
}

// The icon's image as a handle (kind image); 0 when it cannot be had.
int64_t IconHandle(const std::string& iconFileName) {
  // Only a plain name gets the folder in front; the default icon is a complete resource path of
  // its own.
  const std::string path = IsPlainIconName(iconFileName) ? kIconFolder + iconFileName : kDefaultIcon;
  CResourceManager* resources = CResourceManager::ms_singleton;
  CResource* resource = resources ? resources->GetResourcePointer(path.c_str()) : nullptr;
  // The type must be checked before the downcast below, since the file's resource may be of
  // another kind than an image.
  if (!resource || !resource->IsType(CGraphicImage::Type())) return 0;
  return CScriptHandleRegistry::Instance().Register(static_cast<CGraphicImage*>(resource),
                                                    SCRIPT_HANDLE_IMAGE);
}

PyObject* questGetQuestCount(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("i", Quests() ? Quests()->GetQuestCount() : 0);
}

PyObject* questGetQuestData(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  const CPythonQuest::SQuestInstance* quest = QuestAt(args, &answer);
  if (!quest) return answer;
  const uint64_t icon = static_cast<uint64_t>(IconHandle(quest->strIconFileName));
  // "K" takes an unsigned 64-bit number, so the handle reaches the script whole; an icon that
  // could not be had arrives as 0 while the title and counter are still answered.
  return ZibarPy_BuildValue("(sKsi)", quest->strTitle.c_str(), icon, quest->strCounterName.c_str(),
                            quest->iCounterValue);
}

PyObject* questGetQuestIndex(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  const CPythonQuest::SQuestInstance* quest = QuestAt(args, &answer);
  if (!quest) return answer;
  return ZibarPy_BuildValue("I", quest->dwIndex);
}

PyObject* questGetQuestLastTime(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  const CPythonQuest::SQuestInstance* quest = QuestAt(args, &answer);
  if (!quest) return answer;
  return ZibarPy_BuildValue("(si)", quest->strClockName.c_str(), CPythonQuest::GetLeftTime(*quest));
}

PyObject* questClear(PyObject*, PyObject*) {
  if (Quests()) Quests()->Clear();
  return Py_BuildNone();
}

PyMethodDef s_methods[] = {
    {"GetQuestCount", questGetQuestCount, METH_VARARGS, nullptr},
    {"GetQuestData", questGetQuestData, METH_VARARGS, nullptr},
    {"GetQuestIndex", questGetQuestIndex, METH_VARARGS, nullptr},
    {"GetQuestLastTime", questGetQuestLastTime, METH_VARARGS, nullptr},
    {"Clear", questClear, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace quest_module

void initquest() {
  PyObject* module =
      ZibarPy_InitModule("quest", quest_module::s_methods);
  if (!module) return;
  PyModule_AddIntConstant(module, "QUEST_MAX_NUM", CPythonQuest::QUEST_MAX_NUM);
}
