#pragma once

// Reader of the engine's group/key script format: keys with whitespace-separated values, nested named
// groups and named lists. A file is parsed into a tree of nodes; a cursor selects the node the typed
// getters read. Keys are CRC-32 values of lower-case text; the first definition of a key wins.
//
// A reader has no lock of its own: its cursor and buffer belong to the thread using it. The process-wide
// cache and the node pool each have a mutex (cache first, then pool), so the game thread and the
// data-loading thread may load and cache files at the same time.

#include <windows.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Pool.h"
#include "Stl.h"

typedef std::vector<std::string> CTokenVector;

class CTextFileLoader {
 public:
  struct SGroupNode {
    DWORD m_dwGroupNameKey = 0;
    std::string m_strGroupName;
    std::map<DWORD, CTokenVector> m_kMap_dwKey_kVecToken;
    SGroupNode* pParentNode = nullptr;
    std::vector<SGroupNode*> ChildNodeVector;

    static DWORD GenNameKey(const char* text, size_t length);
    const CTokenVector* GetTokenVector(DWORD key) const;
    CTokenVector* GetTokenVector(DWORD key);
    const std::string& GetGroupName() const { return m_strGroupName; }
    bool IsGroupNameKey(DWORD key) const { return m_dwGroupNameKey == key; }

    // Empties the node and returns it to the pool. Children are left alone: the reader returns every
    // node it made through its own list.
    static void Delete(SGroupNode* node);
    static SGroupNode* New();

    static CDynamicPool<SGroupNode> ms_kPool;
    static std::mutex ms_kPoolMutex;
  };

  CTextFileLoader();
  virtual ~CTextFileLoader();

  CTextFileLoader(const CTextFileLoader&) = delete;
  CTextFileLoader& operator=(const CTextFileLoader&) = delete;

  // Reads the file through the pack manager and parses it; false for a missing or empty file or
  // unbalanced braces (what was parsed before the fault stays until the next load). The cursor is back
  // at the root afterwards, whatever it selected before.
  bool Load(const char* path);

  // A parsed reader shared by every caller of the same path (the cache owns it), or null. With cache
  // mode off the file is read again on every call.
  static CTextFileLoader* Cache(const char* path);
  static void SetCacheMode();
  static void DestroySystem();

  const char* GetFileName() const { return m_strFileName.c_str(); }
  bool IsEmpty() const { return m_strFileName.empty(); }

  // name followed by index as at least two digits ("name%02u"); the name must be lower-case.
  bool SetChildNode(std::string_view name, DWORD index);
  bool SelectChildNode(std::string_view name);
  bool SelectChildNodeAt(DWORD index);
  DWORD GetChildNodeCount() const;
  // The lower-case name of the group the cursor is on ("global" at the root).
  const std::string& GetCurrentGroupName() const { return m_pcurNode->GetGroupName(); }
  void SelectParentNode();
  void SelectRootNode();

  // Keys are looked up exactly as passed (no case folding): callers pass lower-case keys.
  bool GetTokenVector(std::string_view key, CTokenVector** values);
  bool GetTokenVector(std::string_view key, const CTokenVector** values) const;
  bool GetTokenBoolean(std::string_view key, BOOL* out) const;
  bool GetTokenByte(std::string_view key, BYTE* out) const;
  bool GetTokenWord(std::string_view key, WORD* out) const;
  // Writes the parsed number even when the value is not a whole number (and then returns false).
  bool GetTokenInteger(std::string_view key, int* out) const;
  bool GetTokenDoubleWord(std::string_view key, DWORD* out) const;
  // Writes the parsed number even when the value is not a whole number (and then returns false).
  bool GetTokenFloat(std::string_view key, float* out) const;
  bool GetTokenString(std::string_view key, std::string* out) const;

  // Exactly count values, converted and written in turn; the ones before a bad value stay written.
  bool GetTokenFloats(std::string_view key, float* out, size_t count) const;

  // Vectors and colours of the maths library: any type with x, y (z) or r, g, b, a float members.
  template <typename V>
  bool GetTokenVector2(std::string_view key, V* out) const {
    float v[2] = {out->x, out->y};
    const bool ok = GetTokenFloats(key, v, 2);
    out->x = v[0];
    out->y = v[1];
    return ok;
  }
  template <typename V>
  bool GetTokenVector3(std::string_view key, V* out) const {
    float v[3] = {out->x, out->y, out->z};
    const bool ok = GetTokenFloats(key, v, 3);
    out->x = v[0];
    out->y = v[1];
    out->z = v[2];
    return ok;
  }
  template <typename V>
  bool GetTokenPosition(std::string_view key, V* out) const {
    return GetTokenVector3(key, out);
  }
  template <typename V>
  bool GetTokenDirection(std::string_view key, V* out) const {
    return GetTokenVector3(key, out);
  }
  template <typename C>
  bool GetTokenColor(std::string_view key, C* out) const {
    float v[4] = {out->r, out->g, out->b, out->a};
    const bool ok = GetTokenFloats(key, v, 4);
    out->r = v[0];
    out->g = v[1];
    out->b = v[2];
    out->a = v[3];
    return ok;
  }

  // Tokens of one line: bytes below 0x21 separate; a double quote groups up to the next one (or the end
  // of the line) and is not part of the token. The views point into line.
  static void FastSplitLine(const char* line, size_t length, std::vector<std::string_view>* tokens);

 protected:
  bool LoadGroup(SGroupNode* node, int nesting);
  const CTokenVector* FindValues(std::string_view key) const;
  void ReleaseNodes();

  std::string m_strFileName;
  std::vector<char> m_acBuf;  // size is the capacity; it only grows
  DWORD m_dwBufLen = 0;
  DWORD m_dwcurLineIndex = 0;
  CMemoryTextFileLoader m_textFileLoader;
  SGroupNode m_globalNode;
  SGroupNode* m_pcurNode;
  std::vector<SGroupNode*> m_kVec_pkNode;
  uint64_t m_poolGeneration = 0;  // pool generation the nodes of m_kVec_pkNode came from

  static std::map<DWORD, CTextFileLoader*> ms_kMap_dwNameKey_pkTextFileLoader;
  static std::mutex ms_kCacheMutex;
  static bool ms_isCacheMode;
  static uint64_t ms_poolGeneration;  // bumped when DestroySystem takes the pool down; under the pool mutex
};
