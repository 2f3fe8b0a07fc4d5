// Tree objects: loading, settings, preparation, instances, level of detail, wind, and the process-wide
// camera, clock and switches.
#include "SpeedTreeRT.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ZibarSptGlobals.h"
#include "ZibarSptModel.h"

namespace {

// Gives up one reference and frees the model with the last one, so a main tree and its instances
// may be destroyed in either order. The model pointer must not be used after this call.
void Release(SZibarSptModel* model) {
  if (--model->m_refCount == 0) delete model;
}

// True (with the error text set) once the model is computed.
bool Refused(const SZibarSptModel* model, const char* message) {
  // False leaves the error text as it was. The setters call this first and return on true, so a
  // refused call changes only that text.
  if (!model->m_computed) return false;
  ZibarSptSetError(message);
  return true;
}

// Limits the level of detail for ComputeLodLevel: 1.5 gives 1 and -0.2 gives 0. Testing for value
// >= 0 rather than value < 0 is what catches NaN, because every ordered comparison with NaN is
// false.
float ClampUnit(float value) {
  return value > 1.0f ? 1.0f : value >= 0.0f ? value : 0.0f;  // NaN becomes 0
}

}  // namespace

// Creates a main tree with its own empty model and no parent. Compute fails on it until a load has
// succeeded.
CSpeedTreeRT::CSpeedTreeRT()
    : m_pModel(new SZibarSptModel), m_pParent(nullptr), m_afPosition{0.0f, 0.0f, 0.0f}, m_fLodLevel(1.0f) {}

CSpeedTreeRT::CSpeedTreeRT(SZibarSptModel* model, const CSpeedTreeRT* parent, float lodLevel)
    : m_pModel(model), m_pParent(parent), m_afPosition{0.0f, 0.0f, 0.0f}, m_fLodLevel(lodLevel) {
  // The instance holds its own reference, matched by the Release in the destructor, so the model
  // outlives the tree it was made from.
  ++m_pModel->m_refCount;
}

CSpeedTreeRT::~CSpeedTreeRT() {
  Release(m_pModel);
}

// Declaring this form in the class hides the global placement and nothrow forms, so a plain new
// expression for this class comes here.
void* CSpeedTreeRT::operator new(std::size_t size) {
  return ::operator new(size);
}

void CSpeedTreeRT::operator delete(void* block) noexcept {
  ::operator delete(block);
}

void CSpeedTreeRT::SetTextureFlip(bool flip) {
  ZibarSptGlobals().m_textureFlip = flip;
}

// Loads into a fresh model and swaps it in only on success, so a failure leaves the current one
// untouched. Pointers handed out from the old model, such as texture names, end with the swap.
bool CSpeedTreeRT::LoadTree(const unsigned char* block, unsigned int size) {
  if (m_pModel->m_computed || m_pParent) {
    ZibarSptSetError("CSpeedTreeRT::LoadTree - tree already computed");
    return false;
  }
  SZibarSptModel* model = new SZibarSptModel;
  // These four settings survive a load. Lighting and wind methods, tree size and level of detail
  // limits are not copied here, so set them after loading.
  model->m_opaqueAlpha = m_pModel->m_opaqueAlpha;
  model->m_localMatrixStart = m_pModel->m_localMatrixStart;
  model->m_localMatrixCount = m_pModel->m_localMatrixCount;
  model->m_leafRockingGroups = m_pModel->m_leafRockingGroups;
  std::string error;
  if (!model->Load(block, size, error)) {
    delete model;
    ZibarSptSetError(("CSpeedTreeRT::LoadTree - " + error).c_str());
    return false;
  }
  // No instance can share the old model at this point, since MakeInstance requires a computed
  // model and a computed tree was turned away above.
  Release(m_pModel);
  m_pModel = model;
  // The wind matrices are process-wide, so loading one tree puts them back to identity for every
  // tree.
  ZibarSptGlobals().ResetWindMatrices();
  return true;
}

// Reads the whole file into memory and hands it to the block overload, which does the parsing and
// sets its own error text.
bool CSpeedTreeRT::LoadTree(const char* path) {
  if (!path) {
    ZibarSptSetError("CSpeedTreeRT::LoadTree - null filename");
    return false;
  }
  std::FILE* file = std::fopen(path, "rb");
  if (!file) {
    char message[512];
    std::snprintf(message, sizeof message, "CSpeedTreeRT::LoadTree - failed to load file '%s'", path);
    ZibarSptSetError(message);
    return false;
  }
  // Only a regular file is sized and read: a directory or a device has no size to trust.
  std::error_code status;
  std::vector<unsigned char> data;
  bool read = std::filesystem::is_regular_file(path, status) && std::fseek(file, 0, SEEK_END) == 0;
  // A failed check gives -1, which then fails the size test below, so no step runs after an
  // earlier one has failed.
  const long size = read ? std::ftell(file) : -1;
  // An empty file counts as a read error. The upper limit keeps the later cast to unsigned int
  // from cutting the size, and the seek returns to the start after measuring.
  read = size > 0 && static_cast<unsigned long>(size) <= UINT32_MAX && std::fseek(file, 0, SEEK_SET) == 0;
  if (read) {
    data.resize(static_cast<size_t>(size));
    read = std::fread(data.data(), 1, data.size(), file) == data.size();
  }
  // Closed before the result is tested, so the success and failure paths share one close.
  std::fclose(file);
  if (!read) {
    ZibarSptSetError("CSpeedTreeRT::LoadTree - read error");
    return false;
  }
  return LoadTree(data.data(), static_cast<unsigned int>(data.size()));
}

void CSpeedTreeRT::SetBranchLightingMethod(ELightingMethod method) {
  if (Refused(m_pModel, "SetBranchLightingMethod() has no effect after Compute() has been called")) return;
  m_pModel->m_lightingMethods[kSptBranch] = method;
}

void CSpeedTreeRT::SetLeafLightingMethod(ELightingMethod method) {
  if (Refused(m_pModel, "SetLeafLightingMethod() has no effect after Compute() has been called")) return;
  m_pModel->m_lightingMethods[kSptLeaf] = method;
}

void CSpeedTreeRT::SetFrondLightingMethod(ELightingMethod method) {
  if (Refused(m_pModel, "SetFrondLightingMethod() has no effect after Compute() has been called")) return;
  m_pModel->m_lightingMethods[kSptFrond] = method;
}

// Compute reads the wind method to decide whether to build the private coordinate copy. A later
// change would leave the method and the copy out of step, hence the refusal.
void CSpeedTreeRT::SetBranchWindMethod(EWindMethod method) {
  if (Refused(m_pModel, "SetBranchWindMethod() has no effect after Compute() has been called")) return;
  m_pModel->m_windMethods[kSptBranch] = method;
}

void CSpeedTreeRT::SetLeafWindMethod(EWindMethod method) {
  if (Refused(m_pModel, "SetLeafWindMethod() has no effect after Compute() has been called")) return;
  m_pModel->m_windMethods[kSptLeaf] = method;
}

void CSpeedTreeRT::SetFrondWindMethod(EWindMethod method) {
  if (Refused(m_pModel, "SetFrondWindMethod() has no effect after Compute() has been called")) return;
  m_pModel->m_windMethods[kSptFrond] = method;
}

void CSpeedTreeRT::SetLocalMatrices(unsigned int start, unsigned int count) {
  if (Refused(m_pModel, "SetLocalMatrices() has no effect after Compute() has been called")) return;
  m_pModel->m_localMatrixStart = start;
  m_pModel->m_localMatrixCount = count;
}

void CSpeedTreeRT::SetNumLeafRockingGroups(unsigned int count) {
  m_pModel->m_leafRockingGroups = count;
}

// Takes effect in Compute, which divides this size by the file's own to get the scale. Zero or
// less keeps the file's size, and a call after Compute does not rescale the tree.
void CSpeedTreeRT::SetTreeSize(float size, float variance) {
  m_pModel->m_requestedSize = size;
  m_pModel->m_sizeVariance = variance;
}

void CSpeedTreeRT::SetLeafRockingState(bool on) {
  m_pModel->m_leafRocking = on;
}

// Stored in the shared model, so a change on one tree applies to all its instances. The level
// itself belongs to each object.
void CSpeedTreeRT::SetLodLimits(float nearDistance, float farDistance) {
  m_pModel->m_lodNear = nearDistance;
  m_pModel->m_lodFar = farDistance;
}

void CSpeedTreeRT::SetLodLevel(float level) {
  m_fLodLevel = level;
}

void CSpeedTreeRT::SetTreePosition(float x, float y, float z) {
  m_afPosition[0] = x;
  m_afPosition[1] = y;
  m_afPosition[2] = z;
}

void CSpeedTreeRT::SetDropToBillboard(bool on) {
  ZibarSptGlobals().m_dropToBillboard = on;
}

void CSpeedTreeRT::SetNumWindMatrices(unsigned int count) {
  ZibarSptGlobals().m_windMatrixCount = count < 32 ? count : 32;
}

// Indices from 8 up are ignored without an error text.
void CSpeedTreeRT::SetLightState(unsigned int light, bool on) {
  if (light < 8) ZibarSptGlobals().m_lightEnabled[light] = on;
}

void CSpeedTreeRT::SetLightAttributes(unsigned int light, const float* attributes) {
  if (light < 8 && attributes) std::memcpy(ZibarSptGlobals().m_lights[light], attributes, sizeof(float) * 16);
}

bool CSpeedTreeRT::Compute(const float* matrix, unsigned int, bool) {
  if (!m_pModel->m_loaded) {
    ZibarSptSetError("CSpeedTreeRT::Compute - no tree loaded");
    return false;
  }
  // Compute scales and transforms the coordinates in place, so a second run would apply both
  // again: a scale of 2 would end up as 4.
  if (m_pModel->m_computed || m_pParent) {
    ZibarSptSetError("CSpeedTreeRT::Compute - tree already computed");
    return false;
  }
  m_pModel->Compute(matrix);
  return true;
}

// The caller owns the returned object. It starts with this tree's level of detail but at position
// 0, 0, 0, so it has to be placed separately.
CSpeedTreeRT* CSpeedTreeRT::MakeInstance() {
  if (!m_pModel->m_computed) {
    ZibarSptSetError("CSpeedTreeRT::MakeInstance - tree must be computed first");
    return nullptr;
  }
  return new CSpeedTreeRT(m_pModel, this, m_fLodLevel);
}

// Changes the strength without a jump in the leaf rocking, for every tree that shares the model.
// The rocking angle depends on offset + time * strength * frequency, so the offset absorbs the
// difference. With frequency 1, time 10 and offset 0, going from 0.2 to 0.5 gives 2 + 0 - 5 = -3,
// and -3 + 5 is again 2.
void CSpeedTreeRT::SetWindStrength(float strength, float previousStrength, float previousOffset) {
  SZibarSptModel& model = *m_pModel;
  // The defaults must be read before the model's strength and offset are overwritten below.
  if (previousStrength < 0.0f) previousStrength = model.m_windStrength;
  if (previousOffset == -1.0f) previousOffset = model.m_rockingPhaseOffset;
  const float frequency = model.m_header.rockingFrequency;
  const float time = ZibarSptGlobals().m_time;
  model.m_rockingPhaseOffset =
      previousStrength * frequency * time + previousOffset - strength * frequency * time;
  model.m_windStrength = strength;
  model.m_leafCornersNeedUpdate = true;
}

// Uses the position last given to SetCamera, so call this after the camera or the tree has moved.
void CSpeedTreeRT::ComputeLodLevel() {
  const float* camera = ZibarSptGlobals().m_cameraPosition;
  const float dx = camera[0] - m_afPosition[0];
  const float dy = camera[1] - m_afPosition[1];
  const float dz = camera[2] - m_afPosition[2];
  // The bit-level square root, on the unsigned pattern so that nothing overflows.
  const uint32_t bits = (std::bit_cast<uint32_t>(dx * dx + dy * dy + dz * dz) + 0x3F800000u) >> 1;
  const float distance = std::bit_cast<float>(bits);
  const float nearDistance = m_pModel->m_lodNear;
  const float farDistance = m_pModel->m_lodFar;
  // Equal limits would divide by zero, so they act as a hard switch: full detail up to that
  // distance, none beyond.
  if (farDistance == nearDistance) {
    m_fLodLevel = nearDistance >= distance ? 1.0f : 0.0f;
  } else {
    // Falls linearly from 1 at the near limit to 0 at the far one. With limits 100 and 500, a
    // distance of 200 gives 1 - 100 / 400 = 0.75.
    m_fLodLevel = ClampUnit(1.0f - (distance - nearDistance) / (farDistance - nearDistance));
  }
}

const float* CSpeedTreeRT::GetTreePosition() const {
  return m_afPosition;
}

float CSpeedTreeRT::GetLodLevel() const {
  return m_fLodLevel;
}

unsigned short CSpeedTreeRT::GetNumBranchLodLevels() const {
  return m_pModel->m_header.branchLevelCount;
}

unsigned short CSpeedTreeRT::GetNumFrondLodLevels() const {
  return m_pModel->m_header.frondLevelCount;
}

unsigned short CSpeedTreeRT::GetNumLeafLodLevels() const {
  return m_pModel->m_header.leafLevelCount;
}

void CSpeedTreeRT::GetBoundingBox(float* box) const {
  if (box) std::memcpy(box, m_pModel->m_header.boundingBox, sizeof m_pModel->m_header.boundingBox);
}

const float* CSpeedTreeRT::GetBranchMaterial() const {
  return m_pModel->m_materials[kSptBranch];
}

const float* CSpeedTreeRT::GetLeafMaterial() const {
  return m_pModel->m_materials[kSptLeaf];
}

const float* CSpeedTreeRT::GetFrondMaterial() const {
  return m_pModel->m_materials[kSptFrond];
}

// Fills the structure with pointers into the model, without copying. They end when the model is
// released or replaced by a load.
void CSpeedTreeRT::GetTextures(STextures& textures) const {
  const SZibarSptModel& model = *m_pModel;
  textures.m_pBranchTextureFilename = model.m_branchTextureName.c_str();
  textures.m_uiNumLeafTextures = static_cast<unsigned int>(model.m_leafTextureNamePointers.size());
  textures.m_pLeafTextureFilenames =
      model.m_leafTextureNamePointers.empty() ? nullptr : model.m_leafTextureNamePointers.data();
  textures.m_uiNumFrondTextures = static_cast<unsigned int>(model.m_frondTextureNamePointers.size());
  textures.m_pFrondTextureFilenames =
      model.m_frondTextureNamePointers.empty() ? nullptr : model.m_frondTextureNamePointers.data();
  textures.m_pCompositeFilename = model.m_hasCompositeName ? model.m_compositeName.c_str() : nullptr;
  textures.m_pSelfShadowFilename = model.m_hasSelfShadowName ? model.m_selfShadowName.c_str() : nullptr;
}

unsigned int CSpeedTreeRT::GetCollisionObjectCount() const {
  return static_cast<unsigned int>(m_pModel->m_collisions.size());
}

void CSpeedTreeRT::GetCollisionObject(unsigned int index, unsigned int& type, float* position,
                                      float* dimensions) const {
  if (index >= m_pModel->m_collisions.size()) return;
  const ZibarSpt::SCollision& collision = m_pModel->m_collisions[index];
  type = collision.type;
  if (position) std::memcpy(position, collision.position, sizeof collision.position);
  if (dimensions) std::memcpy(dimensions, collision.dimensions, sizeof collision.dimensions);
}

// A null argument keeps the stored vector. The angles are derived again in either case, and
// UpdateLeafCorners uses them to turn the leaf cards.
void CSpeedTreeRT::SetCamera(const float* position, const float* direction) {
  SZibarSptGlobals& globals = ZibarSptGlobals();
  if (position) std::memcpy(globals.m_cameraPosition, position, sizeof globals.m_cameraPosition);
  if (direction) std::memcpy(globals.m_cameraDirection, direction, sizeof globals.m_cameraDirection);
  const float* d = globals.m_cameraDirection;
  globals.m_cameraAzimuth = std::atan2(d[1], d[0]);
  // The forest passes a column of view x projection, which need not be a unit vector.
  const float z = d[2] > 1.0f ? 1.0f : d[2] < -1.0f ? -1.0f : d[2];
  globals.m_cameraPitch = std::asin(z);
  // Every card faces the camera, so the corners of all living models are now out of date. They are
  // only marked here, not recomputed.
  for (SZibarSptModel* model = SZibarSptModel::ms_pFirst; model; model = model->m_pNext)
    model->m_leafCornersNeedUpdate = true;
}

void CSpeedTreeRT::SetTime(float seconds) {
  ZibarSptGlobals().m_time = seconds;
  for (SZibarSptModel* model = SZibarSptModel::ms_pFirst; model; model = model->m_pNext) {
    // Without rocking the corner angles do not depend on time, so those models keep their corners.
    if (model->m_leafRocking) model->m_leafCornersNeedUpdate = true;
  }
}

// The pointer lasts only until the next error replaces the text, so copy it to keep it.
const char* CSpeedTreeRT::GetCurrentError() {
  return ZibarSptGlobals().m_lastError.c_str();
}
