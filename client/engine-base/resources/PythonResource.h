#pragma once

// Owns the resource manager, fills its factory table and tears the object pools and the resources
// down in order at shutdown.
//
// The resource classes and object pools belong to the graphics, model, effect, world and actor
// subsystems. Each subsystem hands its factory and its pool teardown in through SetFactory and
// SetTeardown when it starts (before CPythonResource is made, for factories); a kind that nobody
// provided registers a null factory, so its files get the manager's "not supported" trace, and a
// teardown step that nobody provided is skipped.

#include "ResourceManager.h"
#include "Singleton.h"

class CPythonResource : public CSingleton<CPythonResource> {
 public:
  typedef CResourceManager::TResourceNewFunc TResourceNewFunc;
  typedef void (*TTeardownFunc)();

  // The resource classes the factory table creates.
  enum EFactory {
    FACTORY_SUB_IMAGE,       // CGraphicSubImage
    FACTORY_IMAGE,           // CGraphicImage with filter 3
    FACTORY_TEXT,            // CGraphicText
    FACTORY_THING,           // CGraphicThing
    FACTORY_EFFECT_MESH,     // CEffectMesh
    FACTORY_ATTRIBUTE_DATA,  // CAttributeData
    FACTORY_NUM,
  };

  // The shutdown sequence. The two resource-manager steps are fixed; every other step is the pool
  // teardown its subsystem provides.
  enum ETeardown {
    TEARDOWN_FLYING_INSTANCE_POOL,
    TEARDOWN_ACTOR_INSTANCE,
    TEARDOWN_AREA,
    TEARDOWN_GRAPHIC_EXPANDED_IMAGE_INSTANCE,
    TEARDOWN_GRAPHIC_IMAGE_INSTANCE,
    TEARDOWN_GRAPHIC_MARK_INSTANCE,
    TEARDOWN_GRAPHIC_THING_INSTANCE,
    TEARDOWN_GRANNY_MODEL_INSTANCE,
    TEARDOWN_GRAPHIC_TEXT_INSTANCE,
    TEARDOWN_EFFECT_INSTANCE,
    TEARDOWN_WEAPON_TRACE,
    TEARDOWN_FLY_TRACE,
    TEARDOWN_DELETING_LIST,  // the resource manager: released resources are cleared at once from here
    TEARDOWN_FLYING_DATA_POOL,
    TEARDOWN_ITEM_DATA,
    TEARDOWN_EFFECT_DATA,
    TEARDOWN_EFFECT_MESH_DATA,
    TEARDOWN_RACE_DATA,
    TEARDOWN_NRACE_DATA,
    TEARDOWN_RACE_MOTION_DATA,
    TEARDOWN_RESOURCES,  // the resource manager: every resource is cleared and deleted
    TEARDOWN_NUM,
  };

  CPythonResource();
  ~CPythonResource() override;

  void Destroy();

  CResourceManager& GetResourceManager() { return m_resManager; }

  // Before the resource owner is made; afterwards it is refused with a trace line.
  static void SetFactory(EFactory kind, TResourceNewFunc factory);
  static TResourceNewFunc GetFactory(EFactory kind);
  // The two resource-manager steps cannot be replaced; false for them and for an unknown step.
  static bool SetTeardown(ETeardown step, TTeardownFunc teardown);

 private:
  CResourceManager m_resManager;
};

CResource* NewSubImage(const char* path);
CResource* NewImage(const char* path);
CResource* NewText(const char* path);
CResource* NewThing(const char* path);
CResource* NewEffectMesh(const char* path);
CResource* NewAttributeData(const char* path);
