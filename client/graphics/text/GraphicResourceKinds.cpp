/*
 * Plugs the graphics classes into CPythonResource's table: three small functions that build a
 * resource from its path, and four teardown steps that empty the instance pools. The table holds
 * only function pointers, so nothing is created or destroyed here until CPythonResource calls
 * them.
 */
#include "GraphicResourceKinds.h"

#include "GraphicExpandedImageInstance.h"
#include "GraphicImageInstance.h"
#include "GraphicMarkInstance.h"
#include "GraphicSubImage.h"
#include "GraphicText.h"
#include "GraphicTextInstance.h"
#include "PythonResource.h"

namespace {

CResource* NewGraphicImage(const char* path) {
  return new CGraphicImage(path, D3DX_FILTER_LINEAR);
}

CResource* NewGraphicSubImage(const char* path) {
  return new CGraphicSubImage(path);
}

CResource* NewGraphicText(const char* path) {
  return new CGraphicText(path);
}

// Text instances own the image instances of their emoji: they give them back before the image
// instance pool goes, although the shutdown reaches their own step later.
void DestroyImageInstances() {
  // Clearing a text instance calls CGraphicImageInstance::Delete on each emoji, which needs the
  // image pool still standing. The text pool's own step calls this again later, so a second
  // DestroySystem must stay harmless.
  CGraphicTextInstance::DestroySystem();
  CGraphicImageInstance::DestroySystem();
}

}  // namespace

void RegisterGraphicResourceKinds() {
  CPythonResource::SetFactory(CPythonResource::FACTORY_IMAGE, NewGraphicImage);
  CPythonResource::SetFactory(CPythonResource::FACTORY_SUB_IMAGE, NewGraphicSubImage);
  CPythonResource::SetFactory(CPythonResource::FACTORY_TEXT, NewGraphicText);
  CPythonResource::SetTeardown(CPythonResource::TEARDOWN_GRAPHIC_EXPANDED_IMAGE_INSTANCE,
                               CGraphicExpandedImageInstance::DestroySystem);
  // Takes the wrapper, not CGraphicImageInstance::DestroySystem itself, to keep text instances
  // ahead of the image pool.
  CPythonResource::SetTeardown(CPythonResource::TEARDOWN_GRAPHIC_IMAGE_INSTANCE, DestroyImageInstances);
  CPythonResource::SetTeardown(CPythonResource::TEARDOWN_GRAPHIC_MARK_INSTANCE,
                               CGraphicMarkInstance::DestroySystem);
  CPythonResource::SetTeardown(CPythonResource::TEARDOWN_GRAPHIC_TEXT_INSTANCE,
                               CGraphicTextInstance::DestroySystem);
}
