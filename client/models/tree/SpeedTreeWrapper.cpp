// The tree wrapper: loading a tree file into a main tree with its buffers and textures, and the
// instances that share them.
#include "SpeedTreeWrapper.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "GraphicBase.h"
#include "GraphicImage.h"
#include "NerimTrace.h"
#include "ResourceManager.h"

// These statics serve all wrappers and are set together by SetVertexShaders. Despite its name,
// this one holds a vertex declaration. PrepareSingleDraw takes null to mean that the declarations
// are yet to be made.
IDirect3DVertexDeclaration9* CSpeedTreeWrapper::ms_dwBranchVertexShader = nullptr;
IDirect3DVertexDeclaration9* CSpeedTreeWrapper::ms_pLeafVertexShaderDecl = nullptr;
IDirect3DVertexShader9* CSpeedTreeWrapper::ms_pLeafVertexShader = nullptr;
// Read by SetupBranchForTreeType, which clears stage one when it is false.
bool CSpeedTreeWrapper::ms_bSelfShadowOn = true;

namespace {

// Position 12 bytes, colour 4 and two coordinate pairs of 8 make 32 bytes. SetupIndexedBuffers
// writes them at offsets 0, 12, 16 and 24, so a change here has to be made there as well.
constexpr DWORD kBranchFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2;
// One coordinate pair less than a branch vertex: 12 + 4 + 8 = 24 bytes, with the colour at 12 and
// the coordinates at 16.
constexpr DWORD kLeafFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The directory of a tree file, with its closing '/'; a backslash is no separator.
std::string DirectoryOf(const char* fileName) {
  const std::string name = fileName ? fileName : "";
  const size_t slash = name.rfind('/');
  // "trees/oak/oak.spt" gives "trees/oak/", and a bare "oak.spt" gives an empty string, which
  // JoinPath takes to mean no prefix.
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  // A name that starts with '/' is already complete, so the directory is dropped.
  if (!name.empty() && name[0] == '/') return name;
  if (directory.empty() || directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// The texture as the client ships it: the same name with the ".dds" extension.
std::string AsDds(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  // A dot before the last slash belongs to a directory and not to an extension: "v1.2/bark"
  // becomes "v1.2/bark.dds", while "bark.tga" becomes "bark.dds".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + ".dds";
  return name.substr(0, dot) + ".dds";
}

// Failure is silent: without a manager, or with a resource that is missing or not an image, the
// instance is left as it was. The drawing code therefore tests for empty images.
void LoadImage(CGraphicImageInstance& instance, const std::string& path) {
  CResourceManager* manager = CResourceManager::ms_singleton;
  if (!manager) return;
  CResource* resource = manager->GetResourcePointer(path.c_str());
  // The type check has to come before the cast, because the manager returns the base class and a
  // static_cast does not verify what it is given.
  if (resource && resource->IsType(CGraphicImage::Type()))
    instance.SetImagePointer(static_cast<CGraphicImage*>(resource));
}

// Clears the pointer after releasing it, so that a second call on the same variable does nothing.
template <typename T>
void Release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

}  // namespace

// Each wrapper starts with a runtime of its own; in an instance, MakeInstance replaces it with one
// derived from the main tree.
CSpeedTreeWrapper::CSpeedTreeWrapper() : m_pSpeedTree(new CSpeedTreeRT) {}

CSpeedTreeWrapper::~CSpeedTreeWrapper() {
  // Only a main tree owns the device buffers. Instances hold plain copies of the pointers, and
  // releasing them here would free buffers that other trees still draw from.
  if (!m_bIsInstance) ReleaseSharedResources();
  m_pSpeedTree.reset();
  CGraphicObjectInstance::Clear();
}

// The leaf buffer vector is shared, so clearing its entries is seen by the instances as well. The
// branch and frond pointers were copied by value, and the instances' copies are not cleared, so no
// instance may draw after this.
void CSpeedTreeWrapper::ReleaseSharedResources() {
  for (SIndexedBuffers* part : {&m_kBranch, &m_kFrond}) {
    Release(part->m_pVertexBuffer);
    Release(part->m_pIndexBuffer);
  }
  if (m_pLeafVertexBuffer)
    for (IDirect3DVertexBuffer9*& buffer : *m_pLeafVertexBuffer) Release(buffer);
}

// Stores the pointers without adding a reference, so the caller must keep the objects alive for as
// long as trees are drawn.
void CSpeedTreeWrapper::SetVertexShaders(IDirect3DVertexDeclaration9* branchDeclaration,
                                         IDirect3DVertexDeclaration9* leafDeclaration,
                                         IDirect3DVertexShader9* leafShader) {
  ms_dwBranchVertexShader = branchDeclaration;
  ms_pLeafVertexShaderDecl = leafDeclaration;
  ms_pLeafVertexShader = leafShader;
}

// The centre sits half the box's height above the tree's position. A box from (-2, -2, 0) to (2,
// 2, 10) has a diagonal of about 11.49, which gives a centre 5 above the position and a radius of
// about 5.17. Since 0.45 is less than half the diagonal, the box's corners lie slightly outside
// the sphere.
bool CSpeedTreeWrapper::GetBoundingSphere(D3DXVECTOR3& centre, float& radius) {
  const float* b = m_afBoundingBox;
  centre = D3DXVECTOR3(m_afPos[0], m_afPos[1], m_afPos[2] + (b[5] - b[2]) / 2.0f);
  const float dx = b[3] - b[0], dy = b[4] - b[1], dz = b[5] - b[2];
  radius = 0.45f * std::sqrt(dx * dx + dy * dy + dz * dz);
  return true;
}

// The position is kept in three places that must agree: m_afPos for leaves, billboards and
// collision, the runtime for branches and fronds, and the base class. Writing m_afPos directly
// would pull the parts of a tree apart.
void CSpeedTreeWrapper::SetPosition(float x, float y, float z) {
  m_afPos[0] = x;
  m_afPos[1] = y;
  m_afPos[2] = z;
  m_pSpeedTree->SetTreePosition(x, y, z);
  CGraphicObjectInstance::SetPosition(x, y, z);
}

// Builds the local box from the size of the tree file's box but not from its place: it is centred
// on the origin in x and y and stands on z = 0. A file box from -1 to 5 in x becomes -3 to 3. The
// eight corners are then transformed to find the world box, so the transform must be up to date.
void CSpeedTreeWrapper::CalculateBBox() {
  const float hx = (m_afBoundingBox[3] - m_afBoundingBox[0]) / 2.0f;
  const float hy = (m_afBoundingBox[4] - m_afBoundingBox[1]) / 2.0f;
  const float h = m_afBoundingBox[5] - m_afBoundingBox[2];
  m_v3BBoxMin = D3DXVECTOR3(-hx, -hy, 0.0f);
  m_v3BBoxMax = D3DXVECTOR3(hx, hy, h);
  const D3DXMATRIX& m = *GetTransform();
  for (int i = 0; i < 8; ++i) {
    // The three bits of i choose the corner: i = 5 is binary 101, which gives +hx, -hy and the top
    // at h.
    const float x = (i & 1) ? hx : -hx, y = (i & 2) ? hy : -hy, z = (i & 4) ? h : 0.0f;
    D3DXVECTOR4& out = m_v4TBBox[i];
    // The corner is a row vector multiplied from the left, as D3DX matrices expect, so the
    // translation is in the fourth row.
    out.x = x * m._11 + y * m._21 + z * m._31 + m._41;
    out.y = x * m._12 + y * m._22 + z * m._32 + m._42;
    out.z = x * m._13 + y * m._23 + z * m._33 + m._43;
    out.w = x * m._14 + y * m._24 + z * m._34 + m._44;
    // The first corner starts both extremes. Starting them at zero would stretch the box to the
    // origin for a tree placed far from it.
    if (i == 0) {
      m_v3TBBoxMin = m_v3TBBoxMax = D3DXVECTOR3(out.x, out.y, out.z);
    } else {
      m_v3TBBoxMin = D3DXVECTOR3(std::fmin(m_v3TBBoxMin.x, out.x), std::fmin(m_v3TBBoxMin.y, out.y),
                                 std::fmin(m_v3TBBoxMin.z, out.z));
      m_v3TBBoxMax = D3DXVECTOR3(std::fmax(m_v3TBBoxMax.x, out.x), std::fmax(m_v3TBBoxMax.y, out.y),
                                 std::fmax(m_v3TBBoxMax.z, out.z));
    }
  }
}

// Turns the runtime's collision objects into static collision shapes. Each position stays relative
// to the tree, and the translation matrix carries it to the tree's place, so the position must be
// set before this runs.
void CSpeedTreeWrapper::OnUpdateCollisionData(const std::vector<CStaticCollisionData>*) {
  D3DXMATRIX translation;
  D3DXMatrixTranslation(&translation, m_afPos[0], m_afPos[1], m_afPos[2]);
  const unsigned int count = m_pSpeedTree->GetCollisionObjectCount();
  for (unsigned int i = 0; i < count; ++i) {
    // Starts as a value that matches neither known type, so if the call below writes nothing, the
    // object is skipped.
    unsigned int type = ~0u;
    float position[3] = {0, 0, 0}, dimensions[3] = {0, 0, 0};
    m_pSpeedTree->GetCollisionObject(i, type, position, dimensions);
    CStaticCollisionData shape;
    // Type 0 is taken as a sphere and type 1 as a cylinder; an object of another type adds no
    // collision.
    if (type == 0)
      shape.dwType = CStaticCollisionData::COLLISION_TYPE_SPHERE;
    else if (type == 1)
      shape.dwType = CStaticCollisionData::COLLISION_TYPE_CYLINDER;
    else
      continue;
    shape.v3Position = D3DXVECTOR3(position[0], position[1], position[2]);
    std::memcpy(shape.fDimensions, dimensions, sizeof(dimensions));
    AddCollision(&shape, &translation);
  }
}

// The order matters: load, choose the lighting and wind methods, compute, then read the box, the
// textures and the geometry. Both failure exits come before the box, textures or buffers are
// touched, so a wrapper that returned false has nothing to draw.
bool CSpeedTreeWrapper::LoadTree(const char* fileName, const uint8_t* data, uint32_t dataSize,
                                 unsigned int seed, float treeSize, float variance) {
  CSpeedTreeRT::SetTextureFlip(true);
  CSpeedTreeRT& tree = *m_pSpeedTree;
  // The memory block is tried first. If there is none or it fails to load, the file name is tried,
  // and only when that fails too is the error reported.
  if (!(data && tree.LoadTree(data, dataSize)) && !(fileName && tree.LoadTree(fileName))) {
    TraceError("SpeedTreeRT Error: %s", CSpeedTreeRT::GetCurrentError());
    return false;
  }
  // The forest draws branches, fronds and leaves with D3D lighting off, so their shading has to
  // come from the vertex colours the runtime works out.
  tree.SetBranchLightingMethod(CSpeedTreeRT::LIGHTING_PRECOMPUTED);
  tree.SetLeafLightingMethod(CSpeedTreeRT::LIGHTING_PRECOMPUTED);
  tree.SetFrondLightingMethod(CSpeedTreeRT::LIGHTING_PRECOMPUTED);
  // Branch and frond vertices are uploaded once and not rewritten, so movement computed later by
  // the runtime would not reach them.
  tree.SetBranchWindMethod(CSpeedTreeRT::WIND_NONE);
  tree.SetLeafWindMethod(CSpeedTreeRT::WIND_NONE);
  tree.SetFrondWindMethod(CSpeedTreeRT::WIND_NONE);
  tree.SetNumLeafRockingGroups(1);
  // A negative size or variance means that the size from the tree file is kept.
  if (treeSize >= 0.0f && variance >= 0.0f) tree.SetTreeSize(treeSize, variance);
  if (!tree.Compute(nullptr, seed, false)) {
    std::fprintf(stderr, "\nFatal Error, cannot compute tree [%s]\n\n", CSpeedTreeRT::GetCurrentError());
    return false;
  }

  // Read after Compute, because the box depends on the size and seed used there.
  tree.GetBoundingBox(m_afBoundingBox);
  tree.SetLeafRockingState(true);
  CSpeedTreeRT::SetDropToBillboard(true);
  const float height = m_afBoundingBox[5] - m_afBoundingBox[2];
  // The limits scale with the tree: one 10 units high gets 20 as the near limit and 90 as the far
  // one.
  tree.SetLodLimits(2.0f * height, 9.0f * height);

  m_pTextureInfo = std::make_shared<CSpeedTreeRT::STextures>();
  tree.GetTextures(*m_pTextureInfo);
  // Texture names are resolved relative to the tree file. When only a memory block is given and
  // the file name is null, the directory is empty and the names are used as they stand.
  const std::string directory = DirectoryOf(fileName);
  // A file without a branch texture name asks for no image rather than for one named ".dds".
  const char* branch = m_pTextureInfo->m_pBranchTextureFilename;
  // For "trees/oak/oak.spt" and a branch texture "bark.tga", the path asked for is
  // "trees/oak/bark.dds".
  if (branch && *branch) LoadImage(m_BranchImageInstance, JoinPath(directory, AsDds(branch)));
  const char* shadow = m_pTextureInfo->m_pSelfShadowFilename;
  if (shadow && *shadow) LoadImage(m_ShadowImageInstance, JoinPath(directory, AsDds(shadow)));
  const char* composite = m_pTextureInfo->m_pCompositeFilename;
  if (composite && *composite) LoadImage(m_CompositeImageInstance, JoinPath(directory, AsDds(composite)));

  // Comes last because it reads the computed geometry back from the runtime.
  SetupBuffers();
  return true;
}

void CSpeedTreeWrapper::SetupBuffers() {
  // Instances borrow the main tree's buffers. Building their own would overwrite the borrowed
  // pointers, and the destructor does not release buffers for an instance.
  if (m_bIsInstance) return;
  m_pSpeedTree->SetLodLevel(1.0f);
  if (!m_pGeometryCache) m_pGeometryCache = std::make_shared<CSpeedTreeRT::SGeometry>();
  // The -1 arguments leave the choice of detail level to the runtime, which was just set to full
  // detail. The cache filled here is the one instances share later.
  m_pSpeedTree->GetGeometry(*m_pGeometryCache, CSpeedTreeRT::GEOMETRY_ALL, -1, -1, -1);
  SetupIndexedBuffers(m_pGeometryCache->m_sBranches, m_pSpeedTree->GetNumBranchLodLevels(), false, m_kBranch);
  SetupIndexedBuffers(m_pGeometryCache->m_sFronds, m_pSpeedTree->GetNumFrondLodLevels(), true, m_kFrond);
  SetupLeafBuffers();
}

// Uploads the vertices once, records strip lengths for each level, and then builds one index
// buffer from level 0. On an early failure the output is left untouched; a failure after the
// vertices leaves the index buffer unset, which RenderIndexed checks for.
void CSpeedTreeWrapper::SetupIndexedBuffers(const CSpeedTreeRT::SGeometry::SIndexed& part,
                                            unsigned short levelCount, bool fronds, SIndexedBuffers& out) {
  IDirect3DDevice9Ex* device = CGraphicBase::ms_lpd3dDevice;
  const uint32_t n = part.m_usVertexCount;
  // Colours default to white and missing coordinate sets to zeros; positions are required.
  if (!device || n < 2 || !part.m_pCoords) return;

  IDirect3DVertexBuffer9* vertexBuffer = nullptr;
  // The default pool is used because a Direct3D 9Ex device does not support the managed one.
  if (FAILED(device->CreateVertexBuffer(n * kBranchStride, D3DUSAGE_WRITEONLY, kBranchFvf, D3DPOOL_DEFAULT,
                                        &vertexBuffer, nullptr)))
    return;
  void* locked = nullptr;
  if (FAILED(vertexBuffer->Lock(0, 0, &locked, 0))) {
    vertexBuffer->Release();
    return;
  }
  uint8_t* bytes = static_cast<uint8_t*>(locked);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* v = bytes + i * kBranchStride;
    const uint32_t colour = part.m_pColors ? static_cast<uint32_t>(part.m_pColors[i]) : kWhite;
    const float zeros[2] = {0, 0};
    std::memcpy(v, part.m_pCoords + 3 * i, 12);
    std::memcpy(v + 12, &colour, 4);
    std::memcpy(v + 16, part.m_pTexCoords0 ? part.m_pTexCoords0 + 2 * i : zeros, 8);
    std::memcpy(v + 24, part.m_pTexCoords1 ? part.m_pTexCoords1 + 2 * i : zeros, 8);
  }
  vertexBuffer->Unlock();
  // Set only once the buffer is filled and unlocked, so a failed lock cannot leave a half-made
  // buffer with a count that says it can be drawn.
  out.m_pVertexBuffer = vertexBuffer;
  out.m_unVertexCount = n;

  // Each level's strip lengths, drawn from level 0's strip starts. The header's level count is only
  // a claim: tables are made for the levels the part holds strips for, each as long as the shorter
  // of its own and level 0's strip lists (the rest would be zeros, which draw nothing), so that their
  // size follows the file's.
  CSpeedTreeRT::SGeometry level;
  std::vector<std::vector<uint16_t>> levels;
  std::vector<const unsigned short*> levelZeroStrips;
  // Level 0 has to be handled first, because it fixes the strip starts that the later levels are
  // cut to.
  for (unsigned short k = 0; k < levelCount; ++k) {
    const short asked = static_cast<short>(k);
    if (fronds)
      m_pSpeedTree->GetGeometry(level, CSpeedTreeRT::GEOMETRY_FRONDS, -1, asked, -1);
    else
      m_pSpeedTree->GetGeometry(level, CSpeedTreeRT::GEOMETRY_BRANCHES, asked, -1, -1);
    const CSpeedTreeRT::SGeometry::SIndexed& got = fronds ? level.m_sFronds : level.m_sBranches;
    // The runtime may answer with another level than the one asked for. Such an answer is ignored,
    // or its lengths would be filed under the wrong level.
    const bool valid = got.m_nLevel == k && got.m_pStripLengths;
    if (k == 0) {
      const size_t strips = valid ? got.m_usStripCount : 0;
      out.m_vStripStarts.resize(strips);
      uint32_t start = 0;
      for (size_t j = 0; j < strips; ++j) {
        // The starts are a running sum: lengths 5, 7 and 4 give starts 0, 5 and 12 and a total of
        // 16 indices.
        out.m_vStripStarts[j] = start;
        start += got.m_pStripLengths[j];
        levelZeroStrips.push_back(got.m_pStrips ? got.m_pStrips[j] : nullptr);
      }
      out.m_unIndexCount = start;
    }
    if (!valid) continue;
    const size_t length = std::min<size_t>(out.m_vStripStarts.size(), got.m_usStripCount);
    // If levels 0 and 3 hold strips and 1 and 2 don't, those two get empty lists, so that the
    // index into the table stays the level number. RenderIndexed draws nothing for an empty list.
    levels.resize(k);  // levels in between hold no strips
    levels.emplace_back(got.m_pStripLengths, got.m_pStripLengths + length);
  }
  out.m_vvStripLengths = std::move(levels);

  // Without indices there is nothing to create. The vertex count is already set at this point,
  // which is why RenderIndexed also tests the index buffer.
  if (out.m_unIndexCount == 0) return;
  IDirect3DIndexBuffer9* indexBuffer = nullptr;
  // Each index takes two bytes, so the 16 indices of the example above need 32.
  if (FAILED(device->CreateIndexBuffer(out.m_unIndexCount * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                       D3DPOOL_DEFAULT, &indexBuffer, nullptr)))
    return;
  if (FAILED(indexBuffer->Lock(0, 0, &locked, 0))) {
    indexBuffer->Release();
    return;
  }
  uint16_t* indices = static_cast<uint16_t*>(locked);
  // Entry 0 exists here: the index count is above zero only when level 0 was valid, and a valid
  // level 0 was added to the table.
  const std::vector<uint16_t>& lengths = out.m_vvStripLengths[0];
  for (size_t j = 0; j < levelZeroStrips.size(); ++j) {
    const uint32_t length = j < lengths.size() ? lengths[j] : 0;
    // A strip without data is filled with index 0. Its triangles have three equal corners and show
    // nothing, while the strips behind it keep their starts.
    if (levelZeroStrips[j])
      std::memcpy(indices + out.m_vStripStarts[j], levelZeroStrips[j], length * 2);
    else
      std::memset(indices + out.m_vStripStarts[j], 0, length * 2);
  }
  indexBuffer->Unlock();
  out.m_pIndexBuffer = indexBuffer;
}

// Makes one dynamic buffer per leaf level. A level that has no leaves or fails keeps a null buffer
// and a count of 0, and the loop goes on with the next, so one bad level does not cost the tree
// its other leaves.
void CSpeedTreeWrapper::SetupLeafBuffers() {
  IDirect3DDevice9Ex* device = CGraphicBase::ms_lpd3dDevice;
  // A level is asked for by a short, and a negative one means "by distance": levels a short cannot name
  // would all come back as the nearest level, one buffer each for a header that claims 65535.
  m_usNumLeafLods = std::min<unsigned short>(m_pSpeedTree->GetNumLeafLodLevels(), SHRT_MAX);
  // Both vectors get their full length before the device is checked, so LeafSlotDrawable can index
  // them even when no buffer was made.
  m_pLeafVertexBuffer = std::make_shared<std::vector<IDirect3DVertexBuffer9*>>(m_usNumLeafLods, nullptr);
  m_pLeafCounts = std::make_shared<std::vector<uint16_t>>(m_usNumLeafLods, 0);
  if (!device) return;
  CSpeedTreeRT::SGeometry level;
  for (unsigned short k = 0; k < m_usNumLeafLods; ++k) {
    m_pSpeedTree->GetGeometry(level, CSpeedTreeRT::GEOMETRY_LEAVES, -1, -1, static_cast<short>(k));
    // When a level is asked for by number, its leaves are read from the first slot; RenderLeaves
    // looks at both slots.
    const CSpeedTreeRT::SGeometry::SLeaf& leaves = level.m_sLeaves[0];
    const uint32_t n = leaves.m_usLeafCount;
    if (n == 0 || !leaves.m_pCenterCoords) continue;
    IDirect3DVertexBuffer9* buffer = nullptr;
    // The dynamic usage is required because the buffer is locked with D3DLOCK_DISCARD, here and
    // again in UpdateLeafCards for each draw.
    if (FAILED(device->CreateVertexBuffer(n * kLeafCardBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kLeafFvf,
                                          D3DPOOL_DEFAULT, &buffer, nullptr)))
      continue;
    void* locked = nullptr;
    if (FAILED(buffer->Lock(0, 0, &locked, D3DLOCK_DISCARD))) {
      buffer->Release();
      continue;
    }
    // Must stay the same as the table in UpdateLeafCards, so that a vertex's coordinates and its
    // position belong to the same corner of the card.
    static constexpr int kCorner[6] = {0, 1, 2, 0, 2, 3};
    uint8_t* bytes = static_cast<uint8_t*>(locked);
    for (uint32_t j = 0; j < n; ++j) {
      const uint32_t colour = leaves.m_pColors ? static_cast<uint32_t>(leaves.m_pColors[j]) : kWhite;
      const float* map = leaves.m_pLeafMapTexCoords ? leaves.m_pLeafMapTexCoords[j] : nullptr;
      for (int v = 0; v < 6; ++v) {
        uint8_t* out = bytes + j * kLeafCardBytes + v * kLeafStride;
        // Vertex 4 is corner 2, so its coordinates are floats 4 and 5 of the leaf's map. A leaf
        // without a map gets zeros.
        const float st[2] = {map ? map[2 * kCorner[v]] : 0.0f, map ? map[2 * kCorner[v] + 1] : 0.0f};
        // All six vertices start at the leaf's centre, so the card has no area until
        // UpdateLeafCards spreads its corners.
        std::memcpy(out, leaves.m_pCenterCoords + 3 * j, 12);
        std::memcpy(out + 12, &colour, 4);
        std::memcpy(out + 16, st, 8);
      }
    }
    buffer->Unlock();
    (*m_pLeafVertexBuffer)[k] = buffer;
    (*m_pLeafCounts)[k] = static_cast<uint16_t>(n);
  }
}

// Makes a tree that shares this one's images, buffers and geometry cache but has a runtime of its
// own. This wrapper must itself be held by a shared_ptr, or shared_from_this throws.
std::shared_ptr<CSpeedTreeWrapper> CSpeedTreeWrapper::MakeInstance() {
  auto instance = std::make_shared<CSpeedTreeWrapper>();
  // Set before the buffer pointers are copied, so that the instance's destructor leaves them alone
  // whenever it runs.
  instance->m_bIsInstance = true;
  CSpeedTreeRT* runtime = m_pSpeedTree->MakeInstance();
  if (!runtime) {
    std::fprintf(stderr, "SpeedTreeRT Error: %s\n", CSpeedTreeRT::GetCurrentError());
    return nullptr;
  }
  // Takes ownership of the new runtime and frees the one the constructor made.
  instance->m_pSpeedTree.reset(runtime);

  instance->m_BranchImageInstance.SetImagePointer(m_BranchImageInstance.GetGraphicImagePointer());
  if (!m_ShadowImageInstance.IsEmpty())
    instance->m_ShadowImageInstance.SetImagePointer(m_ShadowImageInstance.GetGraphicImagePointer());
  instance->m_CompositeImageInstance.SetImagePointer(m_CompositeImageInstance.GetGraphicImagePointer());
  instance->m_pTextureInfo = m_pTextureInfo;
  instance->m_pGeometryCache = m_pGeometryCache;
  // The structure is copied with its raw pointers and no reference is added, so the buffers live
  // only as long as the main tree keeps them.
  instance->m_kBranch = m_kBranch;
  instance->m_kFrond = m_kFrond;
  instance->m_usNumLeafLods = m_usNumLeafLods;
  instance->m_pLeafVertexBuffer = m_pLeafVertexBuffer;
  instance->m_pLeafCounts = m_pLeafCounts;
  // Copies the wrapper's own position. SetPosition is what also passes a position to the runtime
  // and the base class, so it is the way to place the new tree.
  std::memcpy(instance->m_afPos, m_afPos, sizeof(m_afPos));
  std::memcpy(instance->m_afBoundingBox, m_afBoundingBox, sizeof(m_afBoundingBox));

  instance->m_pInstanceOf = shared_from_this();
  // The list holds a shared pointer, so the instance lives on when the caller drops the returned
  // one, until DeleteInstance removes it.
  m_vInstances.push_back(instance);
  return instance;
}

// Returns a copy of the list, so a caller can delete instances while walking through it. The copy
// also keeps those instances alive until it is gone.
std::vector<std::shared_ptr<CSpeedTreeWrapper>> CSpeedTreeWrapper::GetInstances(unsigned int& count) const {
  count = static_cast<unsigned int>(m_vInstances.size());
  return m_vInstances;
}

// Removes the entry if it is present and does nothing otherwise. The instance is destroyed when
// its last shared pointer goes, which may be one the caller still holds.
void CSpeedTreeWrapper::DeleteInstance(const std::shared_ptr<CSpeedTreeWrapper>& instance) {
  std::erase(m_vInstances, instance);
}

// Keeps the tree at full detail whatever its distance. Render calls it on each instance before its
// passes.
void CSpeedTreeWrapper::Advance() {
  m_pSpeedTree->SetLodLevel(1.0f);
}
