/*
 * Plugs the image classes into CPythonResource through function pointers:
 * RegisterGraphicResourceKinds sets a factory for images and one for sub images, and hands over
 * the DestroySystem of three instance classes as teardowns.
 */
#include "GraphicResourceKinds.h"

#include "GraphicExpandedImageInstance.h"
#include "GraphicImageInstance.h"
#include "GraphicMarkInstance.h"
#include "GraphicSubImage.h"
#include "PythonResource.h"

namespace {

CResource* NewGraphicImage(const char* path) {
  // A factory receives only a path, so the filter has to be fixed here.
  return new CGraphicImage(path, D3DX_FILTER_LINEAR);
}

CResource* NewGraphicSubImage(const char* path) {
  return new CGraphicSubImage(path);
}

}  // namespace

void RegisterGraphicResourceKinds() {
  CPythonResource::SetFactory(CPythonResource::FACTORY_IMAGE, NewGraphicImage);
  CPythonResource::SetFactory(CPythonResource::FACTORY_SUB_IMAGE, NewGraphicSubImage);
  CPythonResource::SetTeardown(CPythonResource::TEARDOWN_GRAPHIC_EXPANDED_IMAGE_INSTANCE,
                               CGraphicExpandedImageInstance::DestroySystem);
  CPythonResource::SetTeardown(CPythonResource::TEARDOWN_GRAPHIC_IMAGE_INSTANCE,
                               CGraphicImageInstance::DestroySystem);
  CPythonResource::SetTeardown(CPythonResource::TEARDOWN_GRAPHIC_MARK_INSTANCE,
                               CGraphicMarkInstance::DestroySystem);
}
