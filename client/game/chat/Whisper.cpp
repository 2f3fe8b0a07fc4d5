#include "Whisper.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "CountryFlag.h"
#include "NerimTrace.h"
#include "PythonChat.h"
#include "PythonSystem.h"
#include "Util.h"

CDynamicPool<CWhisper> CWhisper::ms_kPool;
CDynamicPool<CWhisper::SChatLine> CWhisper::SChatLine::ms_kPool;

namespace {

constexpr DWORD kWhisperSystemColor = 0xFFFFC8C8;  // type 255
constexpr DWORD kWhisperGameMasterColor = 0xFFFFA100;  // type 5
constexpr DWORD kWhisperChatColor = 0xFFFFFFFF;
constexpr int kWhisperSystemType = 255;
constexpr int kWhisperGameMasterType = 5;
constexpr float kWhisperFlagWidth = 19.8f;
constexpr float kWhisperFlagAdvance = 21.8f;
constexpr UINT kWhisperRightToLeftCodePage = 1256;

// A coordinate as a pixel of the clip rectangle: truncated, held inside the int range (NaN is 0).
LONG ClipPixel(float value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<float>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<float>(INT_MIN)) return INT_MIN;
  return static_cast<LONG>(std::trunc(value));
}

}  // namespace

// ---- lines --------------------------------------------------------------------------------------

CWhisper::SChatLine* CWhisper::SChatLine::New() {
  return ms_kPool.Alloc();
}

void CWhisper::SChatLine::Clear() {
  Instance.Destroy();
  CGraphicExpandedImageInstance::Delete(pCountryFlag);
  CGraphicExpandedImageInstance::Delete(pEmpireFlag);
  pCountryFlag = nullptr;
  pEmpireFlag = nullptr;
  strCountry.clear();
  bEmpire = 0;
}

void CWhisper::SChatLine::Delete(SChatLine* line) {
  if (!line) return;
  line->Clear();
  ms_kPool.Free(line);
}

void CWhisper::SChatLine::DestroySystem() {
  ms_kPool.Destroy();
}

// ---- windows ------------------------------------------------------------------------------------

CWhisper* CWhisper::New() {
  return ms_kPool.Alloc();
}

void CWhisper::Delete(CWhisper* whisper) {
  if (!whisper) return;
  whisper->Destroy();
  ms_kPool.Free(whisper);
}

void CWhisper::DestroySystem() {
  ms_kPool.Destroy();
}

CWhisper::CWhisper() = default;

CWhisper::~CWhisper() {
  Destroy();
}

void CWhisper::Destroy() {
  for (SChatLine* line : m_ChatLineDeque) SChatLine::Delete(line);
  m_ChatLineDeque.clear();
}

void CWhisper::AppendChat(int type, const char* text, BYTE empire, const std::string& country) {
  CGraphicText* font = CPythonChat::GetChatFont();
  if (!font) {
    TraceError("CWhisper::AppendChat - CANNOT_FIND_DEFAULT_FONT");
    return;
  }

  // A full window's oldest line leaves it and is used again for the new one.
  SChatLine* line = nullptr;
  if (m_ChatLineDeque.size() >= WHISPER_LINE_MAX_NUM) {
    line = m_ChatLineDeque.front();
    m_ChatLineDeque.pop_front();
    line->Clear();
  } else {
    line = SChatLine::New();
  }
  line->Instance.SetValue(text ? text : "");
  line->Instance.SetTextPointer(font);
  line->Instance.SetLimitWidth(m_fWidth);
  line->Instance.SetMultiLine(true);

  if (!country.empty()) {
    line->pCountryFlag = CPythonChat::NewFlagImage(GetCountryFlagFileName(country));
    if (line->pCountryFlag) line->strCountry = country;
  }
  if (empire != 0) {
    // Empire 1 is "a", 2 "b", 3 "c".
    const char letter = static_cast<char>(empire + 0x60);
    line->pEmpireFlag =
        CPythonChat::NewFlagImage(std::string("D:/tolv work/ui/intro/empire_01/empireflag_") + letter + ".sub");
    if (line->pEmpireFlag) line->bEmpire = empire;
  }

  if (type == kWhisperSystemType)
    line->Instance.SetColor(kWhisperSystemColor);
  else if (type == kWhisperGameMasterType)
    line->Instance.SetColor(kWhisperGameMasterColor);
  else
    line->Instance.SetColor(kWhisperChatColor);

  m_ChatLineDeque.push_back(line);
  // The other lines' layout has not changed.
  line->Instance.Update();
}

void CWhisper::SetBoxSize(float width, float height) {
  m_fWidth = width;
  m_fHeight = height;
  for (SChatLine* line : m_ChatLineDeque) line->Instance.SetLimitWidth(width);
}

void CWhisper::SetPosition(float position) {
  m_fcurPosition = position;
  for (SChatLine* line : m_ChatLineDeque) line->Instance.Update();
}

void CWhisper::Render(float x, float y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  const int64_t count = static_cast<int64_t>(m_ChatLineDeque.size());

  // Lines that fit the box, held to 0..count + 1 before they become an integer.
  const float fit = m_fHeight / m_fLineHeight;
  int64_t visible = 0;
  if (fit >= static_cast<float>(count + 1))
    visible = count + 1;
  else if (fit > 0.0f)
    visible = static_cast<int64_t>(fit);

  // The lowest line drawn, counting from 1: never past the newest.
  int64_t last = count;
  if (visible <= count) {
    const float position = std::isnan(m_fcurPosition) ? 0.0f : std::clamp(m_fcurPosition, 0.0f, 1.0f);
    last = (visible - 1) + static_cast<int64_t>(position * static_cast<float>(count - visible + 1));
    last = std::min(last, count);
  }

  const RECT clip{ClipPixel(x), ClipPixel(y), ClipPixel(x + m_fWidth), ClipPixel(y + m_fHeight)};
  const bool rightToLeft = GetDefaultCodePage() == kWhisperRightToLeftCodePage;
  CPythonSystem* system = CPythonSystem::ms_singleton;
  const bool showCountry = system && system->IsShowCountryFlag();
  const bool showEmpire = system && system->IsShowEmpireFlag();
  const float advance = rightToLeft ? -kWhisperFlagAdvance : kWhisperFlagAdvance;
  // A line starts at the box's left edge, or under 1256 at its right edge, where right-to-left text
  // ends: the flags stand there and the text follows them, inside the box either way.
  const float start = rightToLeft ? x + m_fWidth : x;

  float cursor = y + m_fHeight;
  for (int64_t i = last; i >= 1; --i) {
    SChatLine& line = *m_ChatLineDeque[static_cast<size_t>(i - 1)];
    // The flags shown push the text away from the start: it wraps that much shorter, so that it ends
    // inside the box instead of under its clip.
    const int flags = (line.pCountryFlag && showCountry ? 1 : 0) + (line.pEmpireFlag && showEmpire ? 1 : 0);
    const float limit = std::max(0.0f, m_fWidth - static_cast<float>(flags) * kWhisperFlagAdvance);
    if (line.Instance.GetLimitWidth() != limit) {
      line.Instance.SetLimitWidth(limit);
      line.Instance.Update();
    }
    cursor -= static_cast<float>(line.Instance.GetTextLineCount()) * m_fLineHeight;
    float offset = 0.0f;
    if (line.pCountryFlag && showCountry) {
      line.pCountryFlag->SetPosition(rightToLeft ? start - kWhisperFlagWidth : start, cursor);
      line.pCountryFlag->Render(&clip);
      offset = advance;
      if (CPythonChat::IsMouseOverFlag(*line.pCountryFlag)) CPythonChat::SetFlagUnderMouse(line.strCountry);
    }
    if (line.pEmpireFlag && showEmpire) {
      line.pEmpireFlag->SetPosition(start + offset - (rightToLeft ? kWhisperFlagWidth : 0.0f), cursor);
      line.pEmpireFlag->Render(&clip);
      offset += advance;
      if (CPythonChat::IsMouseOverFlag(*line.pEmpireFlag)) CPythonChat::SetFlagUnderMouse(line.bEmpire);
    }
    // Right-to-left text ends at its place less its whole unwrapped width: a wrapped line moves by
    // what its wrapping takes back, so that its rows end where its flags begin.
    float textX = start + offset;
    if (rightToLeft) {
      int textWidth = 0;
      line.Instance.GetTextSize(&textWidth, nullptr);
      textX += std::max(0.0f, static_cast<float>(textWidth) - limit);
    }
    line.Instance.SetPosition(textX, cursor, 0.0f);
    line.Instance.Render(&clip);
    if (cursor < y) break;
  }
}
