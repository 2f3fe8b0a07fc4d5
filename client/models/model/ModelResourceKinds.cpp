/*
 * Connects the resource manager to the model classes through plain function pointers, so it can
 * make, load and release them by table. The small functions here adapt constructors and methods to
 * the signatures those tables need.
 */
#include "ModelResourceKinds.h"

#include <climits>

#include "AttributeData.h"
#include "GrannyModelInstance.h"
#include "GraphicThing.h"
#include "GraphicThingInstance.h"
#include "PythonResource.h"

namespace {

CResource* NewGraphicThing(const char* path) {
  return new CGraphicThing(path);
}

CResource* MakeAttributeData(const char* path) {
  return new CAttributeData(path);
}

// The runtime counts sizes in an int: a larger image is refused as too small, as a negative size is.
granny_file* ReadModelFile(unsigned size, const void* data) {
  return GrannyReadEntireFileFromMemory(size > INT_MAX ? 0 : static_cast<int32_t>(size), data);
}

bool LoadThing(CResource* resource, granny_file* file, bool shared) {
  // A resource of another class gives null and is refused before LoadNew, so the file is not taken
  // over.
  CGraphicThing* thing = dynamic_cast<CGraphicThing*>(resource);
  return thing && thing->LoadNew(file, shared);
}

// Entries are matched by position: read, load, free file, free section. The table is registered by
// address and therefore has static storage.
const SModelFileFunctions kModelFileFunctions = {ReadModelFile, LoadThing, GrannyFreeFile,
                                                 GrannyFreeFileSection};

}  // namespace

void RegisterModelResourceKinds() {
  CPythonResource::SetFactory(CPythonResource::FACTORY_THING, NewGraphicThing);
  CPythonResource::SetFactory(CPythonResource::FACTORY_ATTRIBUTE_DATA, MakeAttributeData);
  CPythonResource::SetTeardown(CPythonResource::TEARDOWN_GRAPHIC_THING_INSTANCE,
                               CGraphicThingInstance::DestroySystem);
  CPythonResource::SetTeardown(CPythonResource::TEARDOWN_GRANNY_MODEL_INSTANCE,
                               CGrannyModelInstance::DestroySystem);
  CResourceManager::SetModelFileFunctions(&kModelFileFunctions);
}
