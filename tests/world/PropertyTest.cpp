// Property files, the property manager and the typed records: one table of file bytes and what the
// reader makes of them; registration from the pack list of an archive (list lines with blanks, CR and
// empty lines, missing, short and invalid files, one identifier in two files, the reserve file up to
// its first bad line) and from a walk of a folder tree spelt in other letter cases; the converters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Property.h"
#include "PropertyLoader.h"
#include "PropertyManager.h"
#include "PropertyRecords.h"
#include "WorldScene.h"
#include "writers/WorldFileWriters.h"

namespace {

using nerim::test::CapturedLog;
using nerim::test::PlovArchiveWriter;
using nerim::test::WorldScene;
namespace w = nerim::test::world;

// Takes the bytes as they are, zero bytes and CR included, so a binary property file can go
// through the text-taking write of the scene's folder unchanged.
std::string Text(const w::Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The opposite of Text. The range leaves out the string's terminating zero, so Raw("TPRT\r") is
// exactly 5 bytes, which the size checks below depend on.
w::Bytes Raw(const std::string& text) {
  return w::Bytes(text.begin(), text.end());
}

// Starts from a building property that is otherwise well formed and replaces only its identifier
// line, as free text. A row that fails with it therefore fails because of that line and not
// because of a missing field.
w::PropertyFile WithIdentifierLine(const std::string& line) {
  w::PropertyFile file = w::BuildingProperty(1, "house", "house.gr2");
  file.identifierLine = line;
  return file;
}

// Each row is written to bytes, read from memory and judged by three things: the result, the
// identifier when the read succeeds, and whether the format-error line appears in the log. Most
// rejections are expected without that line; only a wrong separator after the signature brings it.
TEST(PropertyFileTest, TheReaderTakesWhatTheFormatAllowsAndNothingElse) {
  struct Case {
    const char* name;
    w::Bytes bytes;
    bool reads;
    // Compared only when reads is true; the 0 in the failing rows is a filler and says nothing
    // about what the property holds then.
    uint32_t crc;
    bool message;  // the format-error line after the signature
  };
  // The separator after the signature and the line ends of the rest are set apart, because the
  // reader treats them differently: LF alone is refused after the signature (lfOnly) but accepted
  // between the later lines (lfLines).
  w::PropertyFile lfOnly = WithIdentifierLine("12");
  lfOnly.afterSignature = "\n";
  w::PropertyFile wrongSignature = WithIdentifierLine("12");
  wrongSignature.signature = "TPRX";
  w::PropertyFile lfLines = WithIdentifierLine("77");
  lfLines.lineEnd = "\n";
  // The first two rows sit around the 6-byte header: 5 bytes are too few, and exactly 6 still fail
  // because nothing follows the header. The identifier must fit 32 bits without wrapping, so
  // 4294967295 reads and 4294967296 does not. Signs and trailing text are listed because strtoul
  // would accept "+12", "-12" and the start of "12 trees", while this format must refuse them.
  const Case kCases[] = {
      {"signature and CR LF alone (6 bytes)", Raw("TPRT\r\n"), false, 0, false},
      {"shorter than the header", Raw("TPRT\r"), false, 0, false},
      {"LF alone after the signature", w::WritePropertyFile(lfOnly), false, 0, true},
      {"a wrong signature", w::WritePropertyFile(wrongSignature), false, 0, false},
      {"the largest identifier", w::WritePropertyFile(WithIdentifierLine("4294967295")), true, 4294967295u,
       false},
      {"one past it", w::WritePropertyFile(WithIdentifierLine("4294967296")), false, 0, false},
      {"a plus sign", w::WritePropertyFile(WithIdentifierLine("+12")), false, 0, false},
      {"a minus sign", w::WritePropertyFile(WithIdentifierLine("-12")), false, 0, false},
      {"a sign after blanks", w::WritePropertyFile(WithIdentifierLine("  -12")), false, 0, false},
      {"text after the number", w::WritePropertyFile(WithIdentifierLine("12 trees")), false, 0, false},
      {"no identifier", w::WritePropertyFile(WithIdentifierLine("")), false, 0, false},
      {"no digits", w::WritePropertyFile(WithIdentifierLine("twelve")), false, 0, false},
      {"blanks around the number", w::WritePropertyFile(WithIdentifierLine(" \t 12 \t ")), true, 12, false},
      {"leading zeros", w::WritePropertyFile(WithIdentifierLine("000000000000007")), true, 7, false},
      {"lines ended by LF", w::WritePropertyFile(lfLines), true, 77, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CProperty property("Property\\Test.PRB");
    bool read = false;
    // CapturedLog returns the log, so the result of the read leaves the lambda through the
    // captured variable.
    const std::string log = CapturedLog(
        [&] { read = property.ReadFromMemory(c.bytes.data(), c.bytes.size(), "property/test.prb"); });
    EXPECT_EQ(read, c.reads);
    if (c.reads) {
      EXPECT_EQ(property.GetCRC(), c.crc);
    }
    // Compares two truth values, so the row also fails when the message appears where none is
    // expected.
    EXPECT_EQ(log.find("CProperty::ReadFromMemory: File format error after FourCC: property/test.prb\n") !=
                  std::string::npos,
              c.message)
        << log;
    // Checked for the failing rows too: whatever the outcome of the read, the name is in lower
    // case with forward slashes, although the constructor was given capitals and a backslash.
    EXPECT_STREQ(property.GetFileName(), "property/test.prb");
  }
}

TEST(PropertyFileTest, KeysInAnyCaseTheFirstLineWinsAndQuotedValuesKeepTheirBlanks) {
  w::PropertyFile file;
  file.identifierLine = "5";
  // The lines cover one rule each: a key repeated in other letter case, a quoted value followed by
  // a further one, an empty line and one of blanks, a key with no value, and values parted by a
  // space or a tab with the last one quoted.
  file.lines = {"PropertyType\tBuilding",
                "BuildingFile\tfirst.gr2",
                "BUILDINGFILE\tsecond.gr2",
                "PropertyName\t\"old stone house\" extra",
                "",
                "   ",
                "Empty",
                "Sounds\ta.wav b.wav\t\"c d.wav\""};
  const w::Bytes bytes = w::WritePropertyFile(file);
  CProperty property("p.prb");
  ASSERT_TRUE(property.ReadFromMemory(bytes.data(), bytes.size(), "p.prb"));

  std::string value;
  EXPECT_TRUE(property.GetString("buildingfile", &value));
  EXPECT_EQ(value, "first.gr2");
  EXPECT_TRUE(property.GetString("BuildingFile", &value));
  EXPECT_EQ(value, "first.gr2");
  // GetString gives only the first value of the line, so the quoted text comes back without its
  // quotes and "extra" is left out.
  EXPECT_TRUE(property.GetString("PropertyName", &value));
  EXPECT_EQ(value, "old stone house");

  // Starts with an element of its own, since an empty vector could not tell appending from
  // replacing. Callers that reuse a vector must clear it themselves, as is done before the next
  // GetVector.
  CPropertyValueVector values = {"kept"};
  EXPECT_TRUE(property.GetVector("sounds", values));
  EXPECT_EQ(values, (CPropertyValueVector{"kept", "a.wav", "b.wav", "c d.wav"})) << "appended, not replaced";
  EXPECT_FALSE(property.GetString("empty", &value)) << "a key without values gives no string";
  values.clear();
  EXPECT_TRUE(property.GetVector("empty", values)) << "but exists";
  EXPECT_TRUE(values.empty());
  EXPECT_FALSE(property.GetVector("missing", values));

  // PutVector follows the same rule as the reader: the first value of a key stays, and the key is
  // compared without regard to letter case. Only NewKey, which was not there, is added.
  property.PutVector("BuildingFile", {"third.gr2"});
  property.PutVector("NewKey", {"x"});
  EXPECT_TRUE(property.GetString("buildingfile", &value));
  EXPECT_EQ(value, "first.gr2") << "PutVector keeps a key that is there";
  EXPECT_TRUE(property.GetString("newkey", &value));
  EXPECT_EQ(value, "x");
}

// A fatal failure in SetUp keeps the test body from running, so the tests can rely on the scene.
// The manager is declared after the scene and is therefore destroyed before it.
class PropertyManagerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scene_.created()); }
  WorldScene scene_;
  CPropertyManager manager_;
};

// One archive holds good, repeated, missing, short and invalid entries together, to show that a
// failing entry does not stop those after it: property/c.prb comes after the missing file and is
// still registered.
TEST_F(PropertyManagerTest, PackModeRegistersTheListAndReportsEachFailure) {
  PlovArchiveWriter archive;
  archive.Add("property/a.prb", w::WritePropertyFile(w::BuildingProperty(100, "a", "a.gr2")));
  archive.Add("property/b.pre", w::WritePropertyFile(w::EffectProperty(200, "b", "b.mse")));
  // Carries identifier 100 like property/a.prb, so the order of the list decides which of the two
  // remains.
  archive.Add("property/c.prb", w::WritePropertyFile(w::BuildingProperty(100, "c", "c.gr2")));
  archive.Add("property/tiny.prb", Raw("TPRT\r"));
  // The 6 header bytes, 12 of text and 2 for the line end make the 20 that the log must report as
  // the size.
  archive.Add("property/bad.prb", Raw("TPRT\r\nnot a number\r\n"));
  // Eight lines, of which two are blank. Of the six paths left, three fail and three register, but
  // a.prb and c.prb share an identifier, so the manager ends with 2 properties.
  archive.Add("property/list", Raw(w::PropertyList({"  property/a.prb\r", "", " \t ", "\tproperty/b.pre  ",
                                                    "property/missing.prb", "property/c.prb",
                                                    "property/tiny.prb", "property/bad.prb"},
                                                   "\n")));
  // Blanks after a number and the empty line are passed over; "x10" ends the reading, so 11 is not
  // reached although it is a valid number.
  archive.Add("property/reserve", Raw(w::ReserveFile({"7", "8 ", "", "9\t", "x10", "11"})));
  ASSERT_TRUE(scene_.AddArchive("property.ipk", archive));

  bool initialized = false;
  const std::string log = CapturedLog([&] { initialized = manager_.Initialize("pack/property"); });
  // Initialize reports success in spite of three failed files and a bad reserve line; those
  // failures show only in the log and in what is registered.
  EXPECT_TRUE(initialized);
  EXPECT_EQ(manager_.GetPropertyCount(), 2u);

  CProperty* property = nullptr;
  ASSERT_TRUE(manager_.Get(100, &property));
  EXPECT_STREQ(property->GetFileName(), "property/c.prb") << "the later file replaces the earlier";
  ASSERT_TRUE(manager_.Get(200, &property));
  EXPECT_STREQ(property->GetFileName(), "property/b.pre") << "registered without the blanks around it";
  EXPECT_FALSE(manager_.Get(300, &property));

  // Counts occurrences instead of looking for one, so a message logged twice fails the test as
  // well.
  const auto count = [&log](const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Property already registered, replace property/a.prb to property/c.prb\n"), 1u);
  EXPECT_EQ(count("Property read failed: property/missing.prb (not accessible in loaded packs)"), 1u);
  EXPECT_EQ(count("Property file truncated: property/tiny.prb (size=5)"), 1u);
  EXPECT_EQ(count("Property content invalid: property/bad.prb (size=20)"), 1u);
  // A failure leaves two lines: the one checked above, which gives the reason, and this one from
  // Initialize, which names the path. Both have to appear exactly once for each file.
  for (const char* path : {"property/missing.prb", "property/tiny.prb", "property/bad.prb"})
    EXPECT_EQ(count(std::string("CPropertyManager::Initialize: Cannot register property '") + path + "'!"),
              1u)
        << path;
  EXPECT_EQ(count("Cannot register property"), 3u) << "blank list lines are skipped, not registered";

  EXPECT_EQ(manager_.GetReservedCRCSet(), (std::set<uint32_t>{7, 8, 9})) << "numbers up to the bad line";
}

// No archive is added here, so neither the list nor the reserve file can be found. Initialize
// accepts that, while a direct call of LoadReservedCRC reports it.
TEST_F(PropertyManagerTest, WithoutAListPackModeRegistersNothingAndStillSucceeds) {
  EXPECT_TRUE(manager_.Initialize("pack/property"));
  EXPECT_EQ(manager_.GetPropertyCount(), 0u);
  EXPECT_FALSE(manager_.LoadReservedCRC("property/reserve")) << "a reserve file that cannot be read";
  EXPECT_TRUE(manager_.Initialize(nullptr)) << "file mode reads nothing here";
}

TEST_F(PropertyManagerTest, TheReserveFileStopsAtItsFirstLineThatIsNotANumber) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool reads;
    std::set<uint32_t> numbers;
  };
  // A false result does not mean an empty set: the numbers before the bad line stay, and those
  // after it are not read. With "1", "+2", "3" the call fails and the set is {1}.
  const Case kCases[] = {
      {"numbers with blanks after them", {"1 ", "2\t", "4294967295"}, true, {1, 2, 4294967295u}},
      {"an empty line between", {"1", "", "2"}, true, {1, 2}},
      {"a sign", {"1", "+2", "3"}, false, {1}},
      {"too large", {"1", "4294967296", "3"}, false, {1}},
      {"text after a number", {"1", "2 x", "3"}, false, {1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The fixture's manager serves all rows, so what one row loaded is cleared before the next;
    // each expected set lists only the numbers of its own row.
    CPropertyManager::Instance().Clear();
    scene_.dir().write("reserve.txt", w::ReserveFile(c.lines));
    EXPECT_EQ(manager_.LoadReservedCRC("reserve.txt"), c.reads);
    EXPECT_EQ(manager_.GetReservedCRCSet(), c.numbers);
  }
}

TEST_F(PropertyManagerTest, FileModeWalksAFolderTreeInOtherLetterCases) {
  scene_.dir().write("PROPERTY/Trees/Pine.PRT", Text(w::WritePropertyFile(w::TreeProperty(11, "pine.spt"))));
  scene_.dir().write("PROPERTY/Trees/Old/Oak.prt",
                     Text(w::WritePropertyFile(w::TreeProperty(12, "oak.spt"))));
  scene_.dir().write("PROPERTY/house.prb",
                     Text(w::WritePropertyFile(w::BuildingProperty(13, "house", "h.gr2"))));
  // The mask *.* lets this file through to the reader as well, where it fails on its content. It
  // is logged and does not count among the 3 properties.
  scene_.dir().write("PROPERTY/notes.txt", "not a property\r\n");
  scene_.dir().write("PROPERTY/reserve", w::ReserveFile({"90", "91"}));

  CPropertyLoader loader;
  // Has to come before Create, which registers what it finds during the walk.
  loader.SetPropertyManager(&manager_);
  std::string log;
  log = CapturedLog([&] { loader.Create("*.*", "Property", FALSE); });

  EXPECT_EQ(manager_.GetPropertyCount(), 3u) << log;
  CProperty* property = nullptr;
  ASSERT_TRUE(manager_.Get(11, &property));
  EXPECT_STREQ(property->GetFileName(), "property/trees/pine.prt");
  ASSERT_TRUE(manager_.Get(12, &property));
  EXPECT_STREQ(property->GetFileName(), "property/trees/old/oak.prt") << "sub-folders are walked";
  EXPECT_NE(log.find("Property content invalid: property/notes.txt"), std::string::npos) << log;
  // The walker hands on only names with an extension: the reserve file is read by name.
  EXPECT_TRUE(manager_.GetReservedCRCSet().empty());
  // The return value depends on the name: 1 for a reserve file that was read, the property's
  // identifier for a property file (13 for the house, even though the walk had registered it
  // already), and 0 on failure.
  EXPECT_EQ(loader.RegisterFile("Property\\", "RESERVE"), 1u);
  EXPECT_EQ(manager_.GetReservedCRCSet(), (std::set<uint32_t>{90, 91}));
  EXPECT_EQ(loader.RegisterFile("Property\\", "HOUSE.PRB"), 13u);
  EXPECT_EQ(loader.RegisterFile("Property\\", "missing.prb"), 0u);
}

// ---- the typed records --------------------------------------------------------------------------

std::unique_ptr<CProperty> PropertyOf(const w::PropertyFile& file) {
  const w::Bytes bytes = w::WritePropertyFile(file);
  auto property = std::make_unique<CProperty>("p.prb");
  // A non-fatal check, since the ASSERT macros of GoogleTest need a function that returns void.
  // After a failed read the callers still get a property, not null.
  EXPECT_TRUE(property->ReadFromMemory(bytes.data(), bytes.size(), "p.prb"));
  return property;
}

// Letter case and trailing blanks count. Unknown text gives 0, the same as "None", so the result
// alone cannot tell the two apart.
TEST(PropertyRecordsTest, KindsByTheirExactText) {
  const std::pair<const char*, int> kCases[] = {{"None", 0},   {"Tree", 1},      {"Building", 2},
                                                {"Effect", 3}, {"Ambience", 4},  {"DungeonBlock", 5},
                                                {"tree", 0},   {"Building ", 0}, {"", 0}};
  for (const auto& [text, kind] : kCases) EXPECT_EQ(prt::GetPropertyType(text), kind) << text;
}

TEST(PropertyRecordsTest, ConvertersFillTheirRecordsFromTheirKindOnly) {
  struct Case {
    const char* name;
    w::PropertyFile file;
    bool building, effect, ambience, dungeon;
  };
  // Lines are removed by position, so these four files depend on the order in which the builders
  // write them: the name second, the model file last, the play type third and the sounds last. A
  // change of that order would make a row test another missing field.
  w::PropertyFile noName = w::BuildingProperty(1, "x", "x.gr2");
  noName.lines.erase(noName.lines.begin() + 1);
  w::PropertyFile noBuildingFile = w::BuildingProperty(1, "x", "x.gr2");
  noBuildingFile.lines.pop_back();
  w::PropertyFile noPlayType = w::AmbienceProperty(1, "a", "LOOP", 1, 0, std::nullopt, {"a.wav"});
  noPlayType.lines.erase(noPlayType.lines.begin() + 2);
  w::PropertyFile noSounds = w::AmbienceProperty(1, "a", "LOOP", 1, 0, std::nullopt, {"a.wav"});
  noSounds.lines.pop_back();
  // Every file goes through all four converters, and at most one of them may accept it. The tree
  // is there as a valid property that none of the four takes.
  const Case kCases[] = {
      {"a building", w::BuildingProperty(1, "house", "house.gr2", 1), true, false, false, false},
      {"an effect", w::EffectProperty(1, "fire", "fire.mse"), false, true, false, false},
      {"an ambience", w::AmbienceProperty(1, "birds", "LOOP", 2, 1, 50.0f, {"a.wav"}), false, false, true,
       false},
      {"a dungeon block", w::DungeonBlockProperty(1, "hall", "hall.gr2"), false, false, false, true},
      {"a tree", w::TreeProperty(1, "pine.spt"), false, false, false, false},
      {"no name", noName, false, false, false, false},
      {"a building without its file", noBuildingFile, false, false, false, false},
      {"an ambience without its play type", noPlayType, false, false, false, false},
      {"an ambience without its sounds", noSounds, false, false, false, false},
      // Not finite counts as missing: a NaN next play time would start a voice on every update.
      {"an ambience every nan seconds",
       w::AmbienceProperty(1, "a", "STEP", std::nanf(""), 0, std::nullopt, {"a.wav"}), false, false, false,
       false},
      {"an ambience varying by inf seconds",
       w::AmbienceProperty(1, "a", "STEP", 1, std::numeric_limits<float>::infinity(), std::nullopt,
                           {"a.wav"}),
       false, false, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<CProperty> property = PropertyOf(c.file);
    // Fresh records for each row, so that nothing filled in by one row, such as appended sounds,
    // is there for the next.
    prt::TPropertyBuilding building;
    prt::TPropertyEffect effect;
    prt::TPropertyAmbience ambience;
    prt::TPropertyDungeonBlock dungeon;
    EXPECT_EQ(prt::PropertyBuildingStringToData(property.get(), &building), c.building);
    EXPECT_EQ(prt::PropertyEffectStringToData(property.get(), &effect), c.effect);
    EXPECT_EQ(prt::PropertyAmbienceStringToData(property.get(), &ambience), c.ambience);
    EXPECT_EQ(prt::PropertyDungeonBlockStringToData(property.get(), &dungeon), c.dungeon);
  }
}

TEST(PropertyRecordsTest, RecordValuesAndAttributeFileNames) {
  prt::TPropertyBuilding building;
  // The property is a temporary that lives until the end of the whole statement, so the raw
  // pointer is valid during the call and must not be used after it.
  ASSERT_TRUE(prt::PropertyBuildingStringToData(
      PropertyOf(w::BuildingProperty(1, "house", "d:/tolv work/town/house.gr2", 1)).get(), &building));
  EXPECT_EQ(building.strName, "house");
  EXPECT_EQ(building.strFileName, "d:/tolv work/town/house.gr2");
  EXPECT_EQ(building.strAttributeDataFileName, "d:/tolv work/town/house.mdatr");
  EXPECT_EQ(building.isShadowFlag, 1);
  // Uses the same record again on purpose: its flag is still 1 from the house, so the 0 below
  // shows that the converter writes the field even when the line is missing.
  ASSERT_TRUE(
      prt::PropertyBuildingStringToData(PropertyOf(w::BuildingProperty(1, "h", "h.gr2")).get(), &building));
  EXPECT_EQ(building.isShadowFlag, 0) << "no ShadowFlag";

  // A name without a dot gets the extension added; otherwise everything from the last dot on is
  // replaced, so "a.b.gr2" keeps its "a.b".
  const std::pair<const char*, const char*> kNames[] = {
      {"house", "house.mdatr"},
      {"d:/tolv work.old/house", "d:/tolv work.mdatr"},  // the last dot of the whole path
      {"a.b.gr2", "a.b.mdatr"},
  };
  for (const auto& [model, attributes] : kNames)
    EXPECT_EQ(prt::AttributeDataFileName(model), attributes) << model;

  prt::TPropertyAmbience ambience;
  // Filled beforehand to show that the converter appends its sounds. A record used for a second
  // property would keep those of the first unless it is cleared.
  ambience.AmbienceSoundVector = {"before.wav"};
  ASSERT_TRUE(prt::PropertyAmbienceStringToData(
      PropertyOf(w::AmbienceProperty(1, "birds", "once", 2.5f, 0.5f, std::nullopt, {"a.wav", "b c.wav"}))
          .get(),
      &ambience));
  EXPECT_EQ(ambience.strPlayType, "once") << "copied as written; the ambience itself compares it exactly";
  EXPECT_FLOAT_EQ(ambience.fPlayInterval, 2.5f);
  EXPECT_FLOAT_EQ(ambience.fPlayIntervalVariation, 0.5f);
  EXPECT_FLOAT_EQ(ambience.fMaxVolumeAreaPercentage, 0.0f) << "optional, 0 when missing";
  EXPECT_EQ(ambience.AmbienceSoundVector, (std::vector<std::string>{"before.wav", "a.wav", "b c.wav"}));
  // The optional share, not finite, is as missing.
  prt::TPropertyAmbience loud;
  // The conversion still succeeds here, whereas a NaN play interval makes it fail, because this
  // value is optional and the interval is not.
  ASSERT_TRUE(prt::PropertyAmbienceStringToData(
      PropertyOf(w::AmbienceProperty(1, "wind", "LOOP", 1, 0, std::nanf(""), {"w.wav"})).get(), &loud));
  EXPECT_FLOAT_EQ(loud.fMaxVolumeAreaPercentage, 0.0f);

  prt::TPropertyDungeonBlock dungeon;
  ASSERT_TRUE(prt::PropertyDungeonBlockStringToData(
      PropertyOf(w::DungeonBlockProperty(1, "hall", "hall")).get(), &dungeon));
  // The attribute file name of a dungeon block follows the same rule as a building's, here for a
  // model name without an extension.
  EXPECT_EQ(dungeon.strAttributeDataFileName, "hall.mdatr");
}

}  // namespace
