#pragma once

// The scene's culling: one sphere tree for every object that takes part, brought up to date once
// per frame (Update) and walked with the view frustum (Process), which shows the objects in view
// and hides the others. The world, projectiles and picking run their own queries on the same tree.
// Made by the application after the graphics object and destroyed before it. Game thread only.

#include <vector>

#include "AbstractCullingManager.h"
#include "Screen.h"
#include "Singleton.h"
#include "SpherePack.h"

class CGraphicObjectInstance;

class CCullingManager : public CSingleton<CCullingManager>,
                        public SpherePackCallback,
                        public CScreen,
                        public IAbstractCullingManager {
 public:
  CCullingManager();
  ~CCullingManager() override;

  // The object's node in the tree, placed at the next Update; none when the tree is full (the
  // object then stays outside culling).
  SpherePack* Register(CGraphicObjectInstance* object);
  void Unregister(SpherePack* node);
  // The tree's queued maintenance; once per frame, before Process.
  void Update();
  // The frustum of the current view over every placed object. Nothing without a device.
  void Process() override;

  SpherePackFactory& GetSpherePackFactory() { return *m_factory; }

  void RayTraceCallback(const Vector3d& start, const Vector3d& direction, float length, const Vector3d& hit,
                        SpherePack* sphere) override;
  void VisibilityCallback(const Frustum& frustum, SpherePack* sphere, ViewState state) override;
  void RangeTestCallback(const Vector3d& centre, float range, SpherePack* sphere, ViewState state) override;

 private:
  std::vector<CGraphicObjectInstance*> m_list;  // results of the manager's own ray and range queries
  float m_fMaxDistance = 0.0f;                  // 0: rays are not limited
  SpherePackFactory* m_factory = nullptr;
};
