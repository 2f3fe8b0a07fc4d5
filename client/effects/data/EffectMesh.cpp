/*
 * Turns the bytes of an effect mesh file into per-frame vertex lists, and reads the script element
 * that names such a file. OnLoad tells the format by its magic, drops the old content and passes
 * the rest to __LoadDataSafe, which reads through BoundedReader and calls __LoadTextures once a
 * mesh's frames are complete. On the script side OnLoadScript reads the common keys and calls
 * ReadMeshElement for each child group. Mesh records and script elements come from two pools, each
 * with its own mutex that must be held around every pool call.
 */
#include "EffectMesh.h"

#include <cstring>
#include <mutex>

#include "GraphicImage.h"
#include "MappedFile.h"
#include "NerimTrace.h"
#include "Pool.h"
#include "ResourceManager.h"
#include "Stl.h"
#include "Utils.h"
#include "VornPackManager.h"

namespace {

const char kEffectMeshSource[] = "client/EffectLib/EffectMesh";

// Ten characters and the closing zero make 11 bytes, and all 11 are compared, so the file must
// contain the zero as well.
const char kOldMagic[11] = "EffectData";
const char kNewMagic[11] = "MDEData002";
constexpr size_t kMagicSize = 11;
// 32 bytes of object name plus 128 of texture file name, the least a mesh can take up in either
// format.
constexpr size_t kMeshBlockMinimum = 160;  // name and texture file name
// One flag byte, a float and three 32-bit counts: 1 + 4 + 12 = 17. The old format has just the
// visibility float per frame.
constexpr size_t kNewFrameHeader = 17;
constexpr size_t kOldFrameHeader = 4;

CDynamicPool<CEffectMesh::SEffectMeshData> g_meshPool;
std::mutex g_meshPoolMutex;
CDynamicPool<CEffectMeshScript> g_scriptPool;
std::mutex g_scriptPoolMutex;

// The result is always false, so a caller can report a check number and fail in one return
// statement.
bool RejectEffectMesh(int check) {
  EffectReaderReject(kEffectMeshSource, check);
  return false;
}

// Reads the rest of a file: every read first checks that enough bytes are left.
class BoundedReader {
 public:
  BoundedReader(const uint8_t* data, size_t size) : m_data(data), m_left(size) {}

  size_t Left() const { return m_left; }
  bool Read(void* out, size_t size) {
    // A read that does not fit changes neither the output nor the position.
    if (size > m_left) return false;
    if (size == 0) return true;  // an empty array has no storage to copy into
    std::memcpy(out, m_data, size);
    m_data += size;
    m_left -= size;
    return true;
  }
  template <typename T>
  bool Read(T* out) {
    return Read(out, sizeof(T));
  }
  // count items of itemSize bytes, checked as the bytes left divided by the item size.
  bool ReadArray(void* out, uint32_t count, size_t itemSize) {
    // Dividing avoids an overflow in count * itemSize: with a 32-bit size_t, 0x40000000 items of 4
    // bytes would multiply to 0 and pass a plain size test. itemSize must not be 0.
    if (m_left / itemSize < count) return false;
    return Read(out, count * itemSize);
  }

 private:
  const uint8_t* m_data;
  size_t m_left;
};

// The keys of one mesh element group: 0 when every required key is there, else the check number
// of the first one missing.
int ReadMeshElement(CTextFileLoader& loader, CEffectMeshScript::SMeshData& mesh) {
  BOOL flag = FALSE;
  if (!loader.GetTokenByte("billboardtype", &mesh.byBillboardType)) return 954;
  if (!loader.GetTokenBoolean("blendingenable", &flag)) return 960;
  mesh.bBlendingEnable = flag;
  if (!loader.GetTokenByte("blendingsrctype", &mesh.byBlendingSrcType)) return 966;
  if (!loader.GetTokenByte("blendingdesttype", &mesh.byBlendingDestType)) return 972;
  if (!loader.GetTokenBoolean("textureanimationloopenable", &flag)) return 979;
  mesh.bTextureAnimationLoopEnable = flag;
  if (!GetTokenFiniteFloat(loader, "textureanimationframedelay", &mesh.fTextureAnimationFrameDelay))
    return 985;
  // From here on the keys are optional, apart from those already read above: a missing one gets
  // its default written out, so nothing from an earlier load stays in the record.
  DWORD startFrame = 0;
  mesh.dwTextureAnimationStartFrame =
      loader.GetTokenDoubleWord("textureanimationstartframe", &startFrame) ? startFrame : 0;
  if (!loader.GetTokenByte("coloroperationtype", &mesh.byColorOperationType))
    mesh.byColorOperationType = D3DTOP_MODULATE;
  if (!GetTokenFiniteColor(loader, "colorfactor", &mesh.ColorFactor))
    mesh.ColorFactor = D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f);
  if (!GetTokenTimeEventFloat(loader, "timeeventalpha", &mesh.TimeEventAlpha)) mesh.TimeEventAlpha.clear();
  return 0;
}

}  // namespace

// ---- the mesh records ------------------------------------------------------------------------------

CEffectMesh::SEffectMeshData* CEffectMesh::SEffectMeshData::New() {
  std::lock_guard<std::mutex> lock(g_meshPoolMutex);
  SEffectMeshData* data = g_meshPool.Alloc();
  // The name arrays have no initialisers, so they are zeroed on every allocation. The two vectors
  // were already emptied by Delete if the record is a reused one.
  std::memset(data->szObjectName, 0, sizeof data->szObjectName);
  std::memset(data->szDiffuseMapFileName, 0, sizeof data->szDiffuseMapFileName);
  return data;
}

void CEffectMesh::SEffectMeshData::Delete(SEffectMeshData* data) {
  if (!data) return;
  // Freeing the frames' vertices happens before the lock is taken, so other threads wait only for
  // the pool call itself. Clearing the image vector drops pointers and deletes no image.
  data->EffectFrameDataVector.clear();
  data->pImageVector.clear();
  std::lock_guard<std::mutex> lock(g_meshPoolMutex);
  g_meshPool.Free(data);
}

void CEffectMesh::SEffectMeshData::DestroySystem() {
  std::lock_guard<std::mutex> lock(g_meshPoolMutex);
  g_meshPool.Destroy();
}

// ---- the file resource -----------------------------------------------------------------------------

int CEffectMesh::Type() {
  static const int kType = CResource::StringToType("CEffectMesh");
  return kType;
}

CEffectMesh::CEffectMesh(const char* fileName) : CResource(fileName) {}

CEffectMesh::~CEffectMesh() {
  // OnClear has to be called at this level: once the base destructor runs, a virtual call no
  // longer reaches this class and the records would not go back to the pool.
  OnClear();
}

bool CEffectMesh::OnIsType(int type) {
  return type == Type() || CResource::OnIsType(type);
}

std::vector<CGraphicImage*>* CEffectMesh::GetTextureVectorPointer(uint32_t index) {
  // The returned vector lives inside the pooled record, so the pointer is good only until the next
  // OnClear.
  if (index >= m_pEffectMeshDataVector.size()) return nullptr;
  return &m_pEffectMeshDataVector[index]->pImageVector;
}

void CEffectMesh::OnClear() {
  for (SEffectMeshData* mesh : m_pEffectMeshDataVector) SEffectMeshData::Delete(mesh);
  m_pEffectMeshDataVector.clear();
  m_isData = 0;
}

bool CEffectMesh::OnLoad(int size, const void* data) {
  // At least 11 bytes are needed, which keeps both magic comparisons inside the buffer and the
  // later subtraction of kMagicSize from going below zero. Negative sizes fail here too.
  if (!data || size <= 10) return RejectEffectMesh(453);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  bool newFormat;
  if (std::memcmp(bytes, kNewMagic, kMagicSize) == 0)
    newFormat = true;
  else if (std::memcmp(bytes, kOldMagic, kMagicSize) == 0)
    newFormat = false;
  else
    return false;

  // The old meshes go only after the magic has been recognised, so data refused before this point
  // leaves the resource as it was.
  OnClear();
  // Meshes are added to the vector while they are read. A failure halfway therefore leaves some
  // behind, and the second OnClear removes them.
  if (!__LoadDataSafe(bytes + kMagicSize, static_cast<size_t>(size) - kMagicSize, newFormat)) {
    OnClear();
    return false;
  }
  m_isData = 1;
  return true;
}

bool CEffectMesh::__LoadDataSafe(const uint8_t* data, size_t size, bool newFormat) {
  BoundedReader in(data, size);
  int32_t meshCount = 0, frameCount = 0;
  if (in.Left() < 8 || !in.Read(&meshCount) || !in.Read(&frameCount) || meshCount < 0 || frameCount < 0) {
    m_iMeshCount = m_iFrameCount = 0;
    return RejectEffectMesh(467);
  }
  // Bounds the mesh count by the bytes left before any record is allocated: with 1000 bytes left,
  // 1000 / 160 allows 6 meshes and a count of 7 is rejected.
  if (static_cast<size_t>(meshCount) > in.Left() / kMeshBlockMinimum) {
    m_iMeshCount = m_iFrameCount = 0;
    return RejectEffectMesh(479);
  }
  m_iMeshCount = meshCount;
  m_iFrameCount = frameCount;

  const size_t frameHeader = newFormat ? kNewFrameHeader : kOldFrameHeader;
  // These scratch arrays sit outside the loops so that their storage is reused from frame to
  // frame.
  std::vector<D3DXVECTOR3> positions;
  std::vector<int32_t> positionIndices;
  std::vector<D3DXVECTOR2> texCoords;
  std::vector<int32_t> texCoordIndices;

  for (int m = 0; m < meshCount; ++m) {
    SEffectMeshData* mesh = SEffectMeshData::New();
    // The record joins the vector before anything is read into it, so each early return below
    // leaves it where OnClear can find and free it.
    m_pEffectMeshDataVector.push_back(mesh);
    if (!in.Read(mesh->szObjectName, sizeof mesh->szObjectName)) return RejectEffectMesh(499);
    // A name that fills the whole field has no terminator. Its last byte is overwritten, which
    // cuts it to 31 characters and keeps string functions inside the array.
    mesh->szObjectName[sizeof mesh->szObjectName - 1] = '\0';
    if (!in.Read(mesh->szDiffuseMapFileName, sizeof mesh->szDiffuseMapFileName)) return RejectEffectMesh(499);
    mesh->szDiffuseMapFileName[sizeof mesh->szDiffuseMapFileName - 1] = '\0';

    // The old format stores the counts once per mesh and all its frames share them; the new format
    // repeats them in every frame header.
    uint32_t sharedCounts[3] = {0, 0, 0};  // old format: vertices, indices, texture vertices
    if (!newFormat && !in.Read(sharedCounts, sizeof sharedCounts)) return RejectEffectMesh(518);
    // Checks the frame count against the smallest possible frame before the resize below: 170
    // bytes left in the new format allow at most 10 frames. In the old format the three counts are
    // already consumed here.
    if (in.Left() / frameHeader < static_cast<size_t>(frameCount)) return RejectEffectMesh(532);
    mesh->EffectFrameDataVector.resize(static_cast<size_t>(frameCount));

    for (int f = 0; f < frameCount; ++f) {
      SEffectFrameData& frame = mesh->EffectFrameDataVector[static_cast<size_t>(f)];
      if (newFormat) {
        // Fields are read one at a time because the struct has padding after the flag byte and
        // declares the texture vertex count before the index count, while the file has them the
        // other way round.
        if (!in.Read(&frame.byChangedFrame) || !in.Read(&frame.fVisibility) ||
            !in.Read(&frame.dwVertexCount) || !in.Read(&frame.dwIndexCount) ||
            !in.Read(&frame.dwTextureVertexCount))
          return RejectEffectMesh(555);
      } else {
        if (!in.Read(&frame.fVisibility)) return RejectEffectMesh(570);
        frame.byChangedFrame = 0;
        frame.dwVertexCount = sharedCounts[0];
        frame.dwIndexCount = sharedCounts[1];
        frame.dwTextureVertexCount = sharedCounts[2];
      }

      // ReadArray makes the same test, but only after the resize. Testing first means a huge count
      // in a short file is refused before memory is allocated for it.
      if (in.Left() / sizeof(D3DXVECTOR3) < frame.dwVertexCount) return RejectEffectMesh(589);
      positions.resize(frame.dwVertexCount);
      if (!in.ReadArray(positions.data(), frame.dwVertexCount, sizeof(D3DXVECTOR3)))
        return RejectEffectMesh(589);
      if (in.Left() / sizeof(int32_t) < frame.dwIndexCount) return RejectEffectMesh(589);
      positionIndices.resize(frame.dwIndexCount);
      if (!in.ReadArray(positionIndices.data(), frame.dwIndexCount, sizeof(int32_t)))
        return RejectEffectMesh(589);
      if (in.Left() / sizeof(D3DXVECTOR2) < frame.dwTextureVertexCount) return RejectEffectMesh(589);
      texCoords.resize(frame.dwTextureVertexCount);
      if (!in.ReadArray(texCoords.data(), frame.dwTextureVertexCount, sizeof(D3DXVECTOR2)))
        return RejectEffectMesh(589);
      // Texture indices have no count of their own: there is one for each position index, so the
      // index count is used a second time.
      if (in.Left() / sizeof(int32_t) < frame.dwIndexCount) return RejectEffectMesh(589);
      texCoordIndices.resize(frame.dwIndexCount);
      if (!in.ReadArray(texCoordIndices.data(), frame.dwIndexCount, sizeof(int32_t)))
        return RejectEffectMesh(589);

      // The indices are resolved here into a flat list with one vertex per index. Four positions
      // with six indices become six vertices, two positions being repeated if all four are used
      // once or more.
      frame.pVertices.resize(frame.dwIndexCount);
      for (uint32_t i = 0; i < frame.dwIndexCount; ++i) {
        const int32_t p = positionIndices[i];
        const int32_t t = texCoordIndices[i];
        // Valid indices run from 0 to count - 1, so with 4 positions index 3 passes and 4 rejects
        // the whole file. The negative test comes before the casts to unsigned.
        if (p < 0 || t < 0 || static_cast<uint32_t>(p) >= frame.dwVertexCount ||
            static_cast<uint32_t>(t) >= frame.dwTextureVertexCount) {
          TraceError("CEffectMesh::__LoadDataSafe - invalid mesh index (mesh=%d frame=%d)", m, f);
          return RejectEffectMesh(609);
        }
        frame.pVertices[i].position = positions[static_cast<size_t>(p)];
        // The vertical texture coordinate changes sign, 0.25 becoming -0.25, which under wrapping
        // addressing samples the same row as 0.75.
        frame.pVertices[i].texCoord =
            D3DXVECTOR2(texCoords[static_cast<size_t>(t)].x, -texCoords[static_cast<size_t>(t)].y);
      }
    }
    __LoadTextures(mesh);
  }
  return true;
}

void CEffectMesh::__LoadTextures(SEffectMeshData* mesh) {
  CResourceManager* resources = CResourceManager::ms_singleton;
  // Without a resource manager the mesh simply has no images. Nothing in this method can make the
  // load fail.
  if (!resources) return;
  auto insert = [&](const std::string& path) {
    CResource* resource = resources->GetResourcePointer(path.c_str());
    // Only images are textures; a name of another kind is skipped like a missing file.
    if (resource && resource->IsType(CGraphicImage::Type()))
      mesh->pImageVector.push_back(static_cast<CGraphicImage*>(resource));
  };

  const char* name = mesh->szDiffuseMapFileName;
  std::string extension;
  // Lowering the case makes "IFL" and "ifl" both count as a list; any other extension is taken as
  // a single image.
  GetFileExtension(name, static_cast<int>(std::strlen(name)), &extension);
  stl_lowers(extension);
  if (extension != "ifl") {
    insert(name);
    return;
  }

  CMappedFile file;
  const void* data = nullptr;
  if (!CVornPackManager::ms_singleton || !CVornPackManager::ms_singleton->Get(file, name, &data)) return;
  CMemoryTextFileLoader lines;
  lines.Bind(static_cast<int>(file.Size()), data);
  std::string directory;
  // The list's entries are relative to its own directory, which is put in front of each line with
  // no separator added. Blank lines are passed over, and a skipped name leaves no gap, so later
  // images move up one place.
  GetOnlyPathName(name, directory);
  for (uint32_t i = 0; i < lines.GetLineCount(); ++i) {
    const std::string& line = lines.GetLineString(i);
    if (!line.empty()) insert(directory + line);
  }
}

// ---- the mesh element --------------------------------------------------------------------------------

CEffectMeshScript* CEffectMeshScript::New() {
  std::lock_guard<std::mutex> lock(g_scriptPoolMutex);
  return g_scriptPool.Alloc();
}

void CEffectMeshScript::Delete(CEffectMeshScript* data) {
  if (!data) return;
  // Clearing runs before the lock and before the object returns to the pool, where another thread
  // could get it at once.
  data->Clear();
  std::lock_guard<std::mutex> lock(g_scriptPoolMutex);
  g_scriptPool.Free(data);
}

void CEffectMeshScript::DestroySystem() {
  std::lock_guard<std::mutex> lock(g_scriptPoolMutex);
  g_scriptPool.Destroy();
}

void CEffectMeshScript::OnClear() {
  // The constructor calls this as well, so these values, not the member initialisers, decide what
  // a new element starts with.
  m_isMeshAnimationLoop = 0;
  m_iMeshAnimationLoopCount = 0;
  m_fMeshAnimationFrameDelay = 0.02f;
  m_MeshDataVector.clear();
  m_strMeshFileName.clear();
}

bool CEffectMeshScript::OnLoadScript(CTextFileLoader& loader) {
  std::string meshFileName;
  if (!loader.GetTokenString("meshfilename", &meshFileName)) return RejectEffectMesh(913);
  // A global name is kept as it is. Any other is taken relative to the script's own directory, so
  // an effect can be moved together with its mesh.
  if (IsGlobalFileName(meshFileName.c_str())) {
    m_strMeshFileName = meshFileName;
  } else {
    GetOnlyPathName(loader.GetFileName(), m_strMeshFileName);
    m_strMeshFileName += meshFileName;
  }
  if (!loader.GetTokenInteger("meshanimationloopenable", &m_isMeshAnimationLoop))
    return RejectEffectMesh(921);
  if (!loader.GetTokenInteger("meshanimationloopcount", &m_iMeshAnimationLoopCount))
    m_iMeshAnimationLoopCount = 0;
  if (!GetTokenFiniteFloat(loader, "meshanimationframedelay", &m_fMeshAnimationFrameDelay))
    return RejectEffectMesh(931);
  DWORD elementCount = 0;
  if (!loader.GetTokenDoubleWord("meshelementcount", &elementCount)) return RejectEffectMesh(939);
  // Each element is read from a child group: more elements than children is a malformed script
  // (and would allocate whatever the count says).
  if (elementCount > loader.GetChildNodeCount()) return RejectEffectMesh(939);

  // On a reload, resize keeps elements that already exist. That does no harm when the load
  // succeeds, because ReadMeshElement assigns every field of SMeshData.
  m_MeshDataVector.resize(elementCount);
  for (DWORD i = 0; i < elementCount; ++i) {
    loader.SelectChildNodeAt(i);
    const int check = ReadMeshElement(loader, m_MeshDataVector[i]);
    // Going back to the parent comes before the check, so the loader stands on the element's own
    // group again even when a child is rejected.
    loader.SelectParentNode();
    if (check != 0) return RejectEffectMesh(check);
  }
  return true;
}

bool CEffectMeshScript::GetMeshDataPointer(uint32_t index, SMeshData** data) {
  // Unlike the getters that call RejectEffectMesh, this one fails without a report and leaves
  // *data unchanged.
  if (index >= m_MeshDataVector.size()) return false;
  *data = &m_MeshDataVector[index];
  return true;
}

uint8_t CEffectMeshScript::GetBillboardType(uint32_t index) const {
  return index < m_MeshDataVector.size() ? m_MeshDataVector[index].byBillboardType : 0;
}

bool CEffectMeshScript::isBlendingEnable(uint32_t index) const {
  // False can mean that blending is off or that the index is out of range; only the second is
  // reported.
  if (index >= m_MeshDataVector.size()) return RejectEffectMesh(795);
  return m_MeshDataVector[index].bBlendingEnable != 0;
}

uint8_t CEffectMeshScript::GetBlendingSrcType(uint32_t index) const {
  return index < m_MeshDataVector.size() ? m_MeshDataVector[index].byBlendingSrcType : 0;
}

uint8_t CEffectMeshScript::GetBlendingDestType(uint32_t index) const {
  return index < m_MeshDataVector.size() ? m_MeshDataVector[index].byBlendingDestType : 0;
}

bool CEffectMeshScript::GetColorOperationType(uint32_t index, uint8_t* type) const {
  if (index >= m_MeshDataVector.size()) return RejectEffectMesh(828);
  *type = m_MeshDataVector[index].byColorOperationType;
  return true;
}

bool CEffectMeshScript::GetColorFactor(uint32_t index, D3DXCOLOR* factor) const {
  if (index >= m_MeshDataVector.size()) return RejectEffectMesh(841);
  *factor = m_MeshDataVector[index].ColorFactor;
  return true;
}

bool CEffectMeshScript::GetTimeTableAlphaPointer(uint32_t index, TTimeEventTableFloat** keys) {
  // The pointer leads into m_MeshDataVector, so a later Clear or LoadScript can invalidate it.
  if (index >= m_MeshDataVector.size()) return RejectEffectMesh(855);
  *keys = &m_MeshDataVector[index].TimeEventAlpha;
  return true;
}

size_t CEffectMeshScript::GetPoolSlotCount() {
  // Even reading the count takes the lock, since another thread may be allocating from the pool.
  std::lock_guard<std::mutex> lock(g_scriptPoolMutex);
  return g_scriptPool.GetSlotCount();
}
