#pragma once

// The character previews by script index: the render-target module and the render-target windows
// find them here, and the application runs their frame passes and their device-loss steps through
// it. A target removed while someone still holds it lives on until that holder lets go. Game
// thread only.

#include <memory>
#include <unordered_map>

#include "AbstractRenderTargetManager.h"
#include "RenderTarget.h"
#include "Singleton.h"

class CRenderTargetManager : public CSingleton<CRenderTargetManager>, public IAbstractRenderTargetManager {
 public:
  using CSingleton<CRenderTargetManager>::ms_singleton;

  CRenderTargetManager();
  ~CRenderTargetManager() override;

  // False for an index of 0 or less, a taken index, a width or height of 0 or less, or a texture
  // that cannot be made.
  bool CreateRenderTarget(int index, int width, int height);
  std::shared_ptr<CRenderTarget> GetRenderTarget(int index) const;
  // The model reset first, then the index forgotten.
  void RemoveRenderTarget(int index);
  void Destroy();
  size_t GetCount() const { return m_renderTargets.size(); }

  void UpdateModels();
  void DeformModels();
  void RenderBackgrounds();
  void RenderModels();
  void CreateRenderTargetTextures();
  void ReleaseRenderTargetTextures();

  // ---- what the render-target windows ask
  bool HasRenderTarget(int index) override;
  bool GetOrCreateRenderTarget(int index, int width, int height) override;
  UI::CWindow* GetRenderTargetOwner(int index) override;
  void SetRenderTargetOwner(int index, UI::CWindow* window) override;
  void SetRenderTargetRect(int index, const RECT& rect) override;
  void SetRenderTargetBox(int index, const RECT& box) override;
  void RenderRenderTargetTexture(int index) override;
  void ResetRenderTargetModel(int index) override;

 private:
  std::unordered_map<int, std::shared_ptr<CRenderTarget>> m_renderTargets;
};
