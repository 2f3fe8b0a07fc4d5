// The model runtime's interface: converted .gr2 files mapped into memory, their structures read in
// place, data types and vertex conversion, poses and skinning, animation controls and sampling.
//
// The structures below are the file's own bytes after loading: 64-bit little-endian, packed with no
// gaps, pointers 8 bytes wide. Fields the runtime and the model layer never read are kept as
// padding so that every offset matches the file. A loaded file has been checked (see
// GrannyReadEntireFileFromMemory): every pointer read through these structures is null or lies in
// the file's memory with room for what it counts, and arrays of floats, indices and pointers are
// aligned to their element. Read fields by value: a reference to a field of a packed record (as
// std::min takes) may be misaligned.
#pragma once

#include <cstdint>

// The runtime's in-memory file (GrannyFile.h); callers only pass it back.
struct granny_file;

#pragma pack(push, 1)

// One member of a data-type definition; an array of them ends at a member of type 0.
struct granny_data_type_definition {
  int32_t Type;
  const char* Name;
  granny_data_type_definition* ReferenceType;
  int32_t ArrayWidth;  // 0 and 1 both mean one element
  uint8_t Unread[20];
};

struct granny_variant {
  granny_data_type_definition* Type;
  void* Object;
};

struct granny_transform {
  uint32_t Flags;  // bit 0 position, bit 1 orientation, bit 2 scale-shear
  float Position[3];
  float Orientation[4];  // x, y, z, w
  float ScaleShear[3][3];
};

struct granny_bone {
  const char* Name;
  int32_t ParentIndex;  // -1 for a root
  granny_transform LocalTransform;
  float InverseWorld4x4[4][4];
  uint8_t Unread[20];
};

struct granny_skeleton {
  const char* Name;
  int32_t BoneCount;
  granny_bone* Bones;
  uint8_t Unread[20];
};

struct granny_vertex_data {
  granny_data_type_definition* VertexType;
  int32_t VertexCount;
  void* Vertices;
};

struct granny_triangle_group {
  int32_t MaterialIndex;
  int32_t TriFirst;
  int32_t TriCount;
};

struct granny_topology {
  int32_t GroupCount;
  granny_triangle_group* Groups;
  int32_t IndexCount;
  uint32_t* Indices;
  int32_t Index16Count;
  uint16_t* Indices16;
};

struct granny_bone_binding {
  const char* BoneName;
  float OBBMin[3];
  float OBBMax[3];
  uint8_t Unread[12];
};

struct granny_material;

struct granny_material_map {
  const char* Usage;
  granny_material* Material;
};

struct granny_texture {
  const char* FromFileName;
};

struct granny_material {
  const char* Name;
  int32_t MapCount;
  granny_material_map* Maps;
  granny_texture* Texture;
  granny_variant ExtendedData;
};

struct granny_material_binding {
  granny_material* Material;
};

struct granny_mesh {
  const char* Name;
  granny_vertex_data* PrimaryVertexData;
  uint8_t Unread0[12];
  granny_topology* PrimaryTopology;
  int32_t MaterialBindingCount;
  granny_material_binding* MaterialBindings;
  int32_t BoneBindingCount;
  granny_bone_binding* BoneBindings;
  uint8_t Unread1[16];
};

struct granny_model_mesh_binding {
  granny_mesh* Mesh;
};

struct granny_model {
  const char* Name;
  granny_skeleton* Skeleton;
  uint8_t Unread0[68];
  int32_t MeshBindingCount;
  granny_model_mesh_binding* MeshBindings;
  uint8_t Unread1[16];
};

// A curve: its data starts with a format byte and a degree byte (granny_curve_data_*).
struct granny_curve2 {
  uint8_t Unread[8];
  void* CurveData;  // null: the identity
};

struct granny_curve_data_header {
  uint8_t Format;
  uint8_t Degree;
};

// Format 0: keyframes.
struct granny_curve_data_keyframes {
  granny_curve_data_header Header;
  uint8_t Unread[2];
  int32_t ControlCount;
  float* Controls;
};

// Format 1: knots and controls.
struct granny_curve_data_knots_controls {
  granny_curve_data_header Header;
  uint8_t Unread[2];
  int32_t KnotCount;
  float* Knots;
  int32_t ControlCount;
  float* Controls;
};

// Format 3: a constant held in an array.
struct granny_curve_data_constant {
  granny_curve_data_header Header;
  uint8_t Unread[2];
  int32_t ControlCount;
  float* Controls;
};

// Formats 4 and 5: a constant of three or four floats held in place.
struct granny_curve_data_constant3 {
  granny_curve_data_header Header;
  uint8_t Unread[2];
  float Controls[3];
};

struct granny_curve_data_constant4 {
  granny_curve_data_header Header;
  uint8_t Unread[2];
  float Controls[4];
};

struct granny_transform_track {
  const char* Name;  // the bone it drives
  uint8_t Unread[4];
  granny_curve2 OrientationCurve;
  granny_curve2 PositionCurve;
  granny_curve2 ScaleShearCurve;
};

struct granny_periodic_loop {
  float Radius;
  float dAngle;  // radians per second
  float dZ;      // advance along the axis per second
  float BasisX[3];
  float BasisY[3];
  float Axis[3];
};

struct granny_track_group {
  const char* Name;
  uint8_t Unread0[12];
  int32_t TransformTrackCount;
  granny_transform_track* TransformTracks;
  uint8_t Unread1[92];
  uint32_t Flags;  // bit 0 root motion extracted, bit 1 tracks sorted by name, bit 2 second root-motion mode
  float LoopTranslation[3];
  granny_periodic_loop* PeriodicLoop;
  uint8_t Unread2[16];
};

struct granny_animation {
  const char* Name;
  float Duration;
  float TimeStep;
  uint8_t Unread0[4];
  int32_t TrackGroupCount;
  granny_track_group** TrackGroups;
  int32_t DefaultLoopCount;
  uint32_t Flags;  // bit 0: DefaultLoopCount is valid
  uint8_t Unread1[16];
};

// The root object of a file.
struct granny_file_info {
  uint8_t Unread0[96];
  int32_t ModelCount;
  granny_model** Models;
  uint8_t Unread1[12];
  int32_t AnimationCount;
  granny_animation** Animations;
  uint8_t Unread2[16];
};

#pragma pack(pop)

static_assert(sizeof(granny_data_type_definition) == 44);
static_assert(sizeof(granny_transform) == 68);
static_assert(sizeof(granny_bone) == 164);
static_assert(sizeof(granny_skeleton) == 40);
static_assert(sizeof(granny_topology) == 36);
static_assert(sizeof(granny_bone_binding) == 44);
static_assert(sizeof(granny_material) == 44);
static_assert(sizeof(granny_mesh) == 76);
static_assert(sizeof(granny_model) == 112);
static_assert(sizeof(granny_curve2) == 16);
static_assert(sizeof(granny_curve_data_knots_controls) == 28);
static_assert(sizeof(granny_transform_track) == 60);
static_assert(sizeof(granny_periodic_loop) == 48);
static_assert(sizeof(granny_track_group) == 164);
static_assert(sizeof(granny_animation) == 56);
static_assert(sizeof(granny_file_info) == 148);

// Member types of data-type definitions (the others are pointers and counts of pointers, converted
// only as a whole; see ZibarGranny::GetMemberSize).
enum granny_member_type : int32_t {
  GrannyEndMember = 0,
  GrannyInlineMember = 1,
  GrannyTransformMember = 9,
  GrannyReal32Member = 10,
  GrannyInt8Member = 11,
  GrannyUInt8Member = 12,
  GrannyNormalInt8Member = 13,
  GrannyNormalUInt8Member = 14,
  GrannyInt16Member = 15,
  GrannyUInt16Member = 16,
  GrannyNormalInt16Member = 17,
  GrannyNormalUInt16Member = 18,
  GrannyInt32Member = 19,
  GrannyUInt32Member = 20,
  GrannyReal16Member = 21,
};

enum granny_material_texture_type : int32_t {
  GrannyAmbientColorTexture = 1,
  GrannyDiffuseColorTexture = 2,
  GrannySpecularColorTexture = 3,
  GrannySelfIlluminationTexture = 4,
  GrannyOpacityTexture = 5,
  GrannyBumpTexture = 6,
  GrannyReflectionTexture = 7,
  GrannyRefractionTexture = 8,
  GrannyDisplacementTexture = 9,
};

enum granny_deformation_type : int32_t {
  GrannyDeformPosition = 1,
  GrannyDeformPositionNormal = 2,
};

// ---- Log channel ----

enum granny_log_message_type : int32_t {
  GrannyWarningLogMessage = 2,
  GrannyErrorLogMessage = 3,
};

enum granny_log_message_origin : int32_t {
  GrannyFileReadingLogMessage = 25,
  GrannyAnimationBindingLogMessage = 52,
  GrannyMeshBindingLogMessage = 53,
  GrannyDeformerLogMessage = 57,
  GrannyCurveLogMessage = 61,
};

typedef void granny_log_function(granny_log_message_type type, granny_log_message_origin origin,
                                 const char* source, int32_t line, const char* text, void* userData);

struct granny_log_callback {
  granny_log_function* Function;
  void* UserData;
};

// Installs a copy of the callback; null clears it. Any thread.
void GrannySetLogCallback(const granny_log_callback* callback);

// ---- Files ----

// Maps a converted file held in memory (the image is only read). Null, with a logged error, for
// anything else. Any thread.
granny_file* GrannyReadEntireFileFromMemory(int32_t size, const void* image);
granny_file_info* GrannyGetFileInfo(granny_file* file);
// Frees one section; sections 1, 2, 4 and 5 hold nothing that is read after loading.
void GrannyFreeFileSection(granny_file* file, int32_t sectionIndex);
void GrannyFreeFile(granny_file* file);

// ---- Data types, meshes and materials ----

extern granny_data_type_definition GrannyPNT332VertexType[];   // 32 bytes: position, normal, uv
extern granny_data_type_definition GrannyPNT3322VertexType[];  // 40 bytes: position, normal, two uv

// The member of that name and its address in the object; false (and nulls) when there is none.
bool GrannyFindMatchingMember(const granny_data_type_definition* definition, const void* object,
                              const char* name, granny_variant* result);
void GrannyConvertSingleObject(const granny_data_type_definition* sourceType, const void* source,
                               const granny_data_type_definition* destinationType, void* destination);

bool GrannyMeshIsRigid(const granny_mesh* mesh);
int32_t GrannyGetMeshVertexCount(const granny_mesh* mesh);
granny_data_type_definition* GrannyGetMeshVertexType(const granny_mesh* mesh);
void* GrannyGetMeshVertices(const granny_mesh* mesh);
int32_t GrannyGetMeshIndexCount(const granny_mesh* mesh);
int32_t GrannyGetMeshTriangleGroupCount(const granny_mesh* mesh);
granny_triangle_group* GrannyGetMeshTriangleGroups(const granny_mesh* mesh);
void GrannyCopyMeshIndices(const granny_mesh* mesh, int32_t bytesPerIndex, void* destination);
void GrannyCopyMeshVertices(const granny_mesh* mesh, const granny_data_type_definition* layout,
                            void* destination);

granny_texture* GrannyGetMaterialTextureByType(const granny_material* material,
                                               granny_material_texture_type type);

// ---- Poses and skinning ----
// Matrices are 4x4 floats, row-major, in the row-vector convention (translation in the fourth row).

namespace granny {
struct local_pose;
struct world_pose;
struct mesh_binding;
struct mesh_deformer;
struct model_instance;
struct control;
}  // namespace granny

typedef granny::local_pose granny_local_pose;
typedef granny::world_pose granny_world_pose;
typedef granny::mesh_binding granny_mesh_binding;
typedef granny::mesh_deformer granny_mesh_deformer;
typedef granny::model_instance granny_model_instance;
typedef granny::control granny_control;

bool GrannyFindBoneByName(const granny_skeleton* skeleton, const char* name, int32_t* boneIndex);

granny_local_pose* GrannyNewLocalPose(int32_t boneCount);
void GrannyFreeLocalPose(granny_local_pose* pose);
granny_world_pose* GrannyNewWorldPose(int32_t boneCount);
void GrannyFreeWorldPose(granny_world_pose* pose);
float* GrannyGetWorldPose4x4(granny_world_pose* pose, int32_t boneIndex);
float* GrannyGetWorldPoseComposite4x4(granny_world_pose* pose, int32_t boneIndex);
float* GrannyGetWorldPoseComposite4x4Array(granny_world_pose* pose);

granny_mesh_binding* GrannyNewMeshBinding(const granny_mesh* mesh, const granny_skeleton* fromSkeleton,
                                          const granny_skeleton* toSkeleton);
void GrannyFreeMeshBinding(granny_mesh_binding* binding);
const int32_t* GrannyGetMeshBindingToBoneIndices(const granny_mesh_binding* binding);

granny_mesh_deformer* GrannyNewMeshDeformer(const granny_data_type_definition* sourceLayout,
                                            const granny_data_type_definition* destinationLayout,
                                            granny_deformation_type type);
void GrannyFreeMeshDeformer(granny_mesh_deformer* deformer);
// Skins vertexCount vertices; a bone index b takes matrices[boneRemap[b]] (matrices[b] without a
// remap), 16 floats each.
void GrannyDeformVertices(const granny_mesh_deformer* deformer, const int32_t* boneRemap,
                          const float* matrices, int32_t vertexCount, const void* sourceVertices,
                          void* destinationVertices);

// ---- Animation ----
// Instances and controls belong to one thread (the game thread); bindings are shared under a lock.

granny_model_instance* GrannyInstantiateModel(const granny_model* model);
void GrannyFreeModelInstance(granny_model_instance* instance);
granny_skeleton* GrannyGetSourceSkeleton(const granny_model_instance* instance);

granny_control* GrannyPlayControlledAnimation(float startClock, const granny_animation* animation,
                                              granny_model_instance* instance);
void GrannySetModelClock(granny_model_instance* instance, float clock);
void GrannyFreeControl(granny_control* control);
void GrannyCompleteControlAt(granny_control* control, float clock);
bool GrannyControlIsComplete(const granny_control* control);
bool GrannyFreeControlIfComplete(granny_control* control);
void GrannyFreeControlOnceUnused(granny_control* control);
void GrannyFreeCompletedModelControls(granny_model_instance* instance);

int32_t GrannyGetControlLoopCount(const granny_control* control);
void GrannySetControlLoopCount(granny_control* control, int32_t loopCount);
float GrannyGetControlSpeed(const granny_control* control);
void GrannySetControlSpeed(granny_control* control, float speed);
float GrannyGetControlLocalDuration(const granny_control* control);
float GrannyGetControlRawLocalClock(const granny_control* control);
void GrannySetControlRawLocalClock(granny_control* control, float localClock);
void GrannySetControlEaseIn(granny_control* control, bool on);
void GrannySetControlEaseOut(granny_control* control, bool on);
void GrannySetControlEaseInCurve(granny_control* control, float startClock, float endClock, float c0,
                                 float c1, float c2, float c3);
void GrannySetControlEaseOutCurve(granny_control* control, float startClock, float endClock, float c0,
                                  float c1, float c2, float c3);

// Samples every control of the instance into the local pose and builds the world pose from it.
void GrannySampleModelAnimationsAccelerated(granny_model_instance* instance, int32_t boneCount,
                                            const float* offset4x4, granny_local_pose* localPose,
                                            granny_world_pose* worldPose);
// Applies the root motion of the last `seconds` to a placement matrix (the two may be the same).
void GrannyUpdateModelMatrix(granny_model_instance* instance, float seconds, const float* modelMatrix4x4,
                             float* resultMatrix4x4, bool inverse);
