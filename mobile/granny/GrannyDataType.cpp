/*
 * Converts records described by type definitions, matching members by name and changing element
 * types on the way. Records are packed: a member's offset is the sum of the sizes before it, so
 * the size functions, FindMember and the conversion loops must agree on every size. ConvertMember
 * does the work for one member and calls itself for nested inline records. For vertices,
 * BuildVertexCopyPlan does the top-level name lookups once and RunVertexCopyPlan then applies the
 * result to one vertex per call. Destination members without a counterpart are zeroed.
 */
#include "GrannyDataType.h"

#include <cmath>
#include <cstring>

namespace ZibarGranny {
namespace {

// Bytes per element of each member type up to 22; inline records (1) are measured by their layout.
constexpr int kElementSizes[23] = {0, 0, 8, 12, 12, 16, 0, 20, 8, 68, 4, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 2, 8};

// Packed members can sit at unaligned addresses, for example a float after a single byte, so
// values go through memcpy rather than a pointer cast.
template <typename T>
T Load(const uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

template <typename T>
void Store(uint8_t* bytes, T value) {
  std::memcpy(bytes, &value, sizeof value);
}

// Double is the common form between any two scalar types: it holds 32-bit integers, floats and
// halves exactly, so reading loses nothing for them.
double ReadScalar(int32_t type, const uint8_t* element) {
  switch (type) {
    case GrannyReal32Member:
      return Load<float>(element);
    case GrannyInt8Member:
      return Load<int8_t>(element);
    case GrannyUInt8Member:
      return Load<uint8_t>(element);
    case GrannyNormalInt8Member:
      // Normalised signed values divide by the positive maximum, so 127 reads as 1 and -127 as -1.
      return Load<int8_t>(element) / 127.0;
    case GrannyNormalUInt8Member:
      return Load<uint8_t>(element) / 255.0;
    case GrannyInt16Member:
      return Load<int16_t>(element);
    case GrannyUInt16Member:
      return Load<uint16_t>(element);
    case GrannyNormalInt16Member:
      return Load<int16_t>(element) / 32767.0;
    case GrannyNormalUInt16Member:
      return Load<uint16_t>(element) / 65535.0;
    case GrannyInt32Member:
      return Load<int32_t>(element);
    case GrannyUInt32Member:
      return Load<uint32_t>(element);
    case GrannyReal16Member:
      return HalfToDouble(Load<uint16_t>(element));
    default:
      return 0;
  }
}

// Clamped, then truncated toward zero; NaN stores 0.
template <typename T>
T ClampToInteger(double value, double lowest, double highest) {
  // NaN must go first: it passes both comparisons below, and casting it or an out-of-range value
  // to an integer is undefined.
  if (std::isnan(value)) return 0;
  if (value < lowest) value = lowest;
  if (value > highest) value = highest;
  return static_cast<T>(value);
}

template <typename T>
T Normalise(double value, double scale, double lowest, double highest) {
  return ClampToInteger<T>(std::floor(value * scale + 0.5), lowest, highest);
}

// Converting a double outside the float range is undefined, hence the explicit infinities; a NaN
// fails both tests and passes through.
float ToFloat(double value) {
  // Beyond the float range the nearest float is the infinity of that sign.
  if (value > 3.4028234663852886e38) return INFINITY;
  if (value < -3.4028234663852886e38) return -INFINITY;
  return static_cast<float>(value);
}

// Plain integers lose their fraction and saturate, so 2.9 stores 2 and 300 stores 127 in an Int8,
// while normalised ones round. A type that is not scalar leaves the element untouched.
void WriteScalar(int32_t type, double value, uint8_t* element) {
  switch (type) {
    case GrannyReal32Member:
      Store(element, ToFloat(value));
      break;
    case GrannyInt8Member:
      Store(element, ClampToInteger<int8_t>(value, -128, 127));
      break;
    case GrannyUInt8Member:
      Store(element, ClampToInteger<uint8_t>(value, 0, 255));
      break;
    case GrannyNormalInt8Member:
      // The lower bound is -127, not -128, so that the range stays symmetric and -1 reads back as
      // exactly -1.
      Store(element, Normalise<int8_t>(value, 127, -127, 127));
      break;
    case GrannyNormalUInt8Member:
      Store(element, Normalise<uint8_t>(value, 255, 0, 255));
      break;
    case GrannyInt16Member:
      Store(element, ClampToInteger<int16_t>(value, -32768, 32767));
      break;
    case GrannyUInt16Member:
      Store(element, ClampToInteger<uint16_t>(value, 0, 65535));
      break;
    case GrannyNormalInt16Member:
      Store(element, Normalise<int16_t>(value, 32767, -32767, 32767));
      break;
    case GrannyNormalUInt16Member:
      Store(element, Normalise<uint16_t>(value, 65535, 0, 65535));
      break;
    case GrannyInt32Member:
      Store(element, ClampToInteger<int32_t>(value, -2147483648.0, 2147483647.0));
      break;
    case GrannyUInt32Member:
      Store(element, ClampToInteger<uint32_t>(value, 0, 4294967295.0));
      break;
    case GrannyReal16Member:
      Store(element, FloatToHalf(ToFloat(value)));
      break;
    default:
      break;
  }
}

// The comparison is exact and case-sensitive. Unnamed members can't be excluded, and null entries
// in the list are skipped.
bool IsExcluded(const char* name, const char* const* excludedNames, int excludedCount) {
  if (!name) return false;
  for (int i = 0; i < excludedCount; ++i) {
    if (excludedNames[i] && std::strcmp(name, excludedNames[i]) == 0) return true;
  }
  return false;
}

}  // namespace

// Returns 0 for types outside the table, so a member of unknown type takes no room in the computed
// layout.
int GetFixedElementSize(int32_t type) {
  return type >= 0 && type < 23 ? kElementSizes[type] : 0;
}

// Relies on the scalar types being numbered without gaps from Real32 to Real16.
bool IsScalarType(int32_t type) {
  return type >= GrannyReal32Member && type <= GrannyReal16Member;
}

// Recurses through GetObjectSize for inline records, whose size depends on their own members. The
// element count multiplies the result, so an array of three floats measures 12 bytes.
int GetMemberSize(const granny_data_type_definition* member) {
  const int element = member->Type == GrannyInlineMember ? GetObjectSize(member->ReferenceType)
                                                         : GetFixedElementSize(member->Type);
  return element * GetElementCount(member);
}

// A null definition measures 0. The list must finish with an end member, as nothing else stops the
// walk.
int GetObjectSize(const granny_data_type_definition* definition) {
  int size = 0;
  for (const granny_data_type_definition* member = definition; member && member->Type != GrannyEndMember;
       ++member)
    size += GetMemberSize(member);
  return size;
}

// The first member with the exact name wins, and nested inline records are not searched. On
// failure offset is left as it was, so callers set it to 0 beforehand.
const granny_data_type_definition* FindMember(const granny_data_type_definition* definition, const char* name,
                                              int* offset) {
  if (!definition || !name) return nullptr;
  int position = 0;
  for (const granny_data_type_definition* member = definition; member->Type != GrannyEndMember; ++member) {
    if (member->Name && std::strcmp(member->Name, name) == 0) {
      if (offset) *offset = position;
      return member;
    }
    // Adds the size after the name test, so position is where the current member starts. In
    // GrannyPNT332VertexType, TextureCoordinates0 is found at 12 + 12 = 24.
    position += GetMemberSize(member);
  }
  return nullptr;
}

// Fills all of the destination member's bytes in each branch, so the caller need not clear them.
// The two buffers must not overlap, since the copies use memcpy.
void ConvertMember(const granny_data_type_definition* sourceMember, const void* source,
                   const granny_data_type_definition* destinationMember, void* destination) {
  const uint8_t* from = static_cast<const uint8_t*>(source);
  uint8_t* to = static_cast<uint8_t*>(destination);
  const int destinationSize = GetMemberSize(destinationMember);
  if (!sourceMember) {
    std::memset(to, 0, destinationSize);
    return;
  }
  const int32_t sourceType = sourceMember->Type, destinationType = destinationMember->Type;
  const int n = GetElementCount(sourceMember), m = GetElementCount(destinationMember);

  if (IsScalarType(sourceType) && IsScalarType(destinationType)) {
    const int sourceElement = GetFixedElementSize(sourceType),
              destinationElement = GetFixedElementSize(destinationType);
    // Equal types are copied as bytes, which also preserves NaN bits and skips the trip through
    // double. Two floats going into three copy 8 bytes and zero the last 4; extra source elements
    // are dropped.
    if (sourceType == destinationType) {
      const int copied = (n < m ? n : m) * sourceElement;
      std::memcpy(to, from, copied);
      std::memset(to + copied, 0, destinationSize - copied);
      return;
    }
    for (int i = 0; i < m; ++i) {
      uint8_t* element = to + i * destinationElement;
      if (i < n)
        WriteScalar(destinationType, ReadScalar(sourceType, from + i * sourceElement), element);
      else
        std::memset(element, 0, destinationElement);
    }
    return;
  }

  // Members that are not scalars are copied whole only when type and size agree. For inline
  // records the definition pointer must match too, as two layouts can share a size and still order
  // their fields differently. Any pointers inside are copied, not followed.
  if (sourceType == destinationType && GetMemberSize(sourceMember) == destinationSize &&
      (sourceType != GrannyInlineMember || sourceMember->ReferenceType == destinationMember->ReferenceType)) {
    std::memcpy(to, from, destinationSize);
    return;
  }
  // No conversion exists between an inline record and another kind, or between unequal members
  // that are not inline, so the result is zero.
  if (sourceType != GrannyInlineMember || destinationType != GrannyInlineMember) {
    std::memset(to, 0, destinationSize);
    return;
  }

  // Two inline records of different layouts: member by member, by name, element by element.
  const granny_data_type_definition* sourceLayout = sourceMember->ReferenceType;
  const granny_data_type_definition* destinationLayout = destinationMember->ReferenceType;
  const int sourceStride = GetObjectSize(sourceLayout), destinationStride = GetObjectSize(destinationLayout);
  for (int i = 0; i < m; ++i) {
    uint8_t* element = to + i * destinationStride;
    // Destination elements beyond the source's count have nothing to read and are cleared.
    if (i >= n) {
      std::memset(element, 0, destinationStride);
      continue;
    }
    int destinationOffset = 0;
    for (const granny_data_type_definition* sub = destinationLayout; sub && sub->Type != GrannyEndMember;
         ++sub) {
      int sourceOffset = 0;
      const granny_data_type_definition* match =
          sub->Name ? FindMember(sourceLayout, sub->Name, &sourceOffset) : nullptr;
      // With no match the null member makes the nested call zero the field. The destination offset
      // advances either way, keeping later fields in place.
      ConvertMember(match, from + i * sourceStride + sourceOffset, sub, element + destinationOffset);
      destinationOffset += GetMemberSize(sub);
    }
  }
}

// Returns the number of ops written. Ops point into both type definitions, which must outlive the
// plan. Members that find no room get no op, so capacity must cover the wanted members.
int BuildVertexCopyPlan(const granny_data_type_definition* source,
                        const granny_data_type_definition* destination, SVertexCopyOp* ops, int capacity,
                        const char* const* excludedNames, int excludedCount) {
  int count = 0, destinationOffset = 0;
  for (const granny_data_type_definition* member = destination; member && member->Type != GrannyEndMember;
       ++member) {
    const int size = GetMemberSize(member);
    // An excluded member gets no op, so running the plan leaves its bytes as they were, unlike an
    // unmatched member, which is zeroed.
    if (!IsExcluded(member->Name, excludedNames, excludedCount) && count < capacity) {
      int sourceOffset = 0;
      const granny_data_type_definition* match =
          member->Name ? FindMember(source, member->Name, &sourceOffset) : nullptr;
      // With the same scalar type and element count the bytes are already right, so the op stores
      // a size for a plain memcpy. Three floats to three floats stores 12; three floats to two
      // stores 0 and goes through ConvertMember.
      const bool direct = match && IsScalarType(match->Type) && match->Type == member->Type &&
                          GetElementCount(match) == GetElementCount(member);
      ops[count++] = {match, member, match ? sourceOffset : 0, destinationOffset, direct ? size : 0};
    }
    // Must advance for skipped members too, or later ones would be written at the wrong place.
    destinationOffset += size;
  }
  return count;
}

void RunVertexCopyPlan(const SVertexCopyOp* ops, int count, const void* sourceVertex,
                       void* destinationVertex) {
  const uint8_t* from = static_cast<const uint8_t*>(sourceVertex);
  uint8_t* to = static_cast<uint8_t*>(destinationVertex);
  for (int i = 0; i < count; ++i) {
    const SVertexCopyOp& op = ops[i];
    if (op.directCopy)
      std::memcpy(to + op.destinationOffset, from + op.sourceOffset, op.directCopy);
    else
      ConvertMember(op.source, from + op.sourceOffset, op.destination, to + op.destinationOffset);
  }
}

// Every half fits a double exactly. 0x3C00 has exponent 15 and mantissa 0, giving 1024 x 2^-10 =
// 1; with exponent 0 there is no implicit bit, and the smallest step is 2^-24.
double HalfToDouble(uint16_t half) {
  const int sign = half >> 15, exponent = (half >> 10) & 0x1F, mantissa = half & 0x3FF;
  double value;
  if (exponent == 0)
    value = std::ldexp(mantissa, -24);
  else if (exponent == 31)
    value = mantissa ? NAN : INFINITY;
  else
    value = std::ldexp(mantissa | 0x400, exponent - 25);
  return sign ? -value : value;
}

// Drops the low 13 mantissa bits without rounding, so 65535 becomes 65504, the largest finite
// half, while 65536 and above become infinity. Very small values keep just their sign.
uint16_t FloatToHalf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
  const int exponent = static_cast<int>((bits >> 23) & 0xFF);
  const uint32_t mantissa = bits & 0x7FFFFF;
  if (exponent == 255) {
    if (!mantissa) return sign | 0x7C00;
    const uint16_t kept = static_cast<uint16_t>(mantissa >> 13);
    return sign | 0x7C00 | (kept ? kept : 0x200);  // a NaN stays a NaN
  }
  const int halfExponent = exponent - 112;  // rebias from 127 to 15
  if (halfExponent >= 31) return sign | 0x7C00;
  if (halfExponent >= 1)
    return sign | static_cast<uint16_t>(halfExponent << 10) | static_cast<uint16_t>(mantissa >> 13);
  // Below this exponent the shift would leave zero anyway, and for the smallest values it would
  // reach 32 bits or more, which is undefined.
  if (exponent < 102) return sign;
  // Denormal: the implicit bit joins the mantissa, shifted down to the half's fixed exponent.
  return sign | static_cast<uint16_t>((mantissa | 0x800000) >> (126 - exponent));
}

}  // namespace ZibarGranny

using namespace ZibarGranny;

// The members pack to 32 bytes: position at 0, normal at 12 and texture coordinates at 24. The end
// entry stops the loops that walk the list.
granny_data_type_definition GrannyPNT332VertexType[] = {
    {GrannyReal32Member, "Position", nullptr, 3, {}},
    {GrannyReal32Member, "Normal", nullptr, 3, {}},
    {GrannyReal32Member, "TextureCoordinates0", nullptr, 2, {}},
    {GrannyEndMember, nullptr, nullptr, 0, {}},
};

// Shares its first 32 bytes with the layout above and adds a second texture coordinate pair at 24
// + 8 = 32, for 40 bytes in all.
granny_data_type_definition GrannyPNT3322VertexType[] = {
    {GrannyReal32Member, "Position", nullptr, 3, {}},
    {GrannyReal32Member, "Normal", nullptr, 3, {}},
    {GrannyReal32Member, "TextureCoordinates0", nullptr, 2, {}},
    {GrannyReal32Member, "TextureCoordinates1", nullptr, 2, {}},
    {GrannyEndMember, nullptr, nullptr, 0, {}},
};

// On failure, including a null object, a given result is filled with nulls rather than left alone.
// On success its Object points into the caller's object, so it is valid only as long as that is.
bool GrannyFindMatchingMember(const granny_data_type_definition* definition, const void* object,
                              const char* name, granny_variant* result) {
  int offset = 0;
  const granny_data_type_definition* member = object ? FindMember(definition, name, &offset) : nullptr;
  if (result) {
    result->Type = const_cast<granny_data_type_definition*>(member);
    result->Object = member ? static_cast<uint8_t*>(const_cast<void*>(object)) + offset : nullptr;
  }
  return member != nullptr;
}

// A null source or source type matches nothing, so the destination members are zeroed rather than
// left unset.
void GrannyConvertSingleObject(const granny_data_type_definition* sourceType, const void* source,
                               const granny_data_type_definition* destinationType, void* destination) {
  if (!destinationType || !destination) return;
  const uint8_t* from = static_cast<const uint8_t*>(source);
  uint8_t* to = static_cast<uint8_t*>(destination);
  int destinationOffset = 0;
  for (const granny_data_type_definition* member = destinationType; member->Type != GrannyEndMember;
       ++member) {
    int sourceOffset = 0;
    const granny_data_type_definition* match =
        from && member->Name ? FindMember(sourceType, member->Name, &sourceOffset) : nullptr;
    ConvertMember(match, from + sourceOffset, member, to + destinationOffset);
    destinationOffset += GetMemberSize(member);
  }
}
