/*
 * Routes resource creation and shutdown through two process-wide tables of function pointers, so
 * this code needs no knowledge of the classes behind them. The constructor registers a wrapper
 * such as NewImage for each file extension; when the wrapper is called later, Create fetches the
 * real factory from its slot. Factories must therefore be set before the singleton exists, while a
 * teardown is read only when Destroy reaches its step.
 */
#include "PythonResource.h"

#include <atomic>

#include "NerimTrace.h"

namespace {

// Static storage starts each slot at null, which Create, the constructor and Destroy take to mean
// that nobody provided the function.
std::atomic<CPythonResource::TResourceNewFunc> g_factories[CPythonResource::FACTORY_NUM];
std::atomic<CPythonResource::TTeardownFunc> g_teardowns[CPythonResource::TEARDOWN_NUM];

// The kind indexes the table unchecked, so callers must pass a real kind below FACTORY_NUM, as the
// wrappers do with their constants.
CResource* Create(CPythonResource::EFactory kind, const char* path) {
  CPythonResource::TResourceNewFunc factory = g_factories[kind].load();
  return factory ? factory(path) : nullptr;
}

// The wrapper is what gets registered and the kind names the slot that decides whether it is, so
// both must refer to the same factory.
struct SExtension {
  const char* extension;
  CPythonResource::TResourceNewFunc factory;
  CPythonResource::EFactory kind;
};

// Registration order of the table.
const SExtension kExtensions[] = {
    {"sub", NewSubImage, CPythonResource::FACTORY_SUB_IMAGE},
    {"mse", NewImage, CPythonResource::FACTORY_IMAGE},
    {"dds", NewImage, CPythonResource::FACTORY_IMAGE},
    {"jpg", NewImage, CPythonResource::FACTORY_IMAGE},
    {"png", NewImage, CPythonResource::FACTORY_IMAGE},
    {"tga", NewImage, CPythonResource::FACTORY_IMAGE},
    {"bmp", NewImage, CPythonResource::FACTORY_IMAGE},
    {"fnt", NewText, CPythonResource::FACTORY_TEXT},
    {"gr2", NewThing, CPythonResource::FACTORY_THING},
    {"mde", NewEffectMesh, CPythonResource::FACTORY_EFFECT_MESH},
    {"mdatr", NewAttributeData, CPythonResource::FACTORY_ATTRIBUTE_DATA},
};

}  // namespace

CResource* NewSubImage(const char* path) {
  return Create(CPythonResource::FACTORY_SUB_IMAGE, path);
}
CResource* NewImage(const char* path) {
  return Create(CPythonResource::FACTORY_IMAGE, path);
}
CResource* NewText(const char* path) {
  return Create(CPythonResource::FACTORY_TEXT, path);
}
CResource* NewThing(const char* path) {
  return Create(CPythonResource::FACTORY_THING, path);
}
CResource* NewEffectMesh(const char* path) {
  return Create(CPythonResource::FACTORY_EFFECT_MESH, path);
}
CResource* NewAttributeData(const char* path) {
  return Create(CPythonResource::FACTORY_ATTRIBUTE_DATA, path);
}

void CPythonResource::SetFactory(EFactory kind, TResourceNewFunc factory) {
  // The table is read once, when the resource owner is made: a later factory would never be used.
  if (ms_singleton) {
    TraceError("CPythonResource::SetFactory(%d): the factory table is already built", static_cast<int>(kind));
    return;
  }
  // A kind out of range is ignored without a trace; storing null empties the slot again.
  if (kind >= 0 && kind < FACTORY_NUM) g_factories[kind].store(factory);
}

CPythonResource::TResourceNewFunc CPythonResource::GetFactory(EFactory kind) {
  return kind >= 0 && kind < FACTORY_NUM ? g_factories[kind].load() : nullptr;
}

bool CPythonResource::SetTeardown(ETeardown step, TTeardownFunc teardown) {
  if (step < 0 || step >= TEARDOWN_NUM || step == TEARDOWN_DELETING_LIST || step == TEARDOWN_RESOURCES)
    return false;
  // A second call for the same step replaces the first teardown, and null makes Destroy skip the
  // step.
  g_teardowns[step].store(teardown);
  return true;
}

// With only FACTORY_IMAGE set, "dds" and "png" register NewImage, while "gr2" registers null.
CPythonResource::CPythonResource() {
  // A kind nobody provided stays unsupported: the manager treats a null factory like a missing one.
  for (const SExtension& e : kExtensions)
    m_resManager.RegisterResourceNewFunctionPointer(e.extension,
                                                    g_factories[e.kind].load() ? e.factory : nullptr);
}

CPythonResource::~CPythonResource() = default;

void CPythonResource::Destroy() {
  // The enum values are the shutdown order: steps 0 to 11 run before the deleting list (12), steps
  // 13 to 19 follow, and the resources (20) go last. Moving an enumerator changes the sequence.
  for (int step = 0; step < TEARDOWN_NUM; ++step) {
    if (step == TEARDOWN_DELETING_LIST) {
      m_resManager.DestroyDeletingList();
    } else if (step == TEARDOWN_RESOURCES) {
      m_resManager.Destroy();
    } else if (TTeardownFunc teardown = g_teardowns[step].load()) {
      teardown();
    }
  }
}
