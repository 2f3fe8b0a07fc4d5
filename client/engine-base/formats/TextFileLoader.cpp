/*
 * Parses a text of keys, lists and nested groups into a tree of nodes and answers typed look-ups
 * at a cursor in that tree. Load copies the file out of the pack, has it split into lines and lets
 * LoadGroup recurse over them, with m_dwcurLineIndex as the shared position. Names are lower-cased
 * before they are stored as checksums, but look-ups hash the name as given, so callers pass it in
 * lower case. Group nodes come from a pool shared by all readers, and Cache shares whole readers
 * by path. Where both locks are needed, ms_kCacheMutex is taken before ms_kPoolMutex.
 */
#include "TextFileLoader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MappedFile.h"
#include "NerimTrace.h"
#include "Utils.h"
#include "VornPackManager.h"

// The pool is defined before the cache so that it outlives cached readers during static destruction.
CDynamicPool<CTextFileLoader::SGroupNode> CTextFileLoader::SGroupNode::ms_kPool;
std::mutex CTextFileLoader::SGroupNode::ms_kPoolMutex;
// Raised when DestroySystem empties the pool and guarded by ms_kPoolMutex. A reader compares it
// with its own copy to learn whether its nodes still exist.
uint64_t CTextFileLoader::ms_poolGeneration = 0;
std::map<DWORD, CTextFileLoader*> CTextFileLoader::ms_kMap_dwNameKey_pkTextFileLoader;
std::mutex CTextFileLoader::ms_kCacheMutex;
// While false, Cache reads the file again on every request.
bool CTextFileLoader::ms_isCacheMode = false;

namespace {

// The recursive parse uses one stack frame per nested group; a hostile file must not exhaust the stack
// of the loading thread.
constexpr int kMaxNesting = 256;

// Only the token is lower-cased, so keyword must be given in lower case.
bool IsKeyword(std::string_view token, std::string_view keyword) {
  if (token.size() != keyword.size()) return false;
  for (size_t i = 0; i < token.size(); ++i) {
    if (korean_tolower(token[i]) != keyword[i]) return false;
  }
  return true;
}

std::string Lowered(std::string_view token) {
  std::string text(token);
  stl_lowers(text);
  return text;
}

// Only the checksum is kept as the key, so two names with equal checksums count as the same name.
DWORD KeyOf(const std::string& lowered) {
  return GetCRC32(lowered.data(), lowered.size());
}

// The whole token must be a number. out is written even on failure: "12x" stores 12 and answers
// false.
bool ParseLong(const std::string& text, long* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  *out = std::strtol(text.c_str(), &end, 10);
  return errno != ERANGE && end == text.c_str() + text.size();
}

// Same contract as ParseLong; a value too large for a float stores infinity and answers false.
bool ParseFloat(const std::string& text, float* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  *out = std::strtof(text.c_str(), &end);
  return errno != ERANGE && end == text.c_str() + text.size();
}

}  // namespace

// ---- nodes ----

DWORD CTextFileLoader::SGroupNode::GenNameKey(const char* text, size_t length) {
  return GetCRC32(text, length);
}

// Null when the node lacks the key. The pointer leads into the node's own map and lasts until the
// reader is loaded again or destroyed.
const CTokenVector* CTextFileLoader::SGroupNode::GetTokenVector(DWORD key) const {
  auto it = m_kMap_dwKey_kVecToken.find(key);
  return it == m_kMap_dwKey_kVecToken.end() ? nullptr : &it->second;
}

CTokenVector* CTextFileLoader::SGroupNode::GetTokenVector(DWORD key) {
  auto it = m_kMap_dwKey_kVecToken.find(key);
  return it == m_kMap_dwKey_kVecToken.end() ? nullptr : &it->second;
}

CTextFileLoader::SGroupNode* CTextFileLoader::SGroupNode::New() {
  std::lock_guard<std::mutex> lock(ms_kPoolMutex);
  return ms_kPool.Alloc();
}

// Empties the node before it goes back, so nothing of the old group stays in the pool. Children
// are not freed along with it, because finished nodes are listed in their reader's m_kVec_pkNode.
void CTextFileLoader::SGroupNode::Delete(SGroupNode* node) {
  if (!node) return;
  std::lock_guard<std::mutex> lock(ms_kPoolMutex);
  node->m_kMap_dwKey_kVecToken.clear();
  node->ChildNodeVector.clear();
  node->m_strGroupName.clear();
  node->m_dwGroupNameKey = 0;
  node->pParentNode = nullptr;
  ms_kPool.Free(node);
}

// ---- reader ----

CTextFileLoader::CTextFileLoader() : m_pcurNode(&m_globalNode) {
  // The root is a member, not a pool node, so it is never put in m_kVec_pkNode or passed to
  // Delete.
  m_globalNode.m_strGroupName = "global";
  m_globalNode.m_dwGroupNameKey = KeyOf(m_globalNode.m_strGroupName);
  m_kVec_pkNode.reserve(128);
}

CTextFileLoader::~CTextFileLoader() {
  ReleaseNodes();
}

void CTextFileLoader::ReleaseNodes() {
  {
    // Held for the comparison only: Delete locks the same non-recursive mutex for each node below.
    std::lock_guard<std::mutex> lock(SGroupNode::ms_kPoolMutex);
    // Nodes of a pool that DestroySystem has taken down are gone already.
    if (m_poolGeneration != ms_poolGeneration) m_kVec_pkNode.clear();
  }
  for (SGroupNode* node : m_kVec_pkNode) SGroupNode::Delete(node);
  m_kVec_pkNode.clear();
  m_globalNode.m_kMap_dwKey_kVecToken.clear();
  m_globalNode.ChildNodeVector.clear();
  // The cursor may have been on one of the nodes just returned.
  m_pcurNode = &m_globalNode;
}

bool CTextFileLoader::Load(const char* path) {
  ReleaseNodes();
  m_strFileName.clear();
  if (!path || !CVornPackManager::ms_singleton) return false;

  CMappedFile file;
  const void* data = nullptr;
  if (!CVornPackManager::ms_singleton->Get(file, path, &data)) return false;

  const DWORD size = file.Size();
  if (size == 0 || !data) {
    TraceError("CTextFileLoader::Load: File %s found but empty", path);
    return false;
  }
  // The buffer only grows, so it may be longer than the current file; m_dwBufLen limits what is
  // parsed.
  if (size > m_acBuf.size()) m_acBuf.assign(size, 0);
  m_dwBufLen = size;
  std::memcpy(m_acBuf.data(), data, size);

  m_strFileName = path;
  m_dwcurLineIndex = 0;
  m_textFileLoader.Bind(static_cast<int>(m_dwBufLen), m_acBuf.data());
  {
    std::lock_guard<std::mutex> lock(SGroupNode::ms_kPoolMutex);
    // Noted before the first node is allocated, so that ReleaseNodes can tell which pool the nodes
    // came from.
    m_poolGeneration = ms_poolGeneration;
  }
  // When the parse fails midway, what was read up to then stays in the tree; Cache deletes such a
  // reader.
  return LoadGroup(&m_globalNode, 0);
}

// Starts on the line after the group's header and, for a closed group, returns with the index
// still on its '}' line, which the caller's own increment then passes. The root has no braces, so
// its depth stays 0 and the end of the file ends it successfully; a group still open there fails.
bool CTextFileLoader::LoadGroup(SGroupNode* node, int nesting) {
  const DWORD lineCount = m_textFileLoader.GetLineCount();
  if (m_dwcurLineIndex >= lineCount) return true;

  int depth = 0;
  // The views point into the line table, which does not change until the next Bind. Each recursion
  // level has its own vector, so a child leaves its parent's tokens alone.
  std::vector<std::string_view> tokens;
  for (;;) {
    const std::string& line = m_textFileLoader.GetLineString(m_dwcurLineIndex);
    FastSplitLine(line.data(), line.size(), &tokens);

    // A quoted empty string gives an empty first token, so first[0] needs this second test.
    if (!tokens.empty() && !tokens[0].empty()) {
      const std::string_view first = tokens[0];
      if (first[0] == '{') {
        ++depth;
      } else if (first[0] == '}') {
        --depth;
        // A '}' without its '{' makes depth -1 and fails the whole load.
        return depth == 0;
      } else if (IsKeyword(first, "list")) {
        if (tokens.size() < 2) {
          TraceError("CTextFileLoader::LoadGroup: Missing list name in %s:%u", m_strFileName.c_str(),
                     m_dwcurLineIndex);
        } else {
          const DWORD key = KeyOf(Lowered(tokens[1]));
          CTokenVector items;
          std::vector<std::string_view> itemTokens;
          // Every token on every line up to '}' becomes an item, however the items are spread over
          // lines. Blank lines and the '{' line add none.
          for (++m_dwcurLineIndex; m_dwcurLineIndex < lineCount; ++m_dwcurLineIndex) {
            const std::string& itemLine = m_textFileLoader.GetLineString(m_dwcurLineIndex);
            FastSplitLine(itemLine.data(), itemLine.size(), &itemTokens);
            if (itemTokens.empty()) continue;
            if (!itemTokens[0].empty() && itemTokens[0][0] == '}') break;
            if (!itemTokens[0].empty() && itemTokens[0][0] == '{') continue;
            for (std::string_view item : itemTokens) items.emplace_back(item);
          }
          // emplace keeps an existing entry, so the first definition wins. Lists and plain keys
          // share this map.
          node->m_kMap_dwKey_kVecToken.emplace(key, std::move(items));
        }
      } else if (IsKeyword(first, "group")) {
        if (tokens.size() < 2) {
          TraceError("CTextFileLoader::LoadGroup: Missing group name in %s:%u", m_strFileName.c_str(),
                     m_dwcurLineIndex);
        } else {
          // The root has nesting 0, so 256 levels of groups fit below it.
          if (nesting + 1 > kMaxNesting) {
            TraceError("CTextFileLoader::LoadGroup: Groups nested too deep in %s:%u", m_strFileName.c_str(),
                       m_dwcurLineIndex);
            return false;
          }
          SGroupNode* child = SGroupNode::New();
          child->pParentNode = node;
          child->m_strGroupName = Lowered(tokens[1]);
          child->m_dwGroupNameKey = KeyOf(child->m_strGroupName);
          ++m_dwcurLineIndex;
          if (!LoadGroup(child, nesting + 1)) {
            // The failed child is in no list yet and must be freed here. Its own finished children
            // are already in m_kVec_pkNode and are freed by ReleaseNodes.
            SGroupNode::Delete(child);
            return false;
          }
          m_kVec_pkNode.push_back(child);
          // Added in file order, which SelectChildNodeAt relies on.
          node->ChildNodeVector.push_back(child);
        }
      } else if (tokens.size() >= 2) {
        const DWORD key = KeyOf(Lowered(first));
        // Looked up first so that a repeated key does not build a vector only to drop it.
        if (node->m_kMap_dwKey_kVecToken.find(key) == node->m_kMap_dwKey_kVecToken.end()) {
          node->m_kMap_dwKey_kVecToken.emplace(key, CTokenVector(tokens.begin() + 1, tokens.end()));
        }
      }
    }

    ++m_dwcurLineIndex;
    // The index can be past lineCount, not just equal to it: a list without '}' already leaves it
    // at lineCount before the increment.
    if (m_dwcurLineIndex >= lineCount) return depth == 0;
  }
}

// The views alias line, so they live only as long as it does. An unclosed quote takes the rest of
// the line, unlike in SplitTokens, which stops there with false.
void CTextFileLoader::FastSplitLine(const char* line, size_t length, std::vector<std::string_view>* tokens) {
  tokens->clear();
  size_t i = 0;
  while (i < length) {
    // Read as unsigned so that bytes of multibyte text, 0x80 and up, are not negative and taken
    // for separators.
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c < 0x21) {
      ++i;
      continue;
    }
    if (c == '"') {
      const size_t start = i + 1;
      size_t end = start;
      while (end < length && line[end] != '"') ++end;
      tokens->emplace_back(line + start, end - start);
      i = end < length ? end + 1 : end;
      continue;
    }
    const size_t start = i;
    while (i < length && static_cast<unsigned char>(line[i]) >= 0x21) ++i;
    tokens->emplace_back(line + start, i - start);
  }
}

// ---- cache ----

CTextFileLoader* CTextFileLoader::Cache(const char* path) {
  // The returned reader belongs to the cache and must not be deleted. It lasts until DestroySystem
  // or, before SetCacheMode, until the next successful reload of the same path.
  if (!path) return nullptr;
  std::lock_guard<std::mutex> lock(ms_kCacheMutex);
  const DWORD key = GetCRC32(path, std::strlen(path));

  auto it = ms_kMap_dwNameKey_pkTextFileLoader.find(key);
  if (it == ms_kMap_dwNameKey_pkTextFileLoader.end()) {
    CTextFileLoader* loader = new CTextFileLoader;
    // A failure is not remembered, so the next request tries the file again.
    if (!loader->Load(path)) {
      delete loader;
      return nullptr;
    }
    ms_kMap_dwNameKey_pkTextFileLoader.emplace(key, loader);
    return loader;
  }

  if (!ms_isCacheMode) {
    CTextFileLoader* fresh = new CTextFileLoader;
    // The new reader is loaded before the old one is deleted; if the load fails, the old contents
    // stay in use.
    if (fresh->Load(path)) {
      delete it->second;
      it->second = fresh;
    } else {
      delete fresh;
    }
  }
  CTextFileLoader* loader = it->second;
  // Other threads may be reading the shared reader now: its cursor is written only when a caller
  // moved it away from the root.
  if (loader->m_pcurNode != &loader->m_globalNode) loader->SelectRootNode();
  return loader;
}

void CTextFileLoader::SetCacheMode() {
  std::lock_guard<std::mutex> lock(ms_kCacheMutex);
  ms_isCacheMode = true;
}

void CTextFileLoader::DestroySystem() {
  std::lock_guard<std::mutex> lock(ms_kCacheMutex);
  // Must finish before the pool lock is taken: each destructor locks ms_kPoolMutex to give its
  // nodes back.
  for (auto& entry : ms_kMap_dwNameKey_pkTextFileLoader) delete entry.second;
  ms_kMap_dwNameKey_pkTextFileLoader.clear();
  std::lock_guard<std::mutex> poolLock(SGroupNode::ms_kPoolMutex);
  SGroupNode::ms_kPool.Destroy();
  // Readers outside the cache may still hold pointers into the destroyed pool; the new generation
  // makes them drop those without freeing them.
  ++ms_poolGeneration;
}

// ---- cursor ----

bool CTextFileLoader::SetChildNode(std::string_view name, DWORD index) {
  if (!m_pcurNode) return false;
  char text[64];
  // Builds names such as "item03" from "item" and 3; an index of 100 or more takes all its digits.
  // The precision is needed because a string_view has no terminating NUL.
  std::snprintf(text, sizeof(text), "%.*s%02u", static_cast<int>(std::min<size_t>(name.size(), sizeof(text))),
                name.data(), static_cast<unsigned>(index));
  return SelectChildNode(text);
}

// Looks at direct children only and takes the first match. The cursor stays where it was when none
// matches.
bool CTextFileLoader::SelectChildNode(std::string_view name) {
  if (!m_pcurNode) return false;
  const DWORD key = SGroupNode::GenNameKey(name.data(), name.size());
  for (SGroupNode* child : m_pcurNode->ChildNodeVector) {
    if (child->IsGroupNameKey(key)) {
      m_pcurNode = child;
      return true;
    }
  }
  return false;
}

bool CTextFileLoader::SelectChildNodeAt(DWORD index) {
  if (!m_pcurNode || index >= m_pcurNode->ChildNodeVector.size()) return false;
  m_pcurNode = m_pcurNode->ChildNodeVector[index];
  return true;
}

DWORD CTextFileLoader::GetChildNodeCount() const {
  return m_pcurNode ? static_cast<DWORD>(m_pcurNode->ChildNodeVector.size()) : 0;
}

void CTextFileLoader::SelectParentNode() {
  // The root has no parent, so the cursor stays there.
  if (m_pcurNode && m_pcurNode->pParentNode) m_pcurNode = m_pcurNode->pParentNode;
}

void CTextFileLoader::SelectRootNode() {
  m_pcurNode = &m_globalNode;
}

// ---- getters ----

const CTokenVector* CTextFileLoader::FindValues(std::string_view key) const {
  if (!m_pcurNode) return nullptr;
  return m_pcurNode->GetTokenVector(SGroupNode::GenNameKey(key.data(), key.size()));
}

// Hands out the stored vector itself, so a change made through it shows in later reads.
bool CTextFileLoader::GetTokenVector(std::string_view key, CTokenVector** values) {
  if (!m_pcurNode) return false;
  CTokenVector* found = m_pcurNode->GetTokenVector(SGroupNode::GenNameKey(key.data(), key.size()));
  if (!found) return false;
  *values = found;
  return true;
}

bool CTextFileLoader::GetTokenVector(std::string_view key, const CTokenVector** values) const {
  const CTokenVector* found = FindValues(key);
  if (!found) return false;
  *values = found;
  return true;
}

// Any non-zero number gives 1. Words such as "true" are not numbers, so they answer false and
// leave out unchanged.
bool CTextFileLoader::GetTokenBoolean(std::string_view key, BOOL* out) const {
  const CTokenVector* values = FindValues(key);
  long n = 0;
  if (!values || values->empty() || !ParseLong(values->front(), &n)) return false;
  *out = n != 0 ? 1 : 0;
  return true;
}

// Only the low 8 bits are kept: 300 gives 44.
bool CTextFileLoader::GetTokenByte(std::string_view key, BYTE* out) const {
  const CTokenVector* values = FindValues(key);
  long n = 0;
  if (!values || values->empty() || !ParseLong(values->front(), &n)) return false;
  *out = static_cast<BYTE>(n);
  return true;
}

// Only the low 16 bits are kept: 70000 gives 4464.
bool CTextFileLoader::GetTokenWord(std::string_view key, WORD* out) const {
  const CTokenVector* values = FindValues(key);
  long n = 0;
  if (!values || values->empty() || !ParseLong(values->front(), &n)) return false;
  *out = static_cast<WORD>(n);
  return true;
}

bool CTextFileLoader::GetTokenInteger(std::string_view key, int* out) const {
  const CTokenVector* values = FindValues(key);
  if (!values || values->empty()) return false;
  long n = 0;
  // Unlike the byte, word and double word getters, this one writes out even when the token does
  // not parse fully: "12x" gives 12 and false.
  const bool ok = ParseLong(values->front(), &n);
  *out = static_cast<int>(static_cast<uint32_t>(n));
  return ok;
}

// A negative number wraps around: -1 gives 4294967295.
bool CTextFileLoader::GetTokenDoubleWord(std::string_view key, DWORD* out) const {
  const CTokenVector* values = FindValues(key);
  long n = 0;
  if (!values || values->empty() || !ParseLong(values->front(), &n)) return false;
  *out = static_cast<DWORD>(n);
  return true;
}

bool CTextFileLoader::GetTokenFloat(std::string_view key, float* out) const {
  const CTokenVector* values = FindValues(key);
  if (!values || values->empty()) return false;
  float f = 0.0f;
  // A token that does not parse still overwrites out: "1.5x" gives 1.5 and "abc" gives 0, both
  // with false. Only a missing or empty key leaves out alone.
  const bool ok = ParseFloat(values->front(), &f);
  *out = f;
  return ok;
}

bool CTextFileLoader::GetTokenString(std::string_view key, std::string* out) const {
  const CTokenVector* values = FindValues(key);
  if (!values || values->empty()) return false;
  *out = values->front();
  return true;
}

bool CTextFileLoader::GetTokenFloats(std::string_view key, float* out, size_t count) const {
  const CTokenVector* values = FindValues(key);
  // The number of values must match exactly; extra values fail just as missing ones do.
  if (!values || values->size() != count) return false;
  for (size_t i = 0; i < count; ++i) {
    float f = 0.0f;
    // Values before the faulty one are already written: "1 2 x" changes out[0] and out[1] and
    // answers false.
    if (!ParseFloat((*values)[i], &f)) return false;
    out[i] = f;
  }
  return true;
}
