/*
 * Keeps the off-screen character previews in a hash map by index and passes each request on to
 * them. The frame passes and the texture steps walk the whole map, in no defined order, so no
 * target may count on another having gone first. A call for a single index looks it up and, when
 * it is absent, does nothing or answers null or false. The map holds one shared reference per
 * target, and other holders may have theirs.
 */
#include "RenderTargetManager.h"

#include "InstanceBase.h"

CRenderTargetManager::CRenderTargetManager() {
  m_renderTargets.max_load_factor(1.0f);
}

CRenderTargetManager::~CRenderTargetManager() {
  Destroy();
}

bool CRenderTargetManager::CreateRenderTarget(int index, int width, int height) {
  if (index <= 0 || width <= 0 || height <= 0 || m_renderTargets.count(index)) return false;
  // Made before anything is inserted, so a failed texture leaves the index free for another try.
  std::shared_ptr<CRenderTarget> target = CRenderTarget::Create(width, height);
  if (!target) return false;
  m_renderTargets.emplace(index, std::move(target));
  return true;
}

std::shared_ptr<CRenderTarget> CRenderTargetManager::GetRenderTarget(int index) const {
  const auto found = m_renderTargets.find(index);
  return found == m_renderTargets.end() ? nullptr : found->second;
}

void CRenderTargetManager::RemoveRenderTarget(int index) {
  const auto found = m_renderTargets.find(index);
  if (found == m_renderTargets.end()) return;
  // Erasing drops just the map's reference; without this reset, a holder elsewhere would keep the
  // model alive as well as the target.
  found->second->ResetModel();
  m_renderTargets.erase(found);
}

void CRenderTargetManager::Destroy() {
  m_renderTargets.clear();
}

void CRenderTargetManager::UpdateModels() {
  for (auto& [index, target] : m_renderTargets) target->UpdateModel();
}

void CRenderTargetManager::DeformModels() {
  for (auto& [index, target] : m_renderTargets) target->DeformModel();
}

void CRenderTargetManager::RenderBackgrounds() {
  for (auto& [index, target] : m_renderTargets) target->RenderBackground();
}

void CRenderTargetManager::RenderModels() {
  for (auto& [index, target] : m_renderTargets) target->RenderModel();
}

void CRenderTargetManager::CreateRenderTargetTextures() {
  for (auto& [index, target] : m_renderTargets) target->CreateTextures();
}

void CRenderTargetManager::ReleaseRenderTargetTextures() {
  for (auto& [index, target] : m_renderTargets) target->ReleaseTextures();
}

bool CRenderTargetManager::HasRenderTarget(int index) {
  return m_renderTargets.count(index) != 0;
}

bool CRenderTargetManager::GetOrCreateRenderTarget(int index, int width, int height) {
  // An existing target is accepted as it is: asking for 256 x 256 at an index made with 128 x 128
  // answers true and keeps 128 x 128.
  return HasRenderTarget(index) || CreateRenderTarget(index, width, height);
}

UI::CWindow* CRenderTargetManager::GetRenderTargetOwner(int index) {
  const auto found = m_renderTargets.find(index);
  return found == m_renderTargets.end() ? nullptr : found->second->GetOwnerWindow();
}

void CRenderTargetManager::SetRenderTargetOwner(int index, UI::CWindow* window) {
  const auto found = m_renderTargets.find(index);
  if (found != m_renderTargets.end()) found->second->SetOwnerWindow(window);
}

void CRenderTargetManager::SetRenderTargetRect(int index, const RECT& rect) {
  const auto found = m_renderTargets.find(index);
  if (found != m_renderTargets.end()) found->second->SetRenderingRect(rect);
}

void CRenderTargetManager::SetRenderTargetBox(int index, const RECT& box) {
  const auto found = m_renderTargets.find(index);
  if (found != m_renderTargets.end()) found->second->SetRenderingBox(box);
}

void CRenderTargetManager::RenderRenderTargetTexture(int index) {
  const auto found = m_renderTargets.find(index);
  if (found != m_renderTargets.end()) found->second->RenderTexture();
}

void CRenderTargetManager::ResetRenderTargetModel(int index) {
  const auto found = m_renderTargets.find(index);
  if (found != m_renderTargets.end()) found->second->ResetModel();
}
