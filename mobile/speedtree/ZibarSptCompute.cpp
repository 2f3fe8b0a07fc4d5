// Preparing a loaded model once (size scale, transform, texture flip, the tables geometry requests
// point into) and the leaf corner update that turns every card to the camera and rocks it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>

#include "ZibarSptGlobals.h"
#include "ZibarSptModel.h"

namespace {

void Scale(float* values, size_t count, float scale) {
  for (size_t i = 0; i < count; ++i) values[i] *= scale;
}

// Row vectors times a row-major 4x4 matrix: points take the translation, directions do not.
void TransformPoints(std::vector<float>& xyz, const float* m) {
  // The bound skips an incomplete last triple and copes with an empty vector: with 7 floats, the
  // triples at 0 and 3 are handled and the last float stays as it is.
  for (size_t i = 0; i + 2 < xyz.size(); i += 3) {
    // All three inputs are read first because the results overwrite them in place.
    const float x = xyz[i], y = xyz[i + 1], z = xyz[i + 2];
    xyz[i] = x * m[0] + y * m[4] + z * m[8] + m[12];
    xyz[i + 1] = x * m[1] + y * m[5] + z * m[9] + m[13];
    xyz[i + 2] = x * m[2] + y * m[6] + z * m[10] + m[14];
  }
}

void TransformDirections(std::vector<float>& xyz, const float* m) {
  for (size_t i = 0; i + 2 < xyz.size(); i += 3) {
    const float x = xyz[i], y = xyz[i + 1], z = xyz[i + 2];
    xyz[i] = x * m[0] + y * m[4] + z * m[8];
    xyz[i + 1] = x * m[1] + y * m[5] + z * m[9];
    xyz[i + 2] = x * m[2] + y * m[6] + z * m[10];
  }
}

// A copy of (s, t) pairs with every t negated when flipping.
void CopyTexCoords(float* out, const float* in, size_t count, bool flip) {
  // Odd positions hold t, so a flipped pair (0.25, 0.75) becomes (0.25, -0.75).
  for (size_t i = 0; i < count; ++i) out[i] = flip && (i & 1) ? -in[i] : in[i];
}

std::vector<float> TexCoordsCopy(const std::vector<float>& in, bool flip) {
  std::vector<float> out(in.size());
  CopyTexCoords(out.data(), in.data(), in.size(), flip);
  return out;
}

// Brings branches or fronds into their final form. The scale comes before the matrix, so the
// matrix's translation is not scaled: x = 2 with scale 3 and translation 10 gives 16, not 36.
void ComputeIndexed(SZibarSptIndexed& part, float scale, const float* matrix, int windMethod, bool flip) {
  if (scale != 1.0f) Scale(part.m_coords.data(), part.m_coords.size(), scale);
  if (matrix) {
    TransformPoints(part.m_coords, matrix);
    TransformDirections(part.m_normals, matrix);
    TransformDirections(part.m_binormals, matrix);
    TransformDirections(part.m_tangents, matrix);
  }
  part.m_flippedTexCoords0 = TexCoordsCopy(part.m_texCoords0, flip);
  part.m_flippedTexCoords1 = TexCoordsCopy(part.m_texCoords1, flip);
  if (windMethod == 1) {
    // Copied after scale and transform, so the wind copy starts from the final coordinates.
    part.m_windCoords = part.m_coords;
  } else {
    part.m_windCoords.clear();
  }
}

// The clusters a level's leaves use, each once, and every leaf's pointers into the level's tables.
// A leaf names its cluster by one byte, so a level's corner table holds at most 256 cards, and only
// those its leaves use: the tables grow with the file, not with levels times clusters.
void ComputeLeafLod(SZibarSptLeafLod& lod, const std::vector<float>& mapTexCoords) {
  // Maps each cluster to its place in the compact table, with -1 for not yet seen. Leaves using
  // clusters 7, 3, 7 give slots 0, 1, 0 and a table of two cards, 32 floats.
  int slotOfCluster[256];
  std::fill(std::begin(slotOfCluster), std::end(slotOfCluster), -1);
  lod.m_usedClusters.clear();
  for (uint8_t cluster : lod.m_clusterIndices) {
    if (slotOfCluster[cluster] >= 0) continue;
    slotOfCluster[cluster] = static_cast<int>(lod.m_usedClusters.size());
    lod.m_usedClusters.push_back(cluster);
  }
  // The table gets its full size before any pointer into it is taken. Resizing it later would
  // leave m_leafCorners dangling, so updates must write in place.
  lod.m_cornerTable.assign(lod.m_usedClusters.size() * 16, 0.0f);
  lod.m_leafMapTexCoords.resize(lod.m_mapIndices.size());
  for (size_t leaf = 0; leaf < lod.m_mapIndices.size(); ++leaf)
    lod.m_leafMapTexCoords[leaf] = mapTexCoords.data() + lod.m_mapIndices[leaf] * 8;
  lod.m_leafCorners.resize(lod.m_clusterIndices.size());
  for (size_t leaf = 0; leaf < lod.m_clusterIndices.size(); ++leaf)
    lod.m_leafCorners[leaf] = lod.m_cornerTable.data() + slotOfCluster[lod.m_clusterIndices[leaf]] * 16;
}

}  // namespace

// Must run once per model, which CSpeedTreeRT::Compute ensures. The flipped leaf map table has to
// be finished before the leaf levels, because ComputeLeafLod stores pointers into it.
void SZibarSptModel::Compute(const float* matrix) {
  const bool flip = ZibarSptGlobals().m_textureFlip;
  m_textureFlip = flip;

  float scale = 1.0f;
  // A requested size of 30 for a tree of 20 gives 1.5. If either size is not positive, the scale
  // stays 1.
  if (m_requestedSize > 0.0f && m_header.treeSize > 0.0f) scale = m_requestedSize / m_header.treeSize;
  // Snaps rounding noise to exactly 1, so the tests against 1.0f below skip needless scaling.
  if (std::fabs(scale - 1.0f) <= 0.000001f) scale = 1.0f;
  m_sizeScale = scale;

  ComputeIndexed(m_branches, scale, matrix, m_windMethods[kSptBranch], flip);
  ComputeIndexed(m_fronds, scale, matrix, m_windMethods[kSptFrond], flip);

  m_flippedLeafMapTexCoords = TexCoordsCopy(m_leafMapTexCoords, flip);
  const size_t maps = m_leafMapTexCoords.size() / 8;
  for (size_t map = 0; map < maps && map < m_leafMapUnflipped.size(); ++map) {
    // Maps marked as unflipped get their original eight floats, four (s, t) pairs, back from the
    // untouched source table.
    if (m_leafMapUnflipped[map])
      std::memcpy(&m_flippedLeafMapTexCoords[map * 8], &m_leafMapTexCoords[map * 8], 8 * sizeof(float));
  }

  // Sixteen floats per cluster: four corners of x, y, z and a zero.
  m_clusterCorners.assign(m_leafClusters.size() * 16, 0.0f);
  for (SZibarSptLeafLod& lod : m_leafLods) {
    if (matrix || scale != 1.0f) {
      Scale(lod.m_centres.data(), lod.m_centres.size(), scale);
      if (matrix) TransformPoints(lod.m_centres, matrix);
    }
    ComputeLeafLod(lod, m_flippedLeafMapTexCoords);
    if (m_windMethods[kSptLeaf] == 1) {
      lod.m_windCentres = lod.m_centres;
    } else {
      lod.m_windCentres.clear();
    }
  }

  if (scale != 1.0f) {
    for (ZibarSpt::SLeafCluster& cluster : m_leafClusters) Scale(cluster.corners, 12, scale);
    Scale(m_header.boundingBox, 6, scale);
    m_billboard.halfWidth *= scale;
    m_billboard.bottom *= scale;
    m_billboard.top *= scale;
    Scale(m_billboard.fixedCorners, 12, scale);
  }

  CopyTexCoords(m_flippedBillboardTexCoords, m_billboard.texCoords, 8, flip);
  CopyTexCoords(m_flippedFixedTexCoords, m_billboard.fixedTexCoords, 8, flip);
  m_flipped360TexCoords = TexCoordsCopy(m_360TexCoords, flip);

  // The corner tables hold only zeros until UpdateLeafCorners has run, so the new model starts out
  // marked.
  m_leafCornersNeedUpdate = true;
  m_computed = true;
}

// Works in two passes: each cluster is rotated once, then every level copies the clusters it uses,
// scaled by its own factor. Leaves see the result through the pointers set up by ComputeLeafLod.
void SZibarSptModel::UpdateLeafCorners() {
  const SZibarSptGlobals& globals = ZibarSptGlobals();
  const float amplitude = m_header.rockingAmplitude;
  const float frequency = m_header.rockingFrequency;
  const float strength = m_windStrength;
  const float time = globals.m_time;

  for (size_t c = 0; c < m_leafClusters.size(); ++c) {
    const ZibarSpt::SLeafCluster& cluster = m_leafClusters[c];
    // With rocking on, the angle swings with time and grows with wind strength, and zero strength
    // gives no tilt. With it off, each cluster keeps a small fixed tilt from its own phase.
    const float rock =
        m_leafRocking
            ? amplitude * strength *
                  std::sin(m_rockingPhaseOffset + time * strength * frequency + cluster.rockingPhase)
            : amplitude / 1200.0f * std::sin(cluster.rockingPhase);
    // M = Rz(a) Ry(b) Rx(r), rotations of column vectors.
    const float a = globals.m_cameraAzimuth - std::numbers::pi_v<float> + cluster.azimuthOffset;
    // The half turn in a makes a card's local x axis point against the view direction. With both
    // offsets and the rock at 0, a camera looking along +x gives a = -pi and b = 0, which maps (1,
    // 0, 0) to (-1, 0, 0).
    const float b = globals.m_cameraPitch - cluster.pitchOffset;
    const float ca = std::cos(a), sa = std::sin(a);
    const float cb = std::cos(b), sb = std::sin(b);
    const float cr = std::cos(rock), sr = std::sin(rock);
    const float m[3][3] = {
        {ca * cb, ca * sb * sr - sa * cr, ca * sb * cr + sa * sr},
        {sa * cb, sa * sb * sr + ca * cr, sa * sb * cr - ca * sr},
        {-sb, cb * sr, cb * cr},
    };
    float* out = &m_clusterCorners[c * 16];
    for (int corner = 0; corner < 4; ++corner) {
      const float* in = &cluster.corners[corner * 3];
      for (int row = 0; row < 3; ++row)
        out[corner * 4 + row] = m[row][0] * in[0] + m[row][1] * in[1] + m[row][2] * in[2];
      out[corner * 4 + 3] = 0.0f;
    }
  }

  for (size_t level = 0; level < m_leafLods.size(); ++level) {
    SZibarSptLeafLod& lod = m_leafLods[level];
    const float factor = m_leafSizeFactors[level];
    for (size_t slot = 0; slot < lod.m_usedClusters.size(); ++slot) {
      // Slots follow the first-use order in m_usedClusters, the same order the leaf pointers were
      // built from.
      const float* in = &m_clusterCorners[lod.m_usedClusters[slot] * 16];
      float* out = &lod.m_cornerTable[slot * 16];
      for (int i = 0; i < 16; ++i) out[i] = in[i] * factor;
    }
  }
  m_leafCornersNeedUpdate = false;
}
