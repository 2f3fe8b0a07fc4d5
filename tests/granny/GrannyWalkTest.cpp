// The check after reading: damaged files are refused with the kind of record named, nothing is
// read outside the file (AddressSanitizer), and bone indices past a mesh's bindings are clamped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GrannyTestSupport.h"

namespace nerim::test::granny {
namespace {

using Ref = GrannyFileWriter::Ref;

std::string Damaged(const char* kind) {
  return std::string("Granny file is damaged: invalid ") + kind;
}

TEST(GrannyWalkTest, TheHeroFileLoadsWithoutAWord) {
  LogRecorder log;
  FilePtr file = Read(gr2::WriteFile(HeroFile()));
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(log.Lines().empty());
  granny_file_info* info = GrannyGetFileInfo(file.get());
  ASSERT_EQ(info->ModelCount, 1);
  EXPECT_STREQ(info->Models[0]->Name, "hero");
  EXPECT_EQ(info->Models[0]->Skeleton->BoneCount, 2);
  EXPECT_STREQ(info->Models[0]->MeshBindings[1].Mesh->Name, "sword");
  ASSERT_EQ(info->AnimationCount, 1);
  EXPECT_FLOAT_EQ(info->Animations[0]->TrackGroups[0]->PeriodicLoop->Radius, 2);
}

// A 16-deep chain of inline records (depth 1 is the vertex type itself) with a float at the end.
int NestedLayout(gr2::File& file, int depth) {
  int inner = gr2::AddLayout(file, {{{10, "Value", 1}}});
  for (int level = depth - 1; level >= 1; --level) inner = gr2::AddLayout(file, {{{1, "Inner", 1, inner}}});
  return inner;
}

gr2::File WithVertexType(int (*make)(gr2::File&)) {
  gr2::File file = HeroFile();
  file.meshes[1].layout = make(file);
  return file;
}

struct DamageCase {
  const char* name;
  gr2::File file;
  std::string message;
};

TEST(GrannyWalkTest, DamagedFilesAreRefusedNamingTheRecord) {
  const auto damaged = [](gr2::Damage damage) {
    gr2::File file = HeroFile();
    file.damage = damage;
    return file;
  };
  gr2::File animationInSection1 = HeroFile();
  animationInSection1.placement.animations = 1;
  gr2::File curvesInSection1 = HeroFile();
  curvesInSection1.placement.curves = 1;
  gr2::File skinnedVerticesInSection2 = HeroFile();
  skinnedVerticesInSection2.placement.skinnedVertices = 2;
  gr2::File recordsInSection4 = HeroFile();
  recordsInSection4.placement.records = 4;

  const std::vector<DamageCase> cases = {
      {"unfixed model pointer", damaged(gr2::Damage::UnfixedModelPointer), Damaged("model")},
      {"unfixed pointer in a mesh", damaged(gr2::Damage::UnfixedMeshPointer), Damaged("vertex data")},
      {"unfixed curve pointer", damaged(gr2::Damage::UnfixedCurvePointer), Damaged("curve")},
      {"bone array one past its section", damaged(gr2::Damage::ArrayPastSection), Damaged("bone array")},
      {"negative count", damaged(gr2::Damage::NegativeCount), Damaged("mesh binding array")},
      {"name without terminator", damaged(gr2::Damage::UnterminatedName), Damaged("name")},
      {"self-referencing vertex type", WithVertexType([](gr2::File& f) {
         const int self = static_cast<int>(f.layouts.size());
         return gr2::AddLayout(f, {{{10, "Position", 3}, {1, "Again", 1, self}}});
       }),
       Damaged("vertex type")},
      {"17-deep vertex type", WithVertexType([](gr2::File& f) { return NestedLayout(f, 17); }),
       Damaged("vertex type")},
      {"negative array width", WithVertexType([](gr2::File& f) {
         return gr2::AddLayout(f, {{{10, "Position", -3}}});
       }),
       Damaged("vertex type")},
      {"animation in section 1", animationInSection1, Damaged("animation")},
      {"curves in section 1", curvesInSection1, Damaged("curve")},
      {"skinned vertices in section 2", skinnedVerticesInSection2, Damaged("vertex array")},
      {"records in section 4", recordsInSection4, Damaged("file information")},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    LogRecorder log;
    EXPECT_EQ(Read(gr2::WriteFile(c.file)), nullptr);
    const std::vector<LogLine> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, c.message);
    EXPECT_EQ(lines[0].type, GrannyErrorLogMessage);
    EXPECT_EQ(lines[0].origin, GrannyFileReadingLogMessage);
  }
}

TEST(GrannyWalkTest, WhatTheRuleAllowsLoads) {
  gr2::File sixteenDeep = WithVertexType([](gr2::File& f) { return NestedLayout(f, 16); });
  gr2::File rigidElsewhere = HeroFile();
  rigidElsewhere.placement.rigidVertices = 5;
  rigidElsewhere.placement.indices = 4;
  gr2::File inSection3 = HeroFile();
  inSection3.placement.records = 3;
  inSection3.placement.curves = 0;
  for (const gr2::File* file : {&sixteenDeep, &rigidElsewhere, &inSection3}) {
    LogRecorder log;
    EXPECT_NE(Read(gr2::WriteFile(*file)), nullptr);
    EXPECT_TRUE(log.Lines().empty());
  }
}

// A root whose model array the test places by hand.
std::vector<uint8_t> RootWithModelArray(uint32_t arrayDelta, bool overlappingFixup) {
  GrannyFileWriter writer(1);
  const Ref root = writer.Reserve(0, 148);
  writer.SetRoot(root);
  writer.Write<int32_t>(root + 96, 1);
  const Ref models = writer.Reserve(0, 16, 8);
  writer.WritePointer(root + 100, models + arrayDelta);
  if (overlappingFixup) writer.AddRawFixup(0, root.offset + 104, 0, 0);
  return writer.Bytes();
}

TEST(GrannyWalkTest, PointerArraysAreAlignedAndNamedByOneFixup) {
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    bool loads;
  } cases[] = {
      {"aligned", RootWithModelArray(0, false), true},
      {"four bytes off", RootWithModelArray(4, false), false},
      {"two fixups over one pointer", RootWithModelArray(0, true), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogRecorder log;
    EXPECT_EQ(Read(c.image) != nullptr, c.loads);
    if (!c.loads) {
      EXPECT_EQ(log.Texts(), std::vector<std::string>{Damaged("model array")});
    }
  }
}

// Materials 0 .. depth - 1 chained by one map each; only the last has a texture.
gr2::File MapChain(int depth) {
  gr2::File file = HeroFile();
  file.materials.clear();
  for (int i = 0; i < depth; ++i) {
    gr2::Material material{"link " + std::to_string(i)};
    if (i + 1 < depth) material.maps = {{"diffuse", i + 1}};
    if (i + 1 == depth) material.texture = "deep.dds";
    file.materials.push_back(material);
  }
  file.meshes[0].materials = {0};
  file.meshes[1].materials = {0};
  return file;
}

// The texture search reads 16 levels of maps below a material.
TEST(GrannyWalkTest, MapChainsAreReadSixteenDeep) {
  for (int levels : {16, 17}) {
    SCOPED_TRACE(levels);
    LogRecorder log;
    FilePtr file = Read(gr2::WriteFile(MapChain(levels + 1)));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(log.Lines().empty());
    const granny_material* top =
        GrannyGetFileInfo(file.get())->Models[0]->MeshBindings[0].Mesh->MaterialBindings[0].Material;
    const granny_texture* texture = GrannyGetMaterialTextureByType(top, GrannyDiffuseColorTexture);
    if (levels == 16) {
      ASSERT_NE(texture, nullptr);
      EXPECT_STREQ(texture->FromFileName, "deep.dds");
    } else {
      EXPECT_EQ(texture, nullptr);
    }
  }
}

// The model layer searches the textures of a "Blend" material from its first map's material, one
// level below a mesh's material: the check reads maps one level deeper than a search from the top,
// so a map pointer left unfixed at that depth is damage and not a crash in the search.
TEST(GrannyWalkTest, MapsAreCheckedOneLevelBelowTheDeepestSearch) {
  const auto blendChain = [](int materials) {
    gr2::File file = MapChain(materials);
    file.materials[0].name = "Blend chain";
    file.materials[0].maps.push_back({"diffuse", 1});  // a "Blend" material uses two maps
    return file;
  };

  gr2::File damaged = blendChain(17);  // materials at depths 0 .. 16
  damaged.materials.back().maps = {{"diffuse", -1}};
  damaged.damage = gr2::Damage::UnfixedLastMapArray;
  {
    LogRecorder log;
    EXPECT_EQ(Read(gr2::WriteFile(damaged)), nullptr);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{Damaged("material map array")});
  }

  // Sound, the texture 17 maps below the top is out of the top's reach and within the first map's.
  LogRecorder log;
  FilePtr file = Read(gr2::WriteFile(blendChain(18)));
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(log.Lines().empty());
  const granny_material* top =
      GrannyGetFileInfo(file.get())->Models[0]->MeshBindings[0].Mesh->MaterialBindings[0].Material;
  EXPECT_EQ(GrannyGetMaterialTextureByType(top, GrannyDiffuseColorTexture), nullptr);
  const granny_texture* texture =
      GrannyGetMaterialTextureByType(top->Maps[0].Material, GrannyDiffuseColorTexture);
  ASSERT_NE(texture, nullptr);
  EXPECT_STREQ(texture->FromFileName, "deep.dds");
}

// Bone indices of skinned vertices index the binding's bone table unchecked; one equal to the
// binding count becomes bone 0, with one error for the mesh.
TEST(GrannyWalkTest, BoneIndexPastTheBindingsIsClampedToBoneZero) {
  gr2::File description = HeroFile();
  gr2::Mesh& body = description.meshes[0];
  body.vertices[0] = {
      {"Position", {1, 0, 0}}, {"BoneWeights", {0.5, 0.5, 0, 0}}, {"BoneIndices", {2, 1, 0, 0}}};
  body.vertices[2] = {
      {"Position", {1, 0, 0}}, {"BoneWeights", {1, 0, 0, 0}}, {"BoneIndices", {0, 0, 7, 200}}};
  LogRecorder log;
  FilePtr file = Read(gr2::WriteFile(description));
  ASSERT_NE(file, nullptr);
  const std::vector<LogLine> lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "Mesh \"body\" has bone indices beyond its 2 bone bindings; they now name bone 0");
  EXPECT_EQ(lines[0].type, GrannyErrorLogMessage);

  const granny_mesh* mesh = GrannyGetFileInfo(file.get())->Models[0]->MeshBindings[0].Mesh;
  const uint8_t* vertices = static_cast<const uint8_t*>(GrannyGetMeshVertices(mesh));
  EXPECT_EQ(std::vector<uint8_t>(vertices + 16, vertices + 20), (std::vector<uint8_t>{0, 1, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(vertices + 96, vertices + 100), (std::vector<uint8_t>{0, 0, 0, 0}));

  // Deformed, the clamped influence follows bone 0: half unmoved, half moved up by bone 1.
  float matrices[2][16] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                           {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1}};
  granny_mesh_deformer* deformer = GrannyNewMeshDeformer(GrannyGetMeshVertexType(mesh),
                                                         GrannyPNT332VertexType, GrannyDeformPositionNormal);
  float out[3][8];
  GrannyDeformVertices(deformer, nullptr, &matrices[0][0], 3, vertices, out);
  ExpectNear({out[0][0], out[0][1], out[0][2]}, {1, 1, 0}, 0.01f);
  GrannyFreeMeshDeformer(deformer);
}

// A skinned vertex laid over the bone array so that its indices are the low bytes of bone 0's name
// pointer: setting them to 0 would break a pointer already checked, so the file is checked again
// after the indices are set, and refused.
TEST(GrannyWalkTest, IndicesOverARecordAreSetThenTheFileIsCheckedAgain) {
  GrannyFileWriter writer(1);
  const char* names[] = {"Position", "BoneWeights", "BoneIndices", "Normal", "TextureCoordinates0"};
  const int32_t types[] = {10, 14, 12, 10, 10}, widths[] = {3, 4, 4, 3, 2};
  const Ref layout = writer.Reserve(0, 6 * 44);
  for (int m = 0; m < 5; ++m) {
    writer.Write<int32_t>(layout + m * 44, types[m]);
    writer.WritePointer(layout + m * 44 + 4, writer.AppendText(0, names[m]));
    writer.Write<int32_t>(layout + m * 44 + 20, widths[m]);
  }
  const Ref bones = writer.Reserve(0, 2 * 164);
  const Ref bindings = writer.Reserve(0, 2 * 44);
  for (uint32_t b = 0; b < 2; ++b) {
    const Ref name = writer.AppendText(0, b ? "b" : "a");
    writer.WritePointer(bones + b * 164, name);
    writer.Write<int32_t>(bones + b * 164 + 8, -1);
    writer.WritePointer(bindings + b * 44, name);
  }
  const Ref skeleton = writer.Reserve(0, 40);
  writer.Write<int32_t>(skeleton + 8, 2);
  writer.WritePointer(skeleton + 12, bones);
  const Ref data = writer.Reserve(0, 20);
  writer.WritePointer(data, layout);
  writer.Write<int32_t>(data + 8, 1);
  writer.WritePointer(data + 12, Ref{0, bones.offset - 16});
  const Ref mesh = writer.Reserve(0, 76);
  writer.WritePointer(mesh, writer.AppendText(0, "over"));
  writer.WritePointer(mesh + 8, data);
  writer.Write<int32_t>(mesh + 48, 2);
  writer.WritePointer(mesh + 52, bindings);
  const Ref meshes = writer.Reserve(0, 8);
  writer.WritePointer(meshes, mesh);
  const Ref model = writer.Reserve(0, 112);
  writer.WritePointer(model + 8, skeleton);
  writer.Write<int32_t>(model + 84, 1);
  writer.WritePointer(model + 88, meshes);
  const Ref models = writer.Reserve(0, 8);
  writer.WritePointer(models, model);
  const Ref root = writer.Reserve(0, 148);
  writer.Write<int32_t>(root + 96, 1);
  writer.WritePointer(root + 100, models);
  writer.SetRoot(root);

  LogRecorder log;
  EXPECT_EQ(Read(writer.Bytes()), nullptr);
  EXPECT_EQ(log.Texts(),
            (std::vector<std::string>{
                "Mesh \"over\" has bone indices beyond its 2 bone bindings; they now name bone 0",
                Damaged("name")}));
}

}  // namespace
}  // namespace nerim::test::granny
