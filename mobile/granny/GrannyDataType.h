// Data-type definitions: sizes, members by name, conversion of one member or one object between
// layouts, and the copy plans that convert whole vertex arrays.
#pragma once

#include <cstdint>

#include "granny.h"

namespace ZibarGranny {

// Size of one element of a member type other than an inline record (0 for inline records, the end
// member and the types without storage).
int GetFixedElementSize(int32_t type);
bool IsScalarType(int32_t type);
// Element count of a member: widths below 2 count as one.
inline int GetElementCount(const granny_data_type_definition* member) {
  return member->ArrayWidth > 1 ? member->ArrayWidth : 1;
}

int GetMemberSize(const granny_data_type_definition* member);
int GetObjectSize(const granny_data_type_definition* definition);
// The first member of that name (case-sensitive) and its byte offset; null when there is none.
const granny_data_type_definition* FindMember(const granny_data_type_definition* definition, const char* name,
                                              int* offset);
void ConvertMember(const granny_data_type_definition* sourceMember, const void* source,
                   const granny_data_type_definition* destinationMember, void* destination);

// One step of a vertex conversion: a byte copy when directCopy is not 0, else ConvertMember (a null
// source member zeroes the destination member).
struct SVertexCopyOp {
  const granny_data_type_definition* source;
  const granny_data_type_definition* destination;
  int32_t sourceOffset;
  int32_t destinationOffset;
  int32_t directCopy;
};

// The steps that fill the destination's members from the source's, leaving out the excluded names
// (their bytes are left as they are). Returns the number of steps written, at most `capacity`.
int BuildVertexCopyPlan(const granny_data_type_definition* source,
                        const granny_data_type_definition* destination, SVertexCopyOp* ops, int capacity,
                        const char* const* excludedNames, int excludedCount);
void RunVertexCopyPlan(const SVertexCopyOp* ops, int count, const void* sourceVertex,
                       void* destinationVertex);

// IEEE 754 half precision.
double HalfToDouble(uint16_t half);
uint16_t FloatToHalf(float value);

}  // namespace ZibarGranny
