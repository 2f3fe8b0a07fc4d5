// The emotion icons the player keeps for the emotion windows: registered by the start-up loader on
// its thread and by the scripts, read by the scripts on the game thread.
#include "GraphicImage.h"
#include "PythonPlayer.h"
#include "ResourceManager.h"

void CPythonPlayer::RegisterEmotionIcon(int emotion, const char* fileName) {
  if (!fileName) return;
  CResource* resource = CResourceManager::Instance().GetResourcePointer(fileName);
  CGraphicImage* image =
      resource && resource->IsType(CGraphicImage::Type()) ? static_cast<CGraphicImage*>(resource) : nullptr;
  std::lock_guard<std::mutex> lock(m_emotionIconMutex);
  m_kMap_iEmotionIndex_pkIconImage.emplace(emotion, image);
}

CGraphicImage* CPythonPlayer::GetEmotionIconImage(int emotion) {
  std::lock_guard<std::mutex> lock(m_emotionIconMutex);
  const auto found = m_kMap_iEmotionIndex_pkIconImage.find(emotion);
  return found != m_kMap_iEmotionIndex_pkIconImage.end() ? found->second : nullptr;
}
