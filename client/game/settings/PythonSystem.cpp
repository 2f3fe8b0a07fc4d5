/*
 * Holds the client's options in memory and moves them between text files, a binary block of window
 * states and the engine parts that use them. The constructor sets defaults, reads the settings
 * file over them and hands on shadow levels and volumes. m_Config is what is wanted and
 * m_OldConfig what counts as applied; ApplyConfig compares the two for gamma and cursor mode.
 * Setters change m_Config, and some also tell the engine at once. The disk is written by the
 * separate save calls. The display modes are a list of their own, filled by GetDisplaySettings and
 * then asked by index.
 */
#include "PythonSystem.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EffectManager.h"
#include "NerimTrace.h"
#include "PythonApplication.h"
#include "PythonBackground.h"
#include "PythonGraphic.h"
#include "PythonUtils.h"
#include "SettingsFile.h"
#include "SoundEngine.h"

namespace {

const char kConfigFileName[] = "ravok2.cfg";
const char kInterfaceFileName[] = "interface.cfg";
const char kCharConfigDir[] = ".\\UserData\\config\\";
constexpr size_t kInterfaceStatusSize = CPythonSystem::WINDOW_MAX_NUM * sizeof(CPythonSystem::TWindowStatus);
// Pins the layout of the interface file: LoadInterfaceStatus counts 20 bytes per window and 4 per
// value, so ten windows of five values make 200. Another window count or a wider value changes the
// file format and that arithmetic.
static_assert(kInterfaceStatusSize == 200);

// The settings files are read a line at a time; only this much of a line is scanned.
constexpr size_t kMaxLineScan = 255;

// ---- reading ----------------------------------------------------------------------------------------

bool IsBlank(char c) {
  // Takes any char value, where isspace is undefined for negative ones, and does not depend on the
  // locale. Bytes from 0x80 up therefore stay part of a word.
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The first two blank-separated words of a line; false when it holds no word at all.
bool ScanLine(const std::string& line, std::string* key, std::string* value) {
  // A word that crosses this limit is cut there, and one that starts beyond it is not seen.
  const size_t end = std::min(line.size(), kMaxLineScan);
  size_t p = 0;
  std::string* words[] = {key, value};
  // The second round goes on where the first stopped: a line of WIDTH, two tabs, 1024 and a remark
  // gives "WIDTH" and "1024", and the rest is ignored. A line with one word succeeds with an empty
  // value, which the caller has to judge.
  for (std::string* word : words) {
    word->clear();
    while (p < end && IsBlank(line[p])) ++p;
    const size_t start = p;
    while (p < end && !IsBlank(line[p])) ++p;
    word->assign(line, start, p - start);
  }
  return !key->empty();
}

// Calls take(key, value) for every line that holds a word. Blank lines are skipped: ending the
// reading at one would lose every later setting at the next save.
template <typename Take>
void ReadKeyValueLines(FILE* file, Take take) {
  char* raw = nullptr;
  size_t capacity = 0;
  ssize_t length;
  std::string key;
  std::string value;
  // getline allocates the buffer, grows it when a longer line comes and reuses it for the next, so
  // one free after the loop is enough. It returns -1 at the end of the file or on an error, which
  // ends the loop.
  while ((length = getline(&raw, &capacity, file)) > 0) {
    if (ScanLine(std::string(raw, static_cast<size_t>(length)), &key, &value)) take(key, value);
  }
  std::free(raw);
}

// A decimal integer as the C conversion reads one: an optional sign, then digits up to the first
// other character. False when no digit comes first. Out-of-range values saturate at [low, high].
bool ParseInteger(const std::string& word, long long low, long long high, long long* out) {
  const char* begin = word.c_str();
  char* end = nullptr;
  // On overflow strtoll itself stops at the limits of long long, so the cuts below still give the
  // right end of the range: with a high of INT32_MAX, 5000000000 becomes 2147483647.
  long long value = std::strtoll(begin, &end, 10);
  if (end == begin) return false;
  if (value < low) value = low;
  if (value > high) value = high;
  *out = value;
  return true;
}

// Like ParseInteger it ignores what follows the number, but it refuses instead of saturating:
// "inf", "nan" and an overflowing "1e99" all return false and leave the output untouched.
bool ParseFloat(const std::string& word, float* out) {
  const char* begin = word.c_str();
  char* end = nullptr;
  const float value = std::strtof(begin, &end);
  if (end == begin || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

// How the word after a key becomes the bytes of its field. StoreValue handles the name, float and
// music kinds on their own and sends the others through one shared integer conversion, so a new
// kind has to be placed on the right side of that split.
enum class EKind {
  kUnsigned,  // 32 bits; a negative number wraps as the C conversion would
  kSigned,    // 32 bits
  kByte,      // cut to 8 bits
  kNonZero,   // true for any number but 0
  kOne,       // true only for 1
  kMusic,     // a float when the word has a point, else n fifths of a decade
  kFloat,     // a decimal float
  kSaveID,    // the word itself, at most 19 characters
};

// Ties a key to a place inside SConfig. The kind must fit the type of the field at that offset, as
// no compiler check links them: kUnsigned on a bool would write four bytes and overrun the fields
// after it.
struct SKey {
  const char* name;
  EKind kind;
  size_t offset;
};

// offsetof needs SConfig to stay a plain struct, as does the memset in SetDefaultConfig; a
// std::string member would break both.
#define NERIM_KEY(name, kind, field) \
  { name, EKind::kind, offsetof(CPythonSystem::SConfig, field) }

// The keys of "ravok2.cfg" as they are read, in the order they are compared.
const SKey kReadKeys[] = {
    NERIM_KEY("WIDTH", kUnsigned, width),
    NERIM_KEY("HEIGHT", kUnsigned, height),
    NERIM_KEY("BPP", kUnsigned, bpp),
    NERIM_KEY("FREQUENCY", kUnsigned, frequency),
    NERIM_KEY("SOFTWARE_CURSOR", kNonZero, is_software_cursor),
    NERIM_KEY("OBJECT_CULLING", kNonZero, is_object_culling),
    NERIM_KEY("VISIBILITY", kSigned, iVisibility),
    NERIM_KEY("MUSIC_VOLUME", kMusic, music_volume),
    NERIM_KEY("VOICE_VOLUME", kByte, voice_volume),
    NERIM_KEY("GAMMA", kSigned, gamma),
    NERIM_KEY("IS_SAVE_ID", kSigned, isSaveID),
    NERIM_KEY("SAVE_ID", kSaveID, SaveID),
    NERIM_KEY("WINDOWED", kOne, bWindowed),
    NERIM_KEY("USE_DEFAULT_IME", kOne, bUseDefaultIME),
    NERIM_KEY("SOFTWARE_TILING", kByte, bSoftwareTiling),
    NERIM_KEY("SHADOW_QUALITY_LEVEL", kSigned, iShadowQualityLevel),
    NERIM_KEY("SHADOW_TARGET_LEVEL", kSigned, iShadowTargetLevel),
    NERIM_KEY("FOG_LEVEL", kSigned, iFogLevel),
    NERIM_KEY("DECOMPRESSED_TEXTURE", kOne, bDecompressDDS),
    NERIM_KEY("NO_SOUND_CARD", kOne, bNoSoundCard),
    NERIM_KEY("VIEW_CHAT", kOne, bViewChat),
    NERIM_KEY("ALWAYS_VIEW_NAME", kOne, bAlwaysShowName),
    NERIM_KEY("SHOW_DAMAGE", kOne, bShowDamage),
    NERIM_KEY("SHOW_SALESTEXT", kOne, bShowSalesText),
    NERIM_KEY("FOG_MODE_ON", kOne, bFogMode),
    NERIM_KEY("EXTENDED_FOV", kOne, bExtendedFOV),
    NERIM_KEY("HIDE_PETS", kOne, bHidePets),
    NERIM_KEY("HIDE_MOUNTS", kOne, bHideMounts),
    NERIM_KEY("HIDE_SHOPS", kOne, bHideShops),
    NERIM_KEY("HIDE_BUFF_NPC", kOne, bHideBuffNPC),
    NERIM_KEY("BUFF_EFFECT", kOne, bBuffEffect),
    NERIM_KEY("SKILL_EFFECT", kOne, bSkillEffect),
    NERIM_KEY("SHOW_MOBAIFLAG", kOne, bShowMobAIFlag),
    NERIM_KEY("SHOW_MOBLEVEL", kOne, bShowMobLevel),
    NERIM_KEY("SHOW_COUNTRY_FLAG", kOne, bShowCountryFlag),
    NERIM_KEY("SHOW_EMPIRE_FLAG", kOne, bShowEmpireFlag),
    NERIM_KEY("SHOP_RANGE_VIEW", kFloat, fShopRangeView),
    NERIM_KEY("SHADOW_TEXT", kOne, bShadowText),
    NERIM_KEY("DAY_MODE", kSigned, iDayMode),
};

#undef NERIM_KEY

// Copies up to the first blank, control character or DEL and leaves room for the ending zero.
// ScanLine splits at blanks, so cutting here keeps the name in memory equal to the one read back:
// "ab cd" is stored as "ab". The cast to unsigned lets bytes from 0x80 up through. The name must
// not be null.
void CopySaveID(char* field, const char* name) {
  size_t n = 0;
  while (n + 1 < CPythonSystem::SAVE_ID_SIZE && name[n] != '\0' &&
         static_cast<unsigned char>(name[n]) > ' ' && name[n] != '\x7f')
    ++n;
  std::memcpy(field, name, n);
  field[n] = '\0';
}

// Stores one value by its key's rule; false when the word is not a value of that kind.
bool StoreValue(const SKey& key, const std::string& word, CPythonSystem::SConfig* config) {
  char* field = reinterpret_cast<char*>(config) + key.offset;
  long long number = 0;
  switch (key.kind) {
    case EKind::kSaveID:
      CopySaveID(field, word.c_str());
      return true;
    case EKind::kFloat: {
      float value;
      if (!ParseFloat(word, &value)) return false;
      std::memcpy(field, &value, sizeof value);
      return true;
    }
    case EKind::kMusic: {
      float value;
      // The point decides the scale. "0.398" is taken as it stands, while "3" means 10 to the
      // power of 3/5 - 1, about 0.398, and "5" gives 1.0. Zero is set apart because the formula
      // would give 0.1 rather than silence. ConfigFileText writes three decimals, so a saved
      // volume takes the first branch.
      if (word.find('.') != std::string::npos) {
        if (!ParseFloat(word, &value)) return false;
      } else {
        if (!ParseInteger(word, INT32_MIN, INT32_MAX, &number)) return false;
        value = number == 0 ? 0.0f : std::pow(10.0f, static_cast<float>(number) / 5.0f - 1.0f);
        // A large step overflows the float: 200 asks for 10 to the power of 39, which becomes
        // infinity and is refused, leaving the old volume.
        if (!std::isfinite(value)) return false;
      }
      std::memcpy(field, &value, sizeof value);
      return true;
    }
    default:
      break;
  }
  // Unsigned fields take what a negative number wraps to, so that what is written reads back.
  const long long high = key.kind == EKind::kUnsigned ? UINT32_MAX : INT32_MAX;
  // The remaining kinds share this parse, and a failure returns before the field is touched.
  if (!ParseInteger(word, INT32_MIN, high, &number)) return false;
  switch (key.kind) {
    case EKind::kUnsigned: {
      // The conversion is modulo 2 to the 32nd, so "-1" and "4294967295" both store 4294967295.
      const DWORD value = static_cast<DWORD>(number);
      std::memcpy(field, &value, sizeof value);
      break;
    }
    case EKind::kSigned: {
      const int value = static_cast<int>(number);
      std::memcpy(field, &value, sizeof value);
      break;
    }
    // The low eight bits are kept, without saturating: 261 becomes 5 and -1 becomes 255.
    case EKind::kByte:
      *reinterpret_cast<BYTE*>(field) = static_cast<BYTE>(number & 0xFF);
      break;
    case EKind::kNonZero:
      *reinterpret_cast<bool*>(field) = number != 0;
      break;
    case EKind::kOne:
      *reinterpret_cast<bool*>(field) = number == 1;
      break;
    default:
      break;
  }
  return true;
}

// ---- writing ----------------------------------------------------------------------------------------

void AppendLine(std::string* out, const char* key, int tabs, const std::string& value) {
  // The tabs just line up the columns, since ScanLine skips any run of blanks. With an empty value
  // the line ends after them and reads back as a key without a word.
  out->append(key);
  out->append(static_cast<size_t>(tabs), '\t');
  out->append(value);
  out->push_back('\n');
}

// long long holds both the DWORD and the int fields without changing their value, and a BYTE field
// passed here is printed as a number, not as a character.
std::string Number(long long value) {
  return std::to_string(value);
}

std::string Flag(bool value) {
  return value ? "1" : "0";
}

std::string Decimals(const char* format, float value) {
  // Room enough for "%f" at its longest: the largest float has 39 digits before the point, and
  // with the sign, the point and six decimals that makes 47 characters.
  char text[64];
  std::snprintf(text, sizeof text, format, static_cast<double>(value));
  return text;
}

// Builds the whole file anew, so a key it does not write is gone after the next save. A new option
// needs its line here, its entry in kReadKeys under the same name and its default in
// SetDefaultConfig.
std::string ConfigFileText(const CPythonSystem::SConfig& c) {
  std::string out;
  AppendLine(&out, "WIDTH", 6, Number(c.width));
  AppendLine(&out, "HEIGHT", 6, Number(c.height));
  AppendLine(&out, "BPP", 6, Number(c.bpp));
  AppendLine(&out, "FREQUENCY", 5, Number(c.frequency));
  AppendLine(&out, "SOFTWARE_CURSOR", 3, Flag(c.is_software_cursor));
  AppendLine(&out, "OBJECT_CULLING", 4, Flag(c.is_object_culling));
  AppendLine(&out, "VISIBILITY", 5, Number(c.iVisibility));
  AppendLine(&out, "MUSIC_VOLUME", 4, Decimals("%.3f", c.music_volume));
  AppendLine(&out, "VOICE_VOLUME", 4, Number(c.voice_volume));
  AppendLine(&out, "GAMMA", 6, Number(c.gamma));
  AppendLine(&out, "IS_SAVE_ID", 5, Number(c.isSaveID));
  AppendLine(&out, "SAVE_ID", 5, c.SaveID);
  AppendLine(&out, "DECOMPRESSED_TEXTURE", 2, Flag(c.bDecompressDDS));
  // A line left out stands for the default, here false. Changing the default of such a key in
  // SetDefaultConfig changes what existing files without the line mean.
  if (c.bWindowed) AppendLine(&out, "WINDOWED", 4, "1");
  // Kept while it is set: a setting the user chose by hand is not dropped by the next save.
  if (c.bNoSoundCard) AppendLine(&out, "NO_SOUND_CARD", 3, "1");
  // These flags default to true, so just the departure from it is written; the same goes for the
  // two mob lines further down.
  if (!c.bViewChat) AppendLine(&out, "VIEW_CHAT", 4, "0");
  if (!c.bAlwaysShowName) AppendLine(&out, "ALWAYS_VIEW_NAME", 2, "0");
  if (!c.bShowDamage) AppendLine(&out, "SHOW_DAMAGE", 2, "0");
  if (!c.bShowSalesText) AppendLine(&out, "SHOW_SALESTEXT", 2, "0");
  AppendLine(&out, "FOG_LEVEL", 4, Number(c.iFogLevel));
  AppendLine(&out, "FOG_MODE_ON", 2, Flag(c.bFogMode));
  AppendLine(&out, "EXTENDED_FOV", 4, Flag(c.bExtendedFOV));
  AppendLine(&out, "HIDE_PETS", 4, Flag(c.bHidePets));
  AppendLine(&out, "HIDE_MOUNTS", 3, Flag(c.bHideMounts));
  AppendLine(&out, "HIDE_SHOPS", 4, Flag(c.bHideShops));
  AppendLine(&out, "HIDE_BUFF_NPC", 3, Flag(c.bHideBuffNPC));
  AppendLine(&out, "BUFF_EFFECT", 3, Flag(c.bBuffEffect));
  AppendLine(&out, "SKILL_EFFECT", 3, Flag(c.bSkillEffect));
  if (!c.bShowMobAIFlag) AppendLine(&out, "SHOW_MOBAIFLAG", 2, "0");
  if (!c.bShowMobLevel) AppendLine(&out, "SHOW_MOBLEVEL", 2, "0");
  AppendLine(&out, "SHOW_COUNTRY_FLAG", 2, Flag(c.bShowCountryFlag));
  AppendLine(&out, "SHOW_EMPIRE_FLAG", 2, Flag(c.bShowEmpireFlag));
  AppendLine(&out, "SHOP_RANGE_VIEW", 2, Decimals("%f", c.fShopRangeView));
  AppendLine(&out, "USE_DEFAULT_IME", 2, Flag(c.bUseDefaultIME));
  AppendLine(&out, "SOFTWARE_TILING", 2, Number(c.bSoftwareTiling));
  AppendLine(&out, "SHADOW_QUALITY_LEVEL", 2, Number(c.iShadowQualityLevel));
  AppendLine(&out, "SHADOW_TARGET_LEVEL", 3, Number(c.iShadowTargetLevel));
  AppendLine(&out, "SHADOW_TEXT", 4, Flag(c.bShadowText));
  AppendLine(&out, "DAY_MODE", 4, Number(c.iDayMode));
  out.push_back('\n');
  return out;
}

// Turns the stored gamma step into the factor for the device. Step 2 and any step outside 0 to 4
// give the neutral 1.0, so a strange number in the file does no more than that.
float GammaFactor(int step) {
  switch (step) {
    case 0:
      return 0.4f;
    case 1:
      return 0.7f;
    case 3:
      return 1.2f;
    case 4:
      return 1.4f;
    default:
      return 1.0f;
  }
}

// Dots, slashes, backslashes and colons are left out, so a name made of these bytes stays a single
// file name inside the config directory. Bytes from 0x80 up pass whatever their encoding.
bool IsNameByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

// The real path of a character's option file (the directories matched ignoring letter case).
std::string CharConfigPath(const char* characterName, bool allowPartial) {
  return zibar::ResolvePath((std::string(kCharConfigDir) + characterName).c_str(), allowPartial);
}

}  // namespace

// ---- life cycle -------------------------------------------------------------------------------------

CPythonSystem::CPythonSystem() : m_ResolutionCount(0), m_isInterfaceConfig(false) {
  std::memset(m_ResolutionList, 0, sizeof m_ResolutionList);
  SetDefaultConfig();
  // The applied block starts as defaults too: the first apply changes only what the file changed.
  m_OldConfig = m_Config;
  // Of these three, bShowEmpireFlag is the one that departs from the defaults just copied. They
  // last when there is no settings file; otherwise LoadConfig replaces the whole block.
  m_OldConfig.bShowCountryFlag = false;
  m_OldConfig.bShowEmpireFlag = false;
  m_OldConfig.fShopRangeView = 5000.0f;
  // Must follow the defaults, as keys missing from the file keep what they hold. The result is not
  // needed: without a file the defaults simply stand.
  LoadConfig();
  // LoadConfig hands the levels on when it could open the file; this call covers the case without
  // one.
  __HandShadowLevels();
  if (SoundEngine::ms_singleton) {
    // The engine may not exist yet, in which case ApplyConfig sends the volumes later. The effect
    // volume is kept in fifths: 5 is sent as 1.0 and 3 as 0.6.
    SoundEngine::ms_singleton->SetMusicVolume(m_Config.music_volume);
    SoundEngine::ms_singleton->SetSoundVolume(static_cast<float>(m_Config.voice_volume) / 5.0f);
  }
  LoadInterfaceStatus();
}

CPythonSystem::~CPythonSystem() = default;

void CPythonSystem::SetInterfaceHandler(PyObject* handler) {
  // Python's None counts as no handler, so SaveInterfaceStatus can tell with one test whether
  // there is anything to call.
  m_poInterfaceHandler.Reset(handler == Py_None ? nullptr : handler);
}

void CPythonSystem::Clear() {
  // From here on SaveInterfaceStatus returns at once, so a last save of the windows has to come
  // before this.
  m_poInterfaceHandler.Reset();
}

void CPythonSystem::SetDefaultConfig() {
  // Gives fields not listed below a defined zero as well.
  std::memset(&m_Config, 0, sizeof m_Config);
  m_Config.width = 1024;
  m_Config.height = 768;
  m_Config.bpp = 32;
  m_Config.frequency = 0;
  m_Config.is_software_cursor = false;
  m_Config.is_object_culling = true;
  m_Config.iVisibility = 3;
  m_Config.iShadowQualityLevel = 0;
  m_Config.iShadowTargetLevel = 0;
  m_Config.iFogLevel = 0;
  m_Config.music_volume = 1.0f;
  m_Config.voice_volume = 5;
  m_Config.gamma = 3;
  m_Config.isSaveID = 0;
  m_Config.SaveID[0] = '\0';
  m_Config.bWindowed = false;
  m_Config.bDecompressDDS = false;
  m_Config.bNoSoundCard = false;
  m_Config.bUseDefaultIME = false;
  m_Config.bSoftwareTiling = 0;
  m_Config.bViewChat = true;
  m_Config.bAlwaysShowName = true;
  m_Config.bShowDamage = true;
  m_Config.bShowSalesText = true;
  m_Config.bFogMode = false;
  m_Config.bShadowText = true;
  m_Config.bExtendedFOV = false;
  m_Config.bHidePets = false;
  m_Config.bHideMounts = false;
  m_Config.bHideShops = false;
  m_Config.bHideBuffNPC = false;
  m_Config.bBuffEffect = true;
  m_Config.bSkillEffect = true;
  m_Config.bShowMobAIFlag = true;
  m_Config.bShowMobLevel = true;
  m_Config.bShowCountryFlag = false;
  m_Config.bShowEmpireFlag = true;
  m_Config.bShowOtherCharAttacked = true;
  m_Config.bShowOtherCharShining = true;
  m_Config.fShopRangeView = 5000.0f;
  m_Config.iDayMode = 0;
}

// ---- the settings file ------------------------------------------------------------------------------

bool CPythonSystem::LoadConfig() {
  FILE* file = std::fopen(kConfigFileName, "r");
  if (!file) return false;

  ReadKeyValueLines(file, [this](const std::string& key, const std::string& value) {
    // The first table entry with the name takes the line, ignoring letter case. An unknown key
    // falls through silently, and when a key is repeated in the file the later line wins.
    for (const SKey& k : kReadKeys) {
      if (strcasecmp(key.c_str(), k.name) != 0) continue;
      // A SAVE_ID line without a word is the empty name, as it is written.
      if (value.empty() && k.kind != EKind::kSaveID) {
        TraceError("%s: %s has no value; it stays as it was", kConfigFileName, k.name);
      } else if (!StoreValue(k, value, &m_Config)) {
        TraceError("%s: %s \"%s\" is not a number; it stays as it was", kConfigFileName, k.name,
                   value.c_str());
      } else if (k.offset == offsetof(CPythonSystem::SConfig, bBuffEffect)) {
        // The field is already stored; going through the setter makes the effect manager, if there
        // is one, follow it too.
        SetBLEffectOption(0, m_Config.bBuffEffect);
      } else if (k.offset == offsetof(CPythonSystem::SConfig, bSkillEffect)) {
        SetBLEffectOption(1, m_Config.bSkillEffect);
      }
      break;
    }
  });
  std::fclose(file);

  // Done after the whole file is read, because WINDOWED may come after WIDTH and HEIGHT, as it
  // does in the files written here.
  if (m_Config.bWindowed) {
    // A screen whose size is not known yet (0) limits nothing.
    const int screenWidth = GetSystemMetrics(SM_CXFULLSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYFULLSCREEN);
    if (screenWidth > 0 && m_Config.width >= static_cast<DWORD>(screenWidth))
      m_Config.width = static_cast<DWORD>(screenWidth);
    // The test against 7 keeps the difference above zero before it becomes unsigned. With a usable
    // height of 1017, a setting of 1080 becomes 1010.
    if (screenHeight > 7 && m_Config.height >= static_cast<DWORD>(screenHeight))
      m_Config.height = static_cast<DWORD>(screenHeight - 7);
  }

  // What was read counts as applied, so ApplyConfig sees a difference just in what changes after
  // this.
  m_OldConfig = m_Config;
  __HandShadowLevels();
  return true;
}

// Passes both levels together, and does nothing while no background exists. Each place that
// changes the levels calls it, so the background's copy does not fall behind m_Config.
void CPythonSystem::__HandShadowLevels() {
  if (CPythonBackground* background = CSingleton<CPythonBackground>::ms_singleton)
    background->SetSystemShadowLevels(m_Config.iShadowQualityLevel, m_Config.iShadowTargetLevel);
}

bool CPythonSystem::SaveConfig() {
  // Writes the wanted values, including those ApplyConfig has not yet put into effect.
  return SettingsFile_Replace(kConfigFileName, ConfigFileText(m_Config));
}

void CPythonSystem::SetConfig(const SConfig& config) {
  // Gamma, cursor mode and volumes wait for ApplyConfig; the shadow levels are handed on at once,
  // though without the refresh that their own setters ask for.
  m_Config = config;
  __HandShadowLevels();
}

void CPythonSystem::ApplyConfig() {
  // Remembered because the whole applied block is overwritten below.
  const int appliedGamma = m_OldConfig.gamma;
  bool gammaPending = false;
  if (m_OldConfig.gamma != m_Config.gamma) {
    // Without a device the gamma stays pending for the next apply.
    if (CPythonGraphic::ms_singleton && CGraphicBase::ms_lpd3dDevice)
      CPythonGraphic::Instance().SetGamma(GammaFactor(m_Config.gamma));
    else
      gammaPending = true;
  }

  // The cursor mode belongs to the application; without one the change stays pending too.
  const bool appliedSoftwareCursor = m_OldConfig.is_software_cursor;
  bool cursorPending = false;
  if (m_OldConfig.is_software_cursor != m_Config.is_software_cursor) {
    if (CPythonApplication::ms_pInstance)
      CPythonApplication::ms_pInstance->SetCursorMode(m_Config.is_software_cursor
                                                          ? CPythonApplication::CURSOR_MODE_SOFTWARE
                                                          : CPythonApplication::CURSOR_MODE_HARDWARE);
    else
      cursorPending = true;
  }

  m_OldConfig = m_Config;
  // Puts back what could not be applied, so the next call still finds a difference. With 3
  // applied, 4 wanted and no device, the applied gamma goes to 4 in the copy and back to 3 here.
  if (gammaPending) m_OldConfig.gamma = appliedGamma;
  if (cursorPending) m_OldConfig.is_software_cursor = appliedSoftwareCursor;
  if (SoundEngine::ms_singleton) {
    // Sent at each apply without a comparison, which also reaches an engine created after the
    // constructor ran.
    SoundEngine::ms_singleton->SetMusicVolume(m_Config.music_volume);
    SoundEngine::ms_singleton->SetSoundVolume(static_cast<float>(m_Config.voice_volume) / 5.0f);
  }
}

// ---- per-character options --------------------------------------------------------------------------

bool CPythonSystem::IsValidCharConfigName(const char* characterName) {
  if (!characterName) return false;
  // The length is in bytes, so a character of several bytes uses up more than one of the limit.
  const size_t length = std::strlen(characterName);
  if (length == 0 || length > CHARACTER_NAME_MAX_LEN) return false;
  for (size_t i = 0; i < length; ++i)
    if (!IsNameByte(static_cast<unsigned char>(characterName[i]))) return false;
  return true;
}

void CPythonSystem::CreateCharConfigPath() {
  // The parent comes first, as CreateDirectoryA makes one level at a time. It fails when the
  // directory exists, which is the usual case, so the result is ignored.
  CreateDirectoryA(".\\UserData\\", nullptr);
  CreateDirectoryA(kCharConfigDir, nullptr);
}

void CPythonSystem::LoadCharConfig(const char* characterName) {
  if (!characterName) return;
  CreateCharConfigPath();
  // Reset before the name is checked and the file opened, so that a character without a file does
  // not inherit the flags of the one loaded before.
  m_Config.bShowOtherCharAttacked = true;
  m_Config.bShowOtherCharShining = true;
  if (!IsValidCharConfigName(characterName)) {
    TraceError("CPythonSystem::LoadCharConfig: the name \"%s\" names no option file", characterName);
    return;
  }
  FILE* file = std::fopen(CharConfigPath(characterName, false).c_str(), "r");
  if (!file) return;
  ReadKeyValueLines(file, [this](const std::string& key, const std::string& value) {
    long long number = 0;
    // Unlike in the main settings file, a missing or unreadable value does not keep the old state:
    // anything but 1 turns the flag off.
    const bool one = ParseInteger(value, INT32_MIN, INT32_MAX, &number) && number == 1;
    if (strcasecmp(key.c_str(), "SHOW_OTHER_CHAR_ATTACKED") == 0)
      m_Config.bShowOtherCharAttacked = one;
    else if (strcasecmp(key.c_str(), "SHOW_OTHER_CHAR_SHINING") == 0)
      m_Config.bShowOtherCharShining = one;
  });
  std::fclose(file);
}

void CPythonSystem::SaveCharConfig(const char* characterName) {
  if (!characterName) return;
  CreateCharConfigPath();
  if (!IsValidCharConfigName(characterName)) {
    TraceError("CPythonSystem::SaveCharConfig: the name \"%s\" names no option file", characterName);
    return;
  }
  std::string text;
  AppendLine(&text, "SHOW_OTHER_CHAR_ATTACKED", 1, Flag(m_Config.bShowOtherCharAttacked));
  AppendLine(&text, "SHOW_OTHER_CHAR_SHINING", 1, Flag(m_Config.bShowOtherCharShining));
  text.push_back('\n');
  // The path is resolved with allowPartial set, unlike when loading, as a first save names a file
  // that does not exist yet.
  SettingsFile_Replace(CharConfigPath(characterName, true).c_str(), text);
}

// ---- display modes ----------------------------------------------------------------------------------

void CPythonSystem::GetDisplaySettings() {
  // Emptied first, so that without Direct3D the lookups find no mode instead of stale ones.
  std::memset(m_ResolutionList, 0, sizeof m_ResolutionList);
  m_ResolutionCount = 0;

  IDirect3D9Ex* d3d = CGraphicBase::ms_lpd3d;
  if (!d3d) return;
  D3DADAPTER_IDENTIFIER9 identifier;
  d3d->GetAdapterIdentifier(0, 0, &identifier);
  D3DDISPLAYMODE current;
  if (FAILED(d3d->GetAdapterDisplayMode(0, &current))) return;

  // Modes are asked for in the format the desktop uses now, so a change of its colour depth calls
  // for a new run.
  const UINT count = d3d->GetAdapterModeCount(0, current.Format);
  for (UINT i = 0; i < count; ++i) {
    D3DDISPLAYMODE mode;
    if (FAILED(d3d->EnumAdapterModes(0, current.Format, i, &mode))) continue;
    if (mode.Width < 800 || mode.Height < 600) continue;
    DWORD bpp;
    if (mode.Format == D3DFMT_R5G6B5)
      bpp = 16;
    else if (mode.Format == D3DFMT_X8R8G8B8)
      bpp = 32;
    else
      continue;

    // The adapter lists one mode per refresh rate, so a size can come up several times. They are
    // folded into one record: 1920 x 1080 at 60 and at 144 becomes a single entry with two
    // frequencies.
    SResolution* found = nullptr;
    for (int r = 0; r < m_ResolutionCount; ++r) {
      SResolution& record = m_ResolutionList[r];
      if (record.bpp == bpp && record.width == mode.Width && record.height == mode.Height) {
        found = &record;
        break;
      }
    }
    if (found) {
      bool known = false;
      for (int f = 0; f < found->frequency_count; ++f)
        known = known || found->frequency[f] == mode.RefreshRate;
      // A rate already listed is not added twice, and once the record is full further rates are
      // dropped.
      if (!known && found->frequency_count < FREQUENCY_MAX_NUM)
        found->frequency[found->frequency_count++] = mode.RefreshRate;
    } else if (m_ResolutionCount < RESOLUTION_MAX_NUM) {
      // Takes the next free slot; the test above keeps it inside the array, and sizes beyond the
      // limit are left out.
      SResolution& record = m_ResolutionList[m_ResolutionCount++];
      record.width = mode.Width;
      record.height = mode.Height;
      record.bpp = bpp;
      record.frequency[0] = mode.RefreshRate;
      record.frequency_count = 1;
    }
  }
}

bool CPythonSystem::GetResolution(int index, DWORD* width, DWORD* height, DWORD* bpp) const {
  // On false the outputs are not written, so the caller must check the result before using them.
  if (index < 0 || index >= m_ResolutionCount) return false;
  *width = m_ResolutionList[index].width;
  *height = m_ResolutionList[index].height;
  *bpp = m_ResolutionList[index].bpp;
  return true;
}

int CPythonSystem::GetFrequencyCount(int index) const {
  // Zero for an unknown index lets a loop over the frequencies simply not run.
  if (index < 0 || index >= m_ResolutionCount) return 0;
  return m_ResolutionList[index].frequency_count;
}

bool CPythonSystem::GetFrequency(int index, int freqIndex, DWORD* frequency) const {
  if (index < 0 || index >= m_ResolutionCount) return false;
  if (freqIndex < 0 || freqIndex >= m_ResolutionList[index].frequency_count) return false;
  *frequency = m_ResolutionList[index].frequency[freqIndex];
  return true;
}

int CPythonSystem::GetResolutionIndex(DWORD width, DWORD height, DWORD bpp) const {
  for (int i = 0; i < m_ResolutionCount; ++i) {
    const SResolution& record = m_ResolutionList[i];
    if (record.width == width && record.height == height && record.bpp == bpp) return i;
  }
  // No match also gives 0, the same as the first entry, and the list may be empty; a caller that
  // must know compares through GetResolution.
  return 0;
}

int CPythonSystem::GetFrequencyIndex(int resolutionIndex, DWORD frequency) const {
  if (resolutionIndex < 0 || resolutionIndex >= m_ResolutionCount) return 0;
  const SResolution& record = m_ResolutionList[resolutionIndex];
  for (int i = 0; i < record.frequency_count; ++i)
    if (record.frequency[i] == frequency) return i;
  return 0;
}

// ---- interface status -------------------------------------------------------------------------------

void CPythonSystem::LoadInterfaceStatus() {
  // Cleared before the file is tried, so a missing file leaves zeros and not an earlier state.
  for (TWindowStatus& status : m_WindowStatus) status.fill(0);
  FILE* file = std::fopen(kInterfaceFileName, "rb");
  if (!file) {
    m_isInterfaceConfig = false;
    return;
  }
  unsigned char bytes[kInterfaceStatusSize] = {};
  const size_t read = std::fread(bytes, 1, sizeof bytes, file);
  std::fclose(file);
  // A short file fills what it holds; the rest stays zero.
  for (size_t i = 0; i + 4 <= read; i += 4) {
    // Puts the value together low byte first, whatever the machine's byte order. The top byte is
    // widened to unsigned before its shift, since a set high bit would not fit an int.
    const uint32_t value =
        bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | static_cast<uint32_t>(bytes[i + 3]) << 24;
    // Byte 48, for example, belongs to window 48 / 20 = 2 and to its value 8 / 4 = 2.
    m_WindowStatus[i / 20][i % 20 / 4] = static_cast<int32_t>(value);
  }
  // Tells that a file was there, even if it was short or empty.
  m_isInterfaceConfig = true;
}

void CPythonSystem::SaveWindowStatus(int index, int a, int b, int c, int d, int e) {
  if (index < 0 || index >= WINDOW_MAX_NUM) return;
  // Kept in memory; SaveInterfaceStatus puts it on disk.
  m_WindowStatus[index] = {a, b, c, d, e};
}

const CPythonSystem::TWindowStatus& CPythonSystem::GetWindowStatusReference(int index) const {
  // Static, so the reference returned for a bad index stays valid, and it reads as a window whose
  // values are all zero.
  static const TWindowStatus kNone{};
  if (index < 0 || index >= WINDOW_MAX_NUM) return kNone;
  return m_WindowStatus[index];
}

void CPythonSystem::SaveInterfaceStatus() {
  if (!m_poInterfaceHandler) return;
  // Called before the table is turned into bytes, so whatever the handler stores through
  // SaveWindowStatus is part of this save.
  PyCallClassMemberFunc(m_poInterfaceHandler, "OnSaveInterfaceStatus");

  std::string bytes;
  bytes.reserve(kInterfaceStatusSize);
  for (const TWindowStatus& status : m_WindowStatus) {
    for (int32_t value : status) {
      const uint32_t u = static_cast<uint32_t>(value);
      // Low byte first, the mirror of LoadInterfaceStatus: 0x01020304 is written as 04 03 02 01.
      for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((u >> shift) & 0xFF));
    }
  }
  if (!SettingsFile_Replace(kInterfaceFileName, bytes)) TraceError("Cannot open interface.cfg");
}

// ---- options ----------------------------------------------------------------------------------------

void CPythonSystem::SetSoundVolume(float volume) {
  // Truncated toward zero; out-of-range products wrap through a wide integer, never undefined.
  const float fifths = volume * 5.0f;
  long long whole = 0;
  // The bounds lie just inside the range of long long, so the cast is defined; infinity, NaN and
  // anything beyond leave 0. A volume of 0.5 gives 2.5 and is stored as 2, which ApplyConfig later
  // sends as 0.4.
  if (std::isfinite(fifths) && fifths > -9.0e18f && fifths < 9.0e18f) whole = static_cast<long long>(fifths);
  m_Config.voice_volume = static_cast<BYTE>(whole & 0xFF);
}

void CPythonSystem::SetShadowQualityLevel(int level) {
  m_Config.iShadowQualityLevel = level < 0 ? 0 : level > 2 ? 2 : level;
  // The new level is handed over before the refresh, which would otherwise run while the
  // background still holds the old one.
  __HandShadowLevels();
  if (CPythonBackground* background = CSingleton<CPythonBackground>::ms_singleton)
    background->RefreshShadowQualityLevel();
}

void CPythonSystem::SetShadowTargetLevel(int level) {
  // Cut to 0 to 3, one step more than the quality level has.
  m_Config.iShadowTargetLevel = level < 0 ? 0 : level > 3 ? 3 : level;
  __HandShadowLevels();
  if (CPythonBackground* background = CSingleton<CPythonBackground>::ms_singleton)
    background->RefreshShadowTargetLevel();
}

void CPythonSystem::SetFogLevel(int level) {
  m_Config.iFogLevel = level < 2 ? level : 2;
}

void CPythonSystem::SetShowOtherCharShining(bool flag) {
  if (m_Config.bShowOtherCharShining == flag) return;
  m_Config.bShowOtherCharShining = flag;
}

bool CPythonSystem::GetBLEffectOption(int index) const {
  // The indexes are those of SetBLEffectOption: 0 for the buff flag, 1 for the skill flag, and
  // false for anything else.
  if (index == 0) return m_Config.bBuffEffect;
  if (index == 1) return m_Config.bSkillEffect;
  return false;
}

void CPythonSystem::SetBLEffectOption(int index, bool flag) {
  if (index == 0)
    m_Config.bBuffEffect = flag;
  else if (index == 1)
    m_Config.bSkillEffect = flag;
  else
    return;
  // Other indexes have returned by now, so the cast cannot fold 256 into 0. Without an effect
  // manager the option is just stored.
  if (CEffectManager::ms_singleton)
    CEffectManager::Instance().HideOnSomeEffects(static_cast<unsigned char>(index), flag);
}

void CPythonSystem::SetSaveID(int flag, const char* name) {
  // Any other flag leaves both the stored flag and the stored name as they are.
  if (flag != 1) return;
  m_Config.isSaveID = 1;
  // A null name is stored as the empty one, since CopySaveID reads its argument unchecked.
  CopySaveID(m_Config.SaveID, name ? name : "");
}
