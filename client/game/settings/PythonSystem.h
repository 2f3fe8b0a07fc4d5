#pragma once

// The player's client settings: the settings block kept in "ravok2.cfg" (one key and its value a
// line), the interface status the scripts store in "interface.cfg" (200 raw bytes), the two options
// of the played character in ".\UserData\config\<name>", and the display modes the adapter offers.
// Game thread only.

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

#include "ScriptObjectRef.h"
#include "Singleton.h"

struct _object;
typedef _object PyObject;

class CPythonSystem : public CSingleton<CPythonSystem> {
 public:
  // The main windows whose status the scripts keep (their WINDOW_ constants).
  enum {
    WINDOW_STATUS,
    WINDOW_INVENTORY,
    WINDOW_ABILITY,
    WINDOW_SOCIETY,
    WINDOW_JOURNAL,
    WINDOW_COMMAND,
    WINDOW_QUICK,
    WINDOW_GAUGE,
    WINDOW_MINIMAP,
    WINDOW_CHAT,
    WINDOW_MAX_NUM,
  };

  enum {
    FREQUENCY_MAX_NUM = 20,
    RESOLUTION_MAX_NUM = 100,
    SAVE_ID_SIZE = 20,  // the remembered login name: at most 19 characters
    CHARACTER_NAME_MAX_LEN = 24,
  };

  struct SResolution {
    DWORD width;
    DWORD height;
    DWORD bpp;
    DWORD frequency[FREQUENCY_MAX_NUM];
    BYTE frequency_count;
  };

  // In file order of the keys.
  struct SConfig {
    DWORD width;                  // WIDTH
    DWORD height;                 // HEIGHT
    DWORD bpp;                    // BPP
    DWORD frequency;              // FREQUENCY
    bool is_software_cursor;      // SOFTWARE_CURSOR
    bool is_object_culling;       // OBJECT_CULLING
    int iVisibility;              // VISIBILITY
    int iShadowQualityLevel;      // SHADOW_QUALITY_LEVEL, 0..2
    int iShadowTargetLevel;       // SHADOW_TARGET_LEVEL, 0..3
    int iFogLevel;                // FOG_LEVEL, at most 2
    float music_volume;           // MUSIC_VOLUME, 0.0..1.0
    BYTE voice_volume;            // VOICE_VOLUME, effect sounds in fifths
    int gamma;                    // GAMMA, 0..4
    int isSaveID;                 // IS_SAVE_ID
    char SaveID[SAVE_ID_SIZE];    // SAVE_ID
    bool bWindowed;               // WINDOWED
    bool bDecompressDDS;          // DECOMPRESSED_TEXTURE
    bool bNoSoundCard;            // NO_SOUND_CARD
    bool bUseDefaultIME;          // USE_DEFAULT_IME
    BYTE bSoftwareTiling;         // SOFTWARE_TILING: 0 automatic, 1 software, 2 not software
    bool bViewChat;               // VIEW_CHAT
    bool bAlwaysShowName;         // ALWAYS_VIEW_NAME
    bool bShowDamage;             // SHOW_DAMAGE
    bool bShowSalesText;          // SHOW_SALESTEXT
    bool bFogMode;                // FOG_MODE_ON
    bool bShadowText;             // SHADOW_TEXT (the outline option)
    bool bExtendedFOV;            // EXTENDED_FOV
    bool bHidePets;               // HIDE_PETS
    bool bHideMounts;             // HIDE_MOUNTS
    bool bHideShops;              // HIDE_SHOPS
    bool bHideBuffNPC;            // HIDE_BUFF_NPC
    bool bBuffEffect;             // BUFF_EFFECT: effect option 0
    bool bSkillEffect;            // SKILL_EFFECT: effect option 1
    bool bShowMobAIFlag;          // SHOW_MOBAIFLAG
    bool bShowMobLevel;           // SHOW_MOBLEVEL
    bool bShowCountryFlag;        // SHOW_COUNTRY_FLAG
    bool bShowEmpireFlag;         // SHOW_EMPIRE_FLAG
    bool bShowOtherCharAttacked;  // per character
    bool bShowOtherCharShining;   // per character
    float fShopRangeView;         // SHOP_RANGE_VIEW
    int iDayMode;                 // DAY_MODE
  };

  using TWindowStatus = std::array<int32_t, 5>;

  // Sets the defaults, reads "ravok2.cfg" and "interface.cfg" from the working directory.
  CPythonSystem();
  ~CPythonSystem() override;

  // Forgets the interface handler.
  void Clear();

  // True when the file could be opened. Lines without a word are skipped; a value that is not a
  // number leaves its setting as it was (logged); unknown keys are ignored.
  bool LoadConfig();
  // Rewrites "ravok2.cfg" whole, through a temporary file and a rename, so that a failed write keeps
  // the old one.
  bool SaveConfig();
  SConfig& GetConfig() { return m_Config; }
  const SConfig& GetConfig() const { return m_Config; }
  // Replaces the settings block; nothing is applied.
  void SetConfig(const SConfig& config);
  // Applies what changed since the last apply: the gamma, once there is a device to take it, and
  // the cursor mode, once there is an application to switch it.
  void ApplyConfig();

  // The two options of the main character, in a file named after the name the server gave it. A
  // name that could not be a character's (empty, longer than 24, or with a character other than
  // letters, digits and code-page letters) names no file: loading then leaves both options true and
  // saving writes nothing. A null name (no main character) does nothing at all.
  void LoadCharConfig(const char* characterName);
  void SaveCharConfig(const char* characterName);
  // Creates ".\UserData\" and ".\UserData\config\" when they are missing.
  static void CreateCharConfigPath();
  // Whether a character name may name an option file.
  static bool IsValidCharConfigName(const char* characterName);

  // Display modes of adapter 0, rebuilt when the device is created.
  void GetDisplaySettings();
  int GetResolutionCount() const { return m_ResolutionCount; }
  bool GetResolution(int index, DWORD* width, DWORD* height, DWORD* bpp) const;
  int GetFrequencyCount(int index) const;
  bool GetFrequency(int index, int freqIndex, DWORD* frequency) const;
  int GetResolutionIndex(DWORD width, DWORD height, DWORD bpp) const;
  int GetFrequencyIndex(int resolutionIndex, DWORD frequency) const;

  // The interface status: the handler's "OnSaveInterfaceStatus" stores the windows' values through
  // SaveWindowStatus, then the block goes to "interface.cfg". Indexes outside the ten windows are
  // ignored (and read as zeros).
  // None or null is none. Held counted while it is the handler: a script may hand over a
  // temporary, and the shutdown asks it last of all. Released when replaced or destroyed, by
  // Clear and with the settings.
  void SetInterfaceHandler(PyObject* handler);
  void DestroyInterfaceHandler() { m_poInterfaceHandler.Reset(); }
  PyObject* GetInterfaceHandler() const { return m_poInterfaceHandler.Get(); }
  bool isInterfaceConfig() const { return m_isInterfaceConfig; }
  void SaveWindowStatus(int index, int a, int b, int c, int d, int e);
  const TWindowStatus& GetWindowStatusReference(int index) const;
  void SaveInterfaceStatus();

  DWORD GetWidth() const { return m_Config.width; }
  DWORD GetHeight() const { return m_Config.height; }
  DWORD GetBPP() const { return m_Config.bpp; }
  DWORD GetFrequency() const { return m_Config.frequency; }
  bool IsSoftwareCursor() const { return m_Config.is_software_cursor; }
  bool IsWindowed() const { return m_Config.bWindowed; }
  bool IsNoSoundCard() const { return m_Config.bNoSoundCard; }
  bool IsUseDefaultIME() const { return m_Config.bUseDefaultIME; }

  bool IsSoftwareTiling() const { return m_Config.bSoftwareTiling == 1; }
  bool IsAutoTiling() const { return m_Config.bSoftwareTiling == 0; }
  void SetSoftwareTiling(bool enable) { m_Config.bSoftwareTiling = enable ? 1 : 2; }

  float GetMusicVolume() const { return m_Config.music_volume; }
  void SetMusicVolume(float volume) { m_Config.music_volume = volume; }
  int GetSoundVolume() const { return m_Config.voice_volume; }
  // Stored in fifths, truncated toward zero, in 8 bits.
  void SetSoundVolume(float volume);

  // Each setter clamps (quality 0..2, target 0..3), hands the levels to the world and has it apply them.
  int GetShadowQualityLevel() const { return m_Config.iShadowQualityLevel; }
  void SetShadowQualityLevel(int level);
  int GetShadowTargetLevel() const { return m_Config.iShadowTargetLevel; }
  void SetShadowTargetLevel(int level);
  int GetFogLevel() const { return m_Config.iFogLevel; }
  void SetFogLevel(int level);

  bool IsFogMode() const { return m_Config.bFogMode; }
  void SetFogMode(int flag) { m_Config.bFogMode = flag == 1; }
  bool IsViewChat() const { return m_Config.bViewChat; }
  void SetViewChatFlag(int flag) { m_Config.bViewChat = flag == 1; }
  bool IsAlwaysShowName() const { return m_Config.bAlwaysShowName; }
  void SetAlwaysShowNameFlag(int flag) { m_Config.bAlwaysShowName = flag == 1; }
  bool IsShowDamage() const { return m_Config.bShowDamage; }
  void SetShowDamageFlag(int flag) { m_Config.bShowDamage = flag == 1; }
  bool IsShowSalesText() const { return m_Config.bShowSalesText; }
  void SetShowSalesTextFlag(int flag) { m_Config.bShowSalesText = flag == 1; }
  bool IsExtendedFOV() const { return m_Config.bExtendedFOV; }
  void SetExtendedFOV(int flag) { m_Config.bExtendedFOV = flag == 1; }
  bool IsHidePets() const { return m_Config.bHidePets; }
  void SetHidePets(int flag) { m_Config.bHidePets = flag == 1; }
  bool IsHideMounts() const { return m_Config.bHideMounts; }
  void SetHideMounts(int flag) { m_Config.bHideMounts = flag == 1; }
  bool IsHideShops() const { return m_Config.bHideShops; }
  bool IsHideBuffNPC() const { return m_Config.bHideBuffNPC; }
  bool IsShowMobAIFlag() const { return m_Config.bShowMobAIFlag; }
  void SetShowMobAIFlagFlag(int flag) { m_Config.bShowMobAIFlag = flag == 1; }
  bool IsShowMobLevel() const { return m_Config.bShowMobLevel; }
  void SetShowMobLevelFlag(int flag) { m_Config.bShowMobLevel = flag == 1; }
  bool IsShowCountryFlag() const { return m_Config.bShowCountryFlag; }
  void SetShowCountryFlag(bool flag) { m_Config.bShowCountryFlag = flag; }
  bool IsShowEmpireFlag() const { return m_Config.bShowEmpireFlag; }
  void SetShowEmpireFlag(bool flag) { m_Config.bShowEmpireFlag = flag; }
  bool IsShowOtherCharAttacked() const { return m_Config.bShowOtherCharAttacked; }
  void SetShowOtherCharAttacked(bool flag) { m_Config.bShowOtherCharAttacked = flag; }
  bool IsShowOtherCharShining() const { return m_Config.bShowOtherCharShining; }
  void SetShowOtherCharShining(bool flag);

  // Index 0 is BUFF_EFFECT, 1 SKILL_EFFECT; any other reads false and is not set.
  bool GetBLEffectOption(int index) const;
  void SetBLEffectOption(int index, bool flag);

  int GetDayMode() const { return m_Config.iDayMode; }
  void SetDayMode(int mode) { m_Config.iDayMode = mode; }

  int IsSaveID() const { return m_Config.isSaveID; }
  const char* GetSaveID() const { return m_Config.SaveID; }
  // Only a flag of 1 acts: the name is kept up to 19 characters, and up to its first blank or
  // control character (the file holds one word per value).
  void SetSaveID(int flag, const char* name);

 private:
  void SetDefaultConfig();
  // The world keeps a copy of the two shadow levels, handed over whenever they load or change.
  void __HandShadowLevels();
  void LoadInterfaceStatus();

  SResolution m_ResolutionList[RESOLUTION_MAX_NUM];
  int m_ResolutionCount;

  SConfig m_Config;
  SConfig m_OldConfig;  // what was applied last

  CScriptObjectRef m_poInterfaceHandler;
  bool m_isInterfaceConfig;
  std::array<TWindowStatus, WINDOW_MAX_NUM> m_WindowStatus;
};
