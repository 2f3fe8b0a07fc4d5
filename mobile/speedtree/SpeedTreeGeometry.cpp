// Geometry requests: the level of each part chosen from the level of detail, neighbouring levels
// faded into each other by alpha-test values, billboards at the far end, and pointers into the
// computed model. Nothing is allocated or copied here; the billboard corners are written into the
// model, so one model serves one request at a time.
#include <cmath>
#include <cstring>
#include <numbers>

#include "SpeedTreeRT.h"
#include "ZibarSptGlobals.h"
#include "ZibarSptModel.h"

namespace {

using SIndexed = CSpeedTreeRT::SGeometry::SIndexed;
using SLeaf = CSpeedTreeRT::SGeometry::SLeaf;
using SBillboard = CSpeedTreeRT::SGeometry::SBillboard;

// Top of the alpha-test scale: a part given this value is treated as gone, and GetGeometry then
// reports level -1 for branches and fronds.
constexpr float kFadedOut = 255.0f;

float Clamp01(float value) {
  return value > 1.0f ? 1.0f : value >= 0.0f ? value : 0.0f;  // NaN becomes 0
}

// clamp(c, 0, 1)^p, held in [0, 1] so that a damaged exponent cannot push an alpha-test value
// outside the opaque value..255.
float FadePower(float c, float p) {
  // The inner clamp keeps a negative base away from pow, which would give NaN for a fractional
  // exponent. The outer one catches a zero base with a negative exponent, where pow returns
  // infinity.
  return Clamp01(std::pow(Clamp01(c), p));
}

// floor(value) clamped to [0, count - 1]; NaN gives 0.
int LevelIn(float value, int count) {
  // Written as a negated comparison so that NaN takes this exit too. Both range tests come before
  // the cast, because converting an out-of-range float to int is undefined.
  if (!(value >= 1.0f)) return 0;
  if (value >= static_cast<float>(count)) return count - 1;
  return static_cast<int>(value);
}

// Where a level of detail falls among the levels. When fading is set, the lower and upper pairs
// hold the two levels to draw together; otherwise level alone counts, drawn at the opaque value.
// Lower means a smaller index, which is the more detailed side.
struct STransition {
  bool fading = false;
  int level = 0;
  int lowerLevel = -1;
  int upperLevel = -1;
  float lowerAlpha;
  float upperAlpha = -1.0f;
};

// Splits x = 1 - value into levelCount equal steps and fades within fadeWidth on either side of
// each inner boundary. With 4 levels, width 0.05 and value 0.48, x is 0.52, the nearest boundary
// is f = 2 (0.5), and g = (0.5 + 0.05 - 0.52) / 0.1 = 0.3, so levels 1 and 2 are drawn together.
STransition GetTransition(const SZibarSptModel& model, float value, int levelCount) {
  STransition transition;
  transition.lowerAlpha = model.m_opaqueAlpha;
  if (levelCount <= 1) return transition;
  const float b = model.m_opaqueAlpha;
  const float x = 1.0f - Clamp01(value);
  const float n = static_cast<float>(levelCount);
  const float w = model.m_header.fadeWidth;
  const float k = model.m_header.fadeSharpness;
  const float p = model.m_header.fadeExponent;
  if (w > 0.0f) {
    const float f = std::floor(x * n + 0.5f);
    // The outer ends 0 and n are left out, since there is no level beyond them to fade with.
    if (f > 0.0f && f < n && std::fabs(x - f / n) <= w) {
      // g runs from 1 at the start of the band to 0 at its end, so o takes the upper level from
      // faded out to opaque while r does the reverse for the lower. With sharpness 0.25 and g =
      // 0.3, o is about 0.07 and r is 0.6: the upper level is nearly opaque before the lower has
      // gone.
      const float g = (f / n + w - x) / (2.0f * w);
      float o = 1.0f, r = 0.0f;
      // A sharpness of 1 or more would divide by zero or flip the signs, so o and r then keep
      // their starting values throughout the band.
      if (k < 1.0f) {
        o = (g - k) / (1.0f - k);
        r = 1.0f - g / (1.0f - k);
      }
      transition.fading = true;
      transition.upperLevel = static_cast<int>(f);
      transition.lowerLevel = transition.upperLevel - 1;
      transition.lowerAlpha = b + (kFadedOut - b) * FadePower(r, p);
      transition.upperAlpha = b + (kFadedOut - b) * FadePower(o, p);
      return transition;
    }
  }
  transition.level = LevelIn(x * n, levelCount);
  return transition;
}

template <typename T>
const T* Ptr(const std::vector<T>& values) {
  // data() on an empty vector need not be null, so absent arrays are turned into null explicitly.
  return values.empty() ? nullptr : values.data();
}

// Points out at one level's strips and at the vertex arrays that all levels share. A level outside
// the range, such as -1, leaves the strips empty but still fills the vertex arrays.
void FillIndexed(SIndexed& out, const SZibarSptIndexed& part, int level, int lightingMethod, int windMethod,
                 bool branches) {
  // Reset first, so that pointers skipped by the branches below don't survive from an earlier
  // request.
  out = SIndexed{};
  if (level >= 0 && static_cast<uint32_t>(level) < part.LevelCount()) {
    out.m_usStripCount = part.m_levelStripCounts[level];
    // A level without strips may have a first index equal to the array size, so the elements are
    // addressed only when there is at least one.
    if (out.m_usStripCount) {
      const uint32_t first = part.m_levelFirstStrips[level];
      out.m_pStripLengths = &part.m_stripLengths[first];
      out.m_pStrips = &part.m_stripPointers[first];
    }
  }
  out.m_usVertexCount = static_cast<unsigned short>(part.m_vertexCount);
  if (part.m_vertexCount == 0) return;
  if (lightingMethod == 1) {
    out.m_pColors = Ptr(part.m_colors);
    if (branches && (part.m_flags & ZibarSpt::kBranchTangentsWhenLit)) {
      out.m_pBinormals = Ptr(part.m_binormals);
      out.m_pTangents = Ptr(part.m_tangents);
    }
  } else {
    out.m_pNormals = Ptr(part.m_normals);
    out.m_pBinormals = Ptr(part.m_binormals);
    out.m_pTangents = Ptr(part.m_tangents);
  }
  // Wind method 1 takes the wind-moved coordinates when the model has them and falls back to the
  // resting ones.
  out.m_pCoords =
      windMethod == 1 && !part.m_windCoords.empty() ? part.m_windCoords.data() : Ptr(part.m_coords);
  out.m_pTexCoords0 = Ptr(part.m_flippedTexCoords0);
  out.m_pTexCoords1 = Ptr(part.m_flippedTexCoords1);
  if (windMethod != 2) {
    out.m_pWindWeights = Ptr(part.m_windWeights);
    out.m_pWindMatrixIndices = Ptr(part.m_windMatrixIndices);
  }
}

// The slot is marked active with its alpha and level even if the level is out of range or has no
// leaves; the leaf count is then zero and the pointers keep their defaults.
void FillLeaf(SLeaf& out, const SZibarSptModel& model, int level, float alpha) {
  out = SLeaf{};
  out.m_bIsActive = true;
  out.m_fAlphaTestValue = alpha;
  out.m_nLevel = level;
  if (level < 0 || static_cast<size_t>(level) >= model.m_leafLods.size()) return;
  const SZibarSptLeafLod& lod = model.m_leafLods[level];
  out.m_usLeafCount = static_cast<unsigned short>(lod.m_leafCount);
  if (lod.m_leafCount == 0) return;
  const int lightingMethod = model.m_lightingMethods[kSptLeaf];
  const int windMethod = model.m_windMethods[kSptLeaf];
  out.m_pLeafMapIndices = Ptr(lod.m_mapIndices);
  out.m_pLeafClusterIndices = Ptr(lod.m_clusterIndices);
  out.m_pCenterCoords =
      windMethod == 1 && !lod.m_windCentres.empty() ? lod.m_windCentres.data() : Ptr(lod.m_centres);
  out.m_pLeafMapTexCoords = Ptr(lod.m_leafMapTexCoords);
  out.m_pLeafCorners = Ptr(lod.m_leafCorners);
  if (lightingMethod == 1) {
    out.m_pColors = Ptr(lod.m_colorsPrecomputed);
  } else {
    out.m_pColors = Ptr(lod.m_colors);
    out.m_pNormals = Ptr(lod.m_normals);
    out.m_pBinormals = Ptr(lod.m_binormals);
    out.m_pTangents = Ptr(lod.m_tangents);
  }
  if (windMethod != 2) {
    out.m_pWindWeights = Ptr(lod.m_windWeights);
    out.m_pWindMatrixIndices = Ptr(lod.m_windMatrixIndices);
  }
}

// Fills both leaf slots, the second being in use only during a fade. A leafLevel of zero or more
// overrides the level of detail; otherwise mode 3 holds level 0, mode 1 fades, and other modes
// switch abruptly.
void FillLeaves(CSpeedTreeRT::SGeometry& geometry, const SZibarSptModel& model, float lodLevel,
                bool billboardLevel, short leafLevel) {
  SLeaf& first = geometry.m_sLeaves[0];
  SLeaf& second = geometry.m_sLeaves[1];
  const int n = model.m_header.leafLevelCount;
  // The billboard counts as one more level after the last leaf level. With 3 leaf levels and
  // lodLevel 0.1, an abrupt switch gives 0.9 * 4 = 3.6, so level 3, which has no leaves and clears
  // both slots.
  const int m = billboardLevel ? n + 1 : n;
  const float b = model.m_opaqueAlpha;
  int level = leafLevel;
  if (leafLevel < 0) {
    const uint16_t mode = model.m_header.leafLevelMode;
    if (mode == 3) {
      level = 0;
    } else if (mode == 1) {
      const STransition transition = GetTransition(model, lodLevel, m);
      if (transition.fading) {
        FillLeaf(first, model, transition.lowerLevel, transition.lowerAlpha);
        // An upper level equal to n is the billboard, which FillBillboards draws. GetGeometry
        // calls GetTransition with the same level count, so the two alphas belong to one fade.
        if (transition.upperLevel < n) {
          FillLeaf(second, model, transition.upperLevel, transition.upperAlpha);
        } else {
          second = SLeaf{};
        }
      } else {
        if (transition.level < n) {
          FillLeaf(first, model, transition.level, b);
        } else {
          first = SLeaf{};
        }
        second = SLeaf{};
      }
      return;
    } else {
      level = m == 0 ? 0 : LevelIn((1.0f - Clamp01(lodLevel)) * static_cast<float>(m), m);
    }
  }
  if (level >= n) {
    first = SLeaf{};
  } else {
    FillLeaf(first, model, level, b);
  }
  second = SLeaf{};
}

// Builds an upright card through the tree's axis, its width at right angles to the camera azimuth.
// At azimuth 0 and half width 5 the corners lie at x = 0, y = 5 and -5.
void FillBillboards(CSpeedTreeRT::SGeometry& geometry, SZibarSptModel& model, float alpha) {
  const ZibarSpt::SBillboardRecord& record = model.m_billboard;
  const SZibarSptGlobals& globals = ZibarSptGlobals();
  SBillboard& first = geometry.m_sBillboards[0];
  SBillboard& second = geometry.m_sBillboards[1];

  const float azimuth = globals.m_cameraAzimuth;
  const float s = std::sin(azimuth), c = std::cos(azimuth);
  const float w = record.halfWidth;
  float* corners = model.m_billboardCorners[0];
  const float quad[12] = {-s * w, c * w,  record.bottom, s * w,  -c * w, record.bottom,
                          s * w,  -c * w, record.top,    -s * w, c * w,  record.top};
  // The caller receives a pointer to the corners, so they must live in the model and not in this
  // local array.
  std::memcpy(corners, quad, sizeof quad);
  first = {true, model.m_flippedBillboardTexCoords, corners, alpha};
  second = SBillboard{};

  const uint32_t images = record.imageCount;
  // Each image takes 8 floats, four corner pairs; the size test keeps the indexing below inside
  // the array.
  if ((model.m_header.flags & ZibarSpt::kHas360Images) && images != 0 &&
      model.m_flipped360TexCoords.size() >= 8ull * images) {
    const float count = static_cast<float>(images);
    // The azimuth counted in image steps, then wrapped into one turn. With 8 images, the first at
    // 0, an azimuth of -0.2 gives -0.25, wrapped to 7.75: image 7, with image 0 as the next.
    float e = (azimuth - record.firstImageAzimuth) / (2.0f * std::numbers::pi_v<float> / count);
    e = e - std::floor(e / count) * count;
    const float whole = std::floor(e);
    // e lies in [0, B) but for rounding (B itself) and a camera without a direction (NaN).
    const uint32_t image = whole >= 0.0f && whole <= count ? static_cast<uint32_t>(whole) % images : 0;
    const float q = e - whole;
    const float k = model.m_header.fadeSharpness;
    const float p = model.m_header.fadeExponent;
    float i = 1.0f, j = 0.0f;
    if (k < 1.0f) {
      i = (q - k) / (1.0f - k);
      j = 1.0f - q / (1.0f - k);
    }
    // The first card shows the next image and the second the current one. As q goes from 0 to 1
    // the next turns opaque and the current fades out, so stepping to a new image causes no jump.
    first.m_pTexCoords = &model.m_flipped360TexCoords[((image + 1) % images) * 8];
    first.m_fAlphaTestValue = kFadedOut - (kFadedOut - alpha) * (1.0f - FadePower(j, p));
    std::memcpy(model.m_billboardCorners[1], corners, sizeof quad);
    second = {true, &model.m_flipped360TexCoords[image * 8], model.m_billboardCorners[1],
              kFadedOut - (kFadedOut - alpha) * (1.0f - FadePower(i, p))};
  }

  if (model.m_header.flags & ZibarSpt::kHasFixedBillboard) {
    geometry.m_sFixedBillboard = {true, model.m_flippedFixedTexCoords, record.fixedCorners, alpha};
  } else {
    geometry.m_sFixedBillboard = SBillboard{};
  }
}

}  // namespace

// Fills the requested parts and leaves the others in geometry untouched, as it does everything
// when the model has not been computed. A negative level asks for one chosen from the level of
// detail.
void CSpeedTreeRT::GetGeometry(SGeometry& geometry, unsigned long parts, short branchLevel, short frondLevel,
                               short leafLevel) {
  SZibarSptModel& model = *m_pModel;
  if (!model.m_computed) return;
  const ZibarSpt::SHeader& header = model.m_header;
  const float b = model.m_opaqueAlpha;
  const float x = 1.0f - Clamp01(m_fLodLevel);
  const int leafLevels = header.leafLevelCount;

  // Whether the billboard shows, the alpha of the geometry (a) and of the billboard (h).
  const bool billboardLevel =
      ZibarSptGlobals().m_dropToBillboard && (header.flags & ZibarSpt::kHasBillboardLevel);
  bool billboardShown = false;
  // Settled before any part is filled, because branches and fronds use a to fade against the
  // billboard. Before the billboard's fade begins a stays opaque; past it a is faded out and h is
  // opaque.
  float a = b, h = -1.0f;
  if (billboardLevel) {
    const STransition transition = GetTransition(model, m_fLodLevel, leafLevels + 1);
    if (transition.fading && transition.upperLevel == leafLevels) {
      billboardShown = true;
      a = transition.lowerAlpha;
      h = transition.upperAlpha;
    } else if (!transition.fading && transition.level == leafLevels) {
      billboardShown = true;
      a = kFadedOut;
      h = b;
    }
  }

  if (parts & GEOMETRY_BRANCHES) {
    const int n = header.branchLevelCount;
    // Branches spread over their own levels without a billboard step; a alone takes them away at
    // the far end.
    const int level = branchLevel >= 0 ? branchLevel : n == 0 ? -1 : LevelIn(x * static_cast<float>(n), n);
    FillIndexed(geometry.m_sBranches, model.m_branches, level, model.m_lightingMethods[kSptBranch],
                model.m_windMethods[kSptBranch], true);
    geometry.m_sBranches.m_nLevel = a >= kFadedOut ? -1 : level;
    geometry.m_sBranches.m_fAlphaTestValue = a;
  }

  if (parts & GEOMETRY_FRONDS) {
    const int n = header.frondLevelCount;
    const int m = billboardLevel ? n + 1 : n;
    int level = frondLevel;
    if (frondLevel < 0) {
      level = m == 0 ? -1 : LevelIn(x * static_cast<float>(m), m);
      // The extra step stands for the billboard, where no frond level is drawn.
      if (level >= n) level = -1;
    }
    FillIndexed(geometry.m_sFronds, model.m_fronds, level, model.m_lightingMethods[kSptFrond],
                model.m_windMethods[kSptFrond], false);
    geometry.m_sFronds.m_nLevel = a >= kFadedOut ? -1 : level;
    geometry.m_sFronds.m_fAlphaTestValue = a;
  }

  if (parts & GEOMETRY_LEAVES) {
    // Must come before FillLeaves, which hands out pointers to the leaf corners.
    if (model.m_leafCornersNeedUpdate) model.UpdateLeafCorners();
    FillLeaves(geometry, model, m_fLodLevel, billboardLevel, leafLevel);
  }

  if (parts & GEOMETRY_BILLBOARDS) {
    if (billboardShown) {
      FillBillboards(geometry, model, h);
    } else {
      // Cleared so that a geometry reused from a farther view doesn't keep its old billboards.
      geometry.m_sBillboards[0] = SBillboard{};
      geometry.m_sBillboards[1] = SBillboard{};
      geometry.m_sFixedBillboard = SBillboard{};
    }
  }
}
