/*
 * Checks what TrimLedger reads from files that the tests write themselves, and the exact text that
 * a store writes back. Cases cover missing, blank and partial files, thresholds kept directly in a
 * section, float formatting, the choice of section by type, set listing, unparsable or
 * multi-document files, levels of the wrong YAML kind and unusual set names. Each test gets a
 * fresh scratch directory from the fixture, writes contents with writeFile, and compares either
 * readFile's bytes or the readers' answers. Exact-text expectations fix key order, nine-digit
 * floats and the missing final newline.
 */
#include "trim_ledger.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include "ledger_test_support.hpp"

namespace libvela::trim_ledger {
namespace {

using test_support::readFile;
using test_support::ScratchDirectory;
using test_support::writeFile;
using Names = std::vector<std::string>;

// Type 1 selects the "cam-calibration" section, as SectionTest checks; it gives tests a second
// type besides IR_SENSOR.
constexpr auto kCamera = static_cast<CalibrationType>(1);

class TrimLedgerTest : public ::testing::Test {
 protected:
  // Declared first, so that file and ledger, which use its path, are initialized after it.
  ScratchDirectory directory;
  std::filesystem::path file = directory.path() / "marten.calibration.yml";
  TrimLedger ledger{file.string()};

  // All three readers are checked, because each one loads the file anew and has its own way of
  // finding nothing: zeros, false and an empty list.
  void expectNeutralReads(CalibrationType type, const std::string& set_name) const {
    EXPECT_EQ(ledger.getReadings(type, set_name), (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_FALSE(ledger.hasReadings(type, set_name));
    EXPECT_EQ(ledger.getSetNames(type), Names{});
  }

  // Reads of an IR section that holds the set "left" and legacy thresholds:
  // those answer as the set "default", listed after "left", and the file
  // stays as it is.
  void expectLegacyReads(std::array<float, 2> legacy, std::array<float, 2> left) const {
    // Taken before the reads, so the last check shows that reading a legacy section leaves the
    // bytes on disk as they were.
    const std::string before = readFile(file);
    EXPECT_EQ(ledger.getReadings(IR_SENSOR, "default"), legacy);
    EXPECT_TRUE(ledger.hasReadings(IR_SENSOR, "default"));
    // The legacy thresholds show up as a set named "default", listed after the sets the section
    // already has.
    EXPECT_EQ(ledger.getSetNames(IR_SENSOR), (Names{"left", "default"}));
    EXPECT_EQ(ledger.getReadings(IR_SENSOR, "left"), left);
    EXPECT_EQ(readFile(file), before);
  }
};

// The exact text of a store of black 0.2f and white 0.8f into an empty ledger. White comes first,
// floats have nine significant digits, and there is no final newline.
constexpr const char* kFreshDocument =
    "root:\n"
    "  ir-calibration:\n"
    "    default:\n"
    "      white_tresh: 0.800000012\n"
    "      black_tresh: 0.200000003";

TEST_F(TrimLedgerTest, MissingFileReadsNeutralAndStoreCreatesIt) {
  expectNeutralReads(IR_SENSOR, "default");
  EXPECT_FALSE(std::filesystem::exists(file)) << "readers never create the file";

  // Black first: 0.2f goes to black_tresh and 0.8f to white_tresh.
  ledger.storeReadings(0.2f, 0.8f, IR_SENSOR, "default");

  EXPECT_EQ(readFile(file), kFreshDocument);
  EXPECT_EQ(ledger.getReadings(IR_SENSOR, "default"), (std::array<float, 2>{0.8f, 0.2f}));
  EXPECT_TRUE(ledger.hasReadings(IR_SENSOR, "default"));
  EXPECT_EQ(ledger.getSetNames(IR_SENSOR), (Names{"default"}));
}

// Files that hold no document at all: they read like a missing file, and a
// store writes a fresh document over them.
class BlankFileTest : public TrimLedgerTest, public ::testing::WithParamInterface<std::string> {};

// The reads neither raise nor touch the blank contents; the store then replaces them whole with
// the fresh document.
TEST_P(BlankFileTest, ReadsNeutralAndStoreWritesFreshDocument) {
  writeFile(file, GetParam());
  expectNeutralReads(IR_SENSOR, "default");
  EXPECT_EQ(readFile(file), GetParam());

  ledger.storeReadings(0.2f, 0.8f, IR_SENSOR, "default");
  EXPECT_EQ(readFile(file), kFreshDocument);
}

// An empty file, a file of only comments and whitespace, and a document that holds just null.
INSTANTIATE_TEST_SUITE_P(Blank, BlankFileTest,
                         ::testing::Values("", "# calibration file\n\n   \n# nothing stored yet\n", "~\n"));

// A file holding only the camera section reads neutral for IR. For the camera type, a set name
// that is missing gives zeros and false as well.
TEST_F(TrimLedgerTest, DocumentWithoutTheSectionReadsNeutral) {
  const std::string contents =
      "root:\n"
      "  cam-calibration:\n"
      "    default: {white_tresh: 0.5, black_tresh: 0.25}\n";
  writeFile(file, contents);
  expectNeutralReads(IR_SENSOR, "default");
  EXPECT_EQ(ledger.getReadings(kCamera, "absent"), (std::array<float, 2>{0.0f, 0.0f}));
  EXPECT_FALSE(ledger.hasReadings(kCamera, "absent"));

  // A document with no root key at all also reads neutral.
  writeFile(file, "other: 1\n");
  expectNeutralReads(IR_SENSOR, "default");
}

// Both sections keep their thresholds directly in the section, and IR also holds a proper set
// "left". The file ends with a newline, and the expected texts below show it dropped after a
// store.
constexpr const char* kLegacyDocument =
    "root:\n"
    "  ir-calibration:\n"
    "    left:\n"
    "      white_tresh: 0.5\n"
    "      black_tresh: 0.25\n"
    "    white_tresh: 0.7\n"
    "    black_tresh: 0.1\n"
    "  cam-calibration:\n"
    "    white_tresh: 0.9\n"
    "    black_tresh: 0.4\n";

TEST_F(TrimLedgerTest, LegacySectionReadsAsDefaultSetWithoutRewritingTheFile) {
  writeFile(file, kLegacyDocument);
  expectLegacyReads({0.7f, 0.1f}, {0.5f, 0.25f});
  EXPECT_EQ(readFile(file), kLegacyDocument);
}

// A store into IR rewrites that section's legacy thresholds as the set "default", after "left".
// The camera section keeps its legacy layout on disk, yet it still reads as "default".
TEST_F(TrimLedgerTest, StoreMigratesTheLegacySectionOfItsTypeOnly) {
  writeFile(file, kLegacyDocument);

  ledger.storeReadings(0.3f, 0.6f, IR_SENSOR, "left");

  // The migrated values are written with nine digits as well: 0.7 went through a float and comes
  // back as 0.699999988.
  EXPECT_EQ(readFile(file),
            "root:\n"
            "  ir-calibration:\n"
            "    left:\n"
            "      white_tresh: 0.600000024\n"
            "      black_tresh: 0.300000012\n"
            "    default:\n"
            "      white_tresh: 0.699999988\n"
            "      black_tresh: 0.100000001\n"
            "  cam-calibration:\n"
            "    white_tresh: 0.9\n"
            "    black_tresh: 0.4");
  // The camera section was never migrated on disk, but the reader migrates its loaded copy and
  // answers as for a set "default".
  EXPECT_EQ(ledger.getReadings(kCamera, "default"), (std::array<float, 2>{0.9f, 0.4f}));
}

// The legacy thresholds replace those of the existing "default" set, while that set's other keys,
// such as "note", and its key order stay.
TEST_F(TrimLedgerTest, LegacyThresholdsReplaceThoseOfAnExistingDefaultSet) {
  writeFile(file,
            "root:\n"
            "  ir-calibration:\n"
            "    default:\n"
            "      note: front sensor\n"
            "      black_tresh: 0.2\n"
            "      white_tresh: 0.3\n"
            "    white_tresh: 0.9\n"
            "    black_tresh: 0.8\n");

  EXPECT_EQ(ledger.getReadings(IR_SENSOR, "default"), (std::array<float, 2>{0.9f, 0.8f}));
  EXPECT_EQ(ledger.getSetNames(IR_SENSOR), (Names{"default"}));

  ledger.storeReadings(0.25f, 0.5f, IR_SENSOR, "spare");
  // black_tresh stays before white_tresh, as in the old set, because existing keys keep their
  // place. The new set "spare" gets white first.
  EXPECT_EQ(readFile(file),
            "root:\n"
            "  ir-calibration:\n"
            "    default:\n"
            "      note: front sensor\n"
            "      black_tresh: 0.800000012\n"
            "      white_tresh: 0.899999976\n"
            "    spare:\n"
            "      white_tresh: 0.5\n"
            "      black_tresh: 0.25");
}

// Here white_tresh holds a map, so it is read as a set of that name and the section is not a
// legacy layout. black_tresh: 0.2 is then just an entry that is not a map.
TEST_F(TrimLedgerTest, LegacyWhiteKeyHoldingAMapIsASetAndNoLegacyLayout) {
  const std::string contents =
      "root:\n"
      "  ir-calibration:\n"
      "    white_tresh:\n"
      "      white_tresh: 0.4\n"
      "      black_tresh: 0.3\n"
      "    black_tresh: 0.2\n";
  writeFile(file, contents);

  EXPECT_EQ(ledger.getSetNames(IR_SENSOR), (Names{"white_tresh"}));
  EXPECT_EQ(ledger.getReadings(IR_SENSOR, "white_tresh"), (std::array<float, 2>{0.4f, 0.3f}));
  EXPECT_FALSE(ledger.hasReadings(IR_SENSOR, "default"));

  ledger.storeReadings(0.25f, 0.5f, IR_SENSOR, "default");
  // The expected text drops the final newline of the contents, because a store writes none, and
  // then appends the new set.
  EXPECT_EQ(readFile(file), contents.substr(0, contents.size() - 1) +
                                "\n"
                                "    default:\n"
                                "      white_tresh: 0.5\n"
                                "      black_tresh: 0.25");
}

// Every reader and the store migrate first, and migration converts the legacy white_tresh to
// float. So "bright" raises even for getSetNames and for a store into another set, and the file is
// left untouched.
TEST_F(TrimLedgerTest, LegacyThresholdThatIsNoNumberFailsReadsAndStores) {
  const std::string contents =
      "root:\n"
      "  ir-calibration:\n"
      "    white_tresh: bright\n"
      "    black_tresh: 0.2\n";
  writeFile(file, contents);

  EXPECT_THROW(ledger.getReadings(IR_SENSOR, "default"), YAML::BadConversion);
  EXPECT_THROW(ledger.getSetNames(IR_SENSOR), YAML::BadConversion);
  EXPECT_THROW(ledger.storeReadings(0.2f, 0.8f, IR_SENSOR, "other"), YAML::BadConversion);
  EXPECT_EQ(readFile(file), contents);
}

// A set that has its keys but not two numbers in them.
struct IncompleteSetCase {
  const char* name;
  const char* set_body;
  // What hasReadings should answer: true whenever both keys are present, whatever they hold.
  bool has_readings;
};

class IncompleteSetTest : public TrimLedgerTest, public ::testing::WithParamInterface<IncompleteSetCase> {};

// hasReadings only checks that both keys are present, while getReadings converts them and raises.
// The set is still listed by name because it is a map.
TEST_P(IncompleteSetTest, GetReadingsRaisesTheConversionError) {
  writeFile(file, std::string("root:\n  ir-calibration:\n    default:\n") + GetParam().set_body);

  EXPECT_EQ(ledger.hasReadings(IR_SENSOR, "default"), GetParam().has_readings);
  EXPECT_THROW(ledger.getReadings(IR_SENSOR, "default"), YAML::BadConversion);
  EXPECT_EQ(ledger.getSetNames(IR_SENSOR), (Names{"default"}));
}

INSTANTIATE_TEST_SUITE_P(
    Sets, IncompleteSetTest,
    ::testing::Values(IncompleteSetCase{"OnlyWhite", "      white_tresh: 0.5\n", false},
                      IncompleteSetCase{"OnlyBlack", "      black_tresh: 0.5\n", false},
                      IncompleteSetCase{"Text", "      white_tresh: bright\n      black_tresh: dark\n", true},
                      IncompleteSetCase{"NumberAndText", "      white_tresh: 0.5\n      black_tresh: dark\n", true},
                      IncompleteSetCase{"Null", "      white_tresh: ~\n      black_tresh: 0.5\n", true},
                      IncompleteSetCase{"Map", "      white_tresh: {x: 1}\n      black_tresh: 0.5\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the two threshold values change. Top-level keys, other sections, other sets and other keys
// in the set keep their content and order. The YAML comment is lost because the document is
// written back from parsed nodes.
TEST_F(TrimLedgerTest, StoreIntoAnExistingSetChangesOnlyItsThresholds) {
  writeFile(file,
            "version: 3\n"
            "root:\n"
            "  cam-calibration:\n"
            "    default:\n"
            "      white_tresh: 0.5\n"
            "      black_tresh: 0.25\n"
            "  ir-calibration:\n"
            "    left:\n"
            "      note: front  # mounted 2024\n"
            "      white_tresh: 0.6\n"
            "      extra: [1, 2]\n"
            "      black_tresh: 0.3\n"
            "    right:\n"
            "      white_tresh: 0.7\n"
            "      black_tresh: 0.35\n"
            "  unknown-calibration: {}\n"
            "owner: lab\n");

  // Black 0.2f and white 0.9f, expected on disk as 0.200000003 and 0.899999976.
  ledger.storeReadings(0.2f, 0.9f, IR_SENSOR, "left");

  // Same content and order; only the comment is gone.
  EXPECT_EQ(readFile(file),
            "version: 3\n"
            "root:\n"
            "  cam-calibration:\n"
            "    default:\n"
            "      white_tresh: 0.5\n"
            "      black_tresh: 0.25\n"
            "  ir-calibration:\n"
            "    left:\n"
            "      note: front\n"
            "      white_tresh: 0.899999976\n"
            "      extra: [1, 2]\n"
            "      black_tresh: 0.200000003\n"
            "    right:\n"
            "      white_tresh: 0.7\n"
            "      black_tresh: 0.35\n"
            "  unknown-calibration: {}\n"
            "owner: lab");
}

// New sets and sections are added at the end of their map, and a new set gets white before black.
// "partial" had only black, so white is added after it.
TEST_F(TrimLedgerTest, NewSetsAndSectionsAreAppendedAndKeysWrittenWhiteFirst) {
  writeFile(file,
            "root:\n"
            "  ir-calibration:\n"
            "    left:\n"
            "      white_tresh: 0.5\n"
            "      black_tresh: 0.25\n"
            "    partial:\n"
            "      black_tresh: 0.5\n");

  ledger.storeReadings(0.25f, 0.5f, IR_SENSOR, "right");
  ledger.storeReadings(0.25f, 0.5f, IR_SENSOR, "partial");
  ledger.storeReadings(0.25f, 0.5f, kCamera, "default");

  // The camera section comes after IR because it did not exist before the third store.
  EXPECT_EQ(readFile(file),
            "root:\n"
            "  ir-calibration:\n"
            "    left:\n"
            "      white_tresh: 0.5\n"
            "      black_tresh: 0.25\n"
            "    partial:\n"
            "      black_tresh: 0.25\n"
            "      white_tresh: 0.5\n"
            "    right:\n"
            "      white_tresh: 0.5\n"
            "      black_tresh: 0.25\n"
            "  cam-calibration:\n"
            "    default:\n"
            "      white_tresh: 0.5\n"
            "      black_tresh: 0.25");
}

// "default" has no value, so it is null: hasReadings is false and getReadings raises on the
// missing thresholds. A store turns the null level into a map and produces the same text as a
// fresh file.
TEST_F(TrimLedgerTest, NullLevelsAreFilledByAStore) {
  writeFile(file,
            "root:\n"
            "  ir-calibration:\n"
            "    default:\n");
  EXPECT_FALSE(ledger.hasReadings(IR_SENSOR, "default"));
  EXPECT_THROW(ledger.getReadings(IR_SENSOR, "default"), YAML::BadConversion);

  ledger.storeReadings(0.2f, 0.8f, IR_SENSOR, "default");
  EXPECT_EQ(readFile(file), kFreshDocument);
}

// How single-precision values are written and read back.
struct FloatCase {
  const char* name;
  float value;
  // The scalar expected in the file for value.
  const char* text;
};

class FloatTextTest : public TrimLedgerTest, public ::testing::WithParamInterface<FloatCase> {};

// Each value is stored as both thresholds. The text uses up to nine significant digits, enough for
// any float to read back exactly, and YAML's .nan, .inf and -.inf for the special values.
TEST_P(FloatTextTest, WrittenWithNineDigitsAndReadBackExactly) {
  const float value = GetParam().value;
  ledger.storeReadings(value, value, IR_SENSOR, "default");

  const YAML::Node set = YAML::LoadFile(file.string())["root"]["ir-calibration"]["default"];
  EXPECT_EQ(set["white_tresh"].Scalar(), GetParam().text);
  EXPECT_EQ(set["black_tresh"].Scalar(), GetParam().text);

  const std::array<float, 2> readings = ledger.getReadings(IR_SENSOR, "default");
  for (const float reading : readings) {
    // NaN never compares equal, even to itself, so it is only checked to read back as NaN.
    if (std::isnan(value)) {
      EXPECT_TRUE(std::isnan(reading));
    } else {
      EXPECT_EQ(reading, value);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, FloatTextTest,
    ::testing::Values(FloatCase{"PointOne", 0.1f, "0.100000001"}, FloatCase{"PointThree", 0.3f, "0.300000012"},
                      FloatCase{"One", 1.0f, "1"}, FloatCase{"Zero", 0.0f, "0"},
                      FloatCase{"NegativeHalf", -0.5f, "-0.5"}, FloatCase{"Large", 123456.789f, "123456.789"},
                      FloatCase{"Tiny", 1e-7f, "1.00000001e-07"},
                      FloatCase{"NotANumber", std::numeric_limits<float>::quiet_NaN(), ".nan"},
                      FloatCase{"Infinity", std::numeric_limits<float>::infinity(), ".inf"},
                      FloatCase{"NegativeInfinity", -std::numeric_limits<float>::infinity(), "-.inf"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two different values show that black and white are not swapped between the argument order, black
// first, and the keys written.
TEST_F(TrimLedgerTest, StoreKeepsBlackAndWhiteApart) {
  ledger.storeReadings(0.1f, 0.9f, IR_SENSOR, "default");
  const YAML::Node set = YAML::LoadFile(file.string())["root"]["ir-calibration"]["default"];
  EXPECT_EQ(set["white_tresh"].Scalar(), "0.899999976");
  EXPECT_EQ(set["black_tresh"].Scalar(), "0.100000001");
  EXPECT_EQ(ledger.getReadings(IR_SENSOR, "default"), (std::array<float, 2>{0.9f, 0.1f}));
}

struct SectionCase {
  // A raw number cast to CalibrationType, so that values outside the named ones can be tried.
  std::int32_t type;
  const char* section;
};

class SectionTest : public TrimLedgerTest, public ::testing::WithParamInterface<SectionCase> {};

// sectionName gives the key used for the type, and a store into an empty ledger must create
// exactly that one section under root.
TEST_P(SectionTest, TypeSelectsItsSection) {
  const auto type = static_cast<CalibrationType>(GetParam().type);
  EXPECT_EQ(sectionName(type), GetParam().section);

  ledger.storeReadings(0.25f, 0.5f, type, "default");

  const YAML::Node root = YAML::LoadFile(file.string())["root"];
  ASSERT_EQ(root.size(), 1u);
  EXPECT_EQ(root.begin()->first.Scalar(), GetParam().section);
  EXPECT_EQ(ledger.getReadings(type, "default"), (std::array<float, 2>{0.5f, 0.25f}));
}

// Types 7 and -1 both fall into "unknown-calibration".
INSTANTIATE_TEST_SUITE_P(Types, SectionTest,
                         ::testing::Values(SectionCase{0, "ir-calibration"}, SectionCase{1, "cam-calibration"},
                                           SectionCase{7, "unknown-calibration"},
                                           SectionCase{-1, "unknown-calibration"}));

// Type 8 reads what type 7 stored, because both use one section; the IR and camera sections are
// never created.
TEST_F(TrimLedgerTest, TypesWithoutASectionOfTheirOwnShareTheUnknownSection) {
  ledger.storeReadings(0.25f, 0.5f, static_cast<CalibrationType>(7), "default");
  EXPECT_EQ(ledger.getReadings(static_cast<CalibrationType>(8), "default"), (std::array<float, 2>{0.5f, 0.25f}));
  expectNeutralReads(IR_SENSOR, "default");
  expectNeutralReads(kCamera, "default");
}

// Only entries whose value is a map count as sets, including an empty map. A null key is listed as
// "null" and a numeric key as its text.
TEST_F(TrimLedgerTest, SetNamesAreTheMapEntriesInFileOrder) {
  writeFile(file,
            "root:\n"
            "  ir-calibration:\n"
            "    zeta: {white_tresh: 0.5, black_tresh: 0.25}\n"
            "    scalar: 5\n"
            "    list: [0.5, 0.25]\n"
            "    nothing: ~\n"
            "    empty: {}\n"
            "    ~: {white_tresh: 0.5}\n"
            "    12: {note: numeric key}\n"
            "    alpha: {white_tresh: 0.5, black_tresh: 0.25}\n");

  EXPECT_EQ(ledger.getSetNames(IR_SENSOR), (Names{"zeta", "empty", "null", "12", "alpha"}));
}

// A key that is a sequence cannot be converted to std::string, so listing the sets raises
// yaml-cpp's conversion error.
TEST_F(TrimLedgerTest, SetNameThatIsNoScalarRaisesTheConversionError) {
  writeFile(file,
            "root:\n"
            "  ir-calibration:\n"
            "    ? [a, b]\n"
            "    : {white_tresh: 0.5, black_tresh: 0.25}\n");
  EXPECT_THROW(ledger.getSetNames(IR_SENSOR), YAML::BadConversion);
}

// The text of the parser error that `call` raises, or a failure.
template <typename Call>
std::string parserErrorText(Call call) {
  // Only YAML::ParserException is caught; any other exception escapes and fails the test.
  try {
    call();
  } catch (const YAML::ParserException& error) {
    return error.what();
  }
  ADD_FAILURE() << "no YAML::ParserException";
  return {};
}

// Files yaml-cpp cannot parse; its message quotes the offending input byte for
// byte, which need not be UTF-8 even where the file is.
struct UnparsableCase {
  // Shown by the test's name in the output.
  const char* name;
  std::string contents;
  std::string message;
};

class UnparsableFileTest : public TrimLedgerTest, public ::testing::WithParamInterface<UnparsableCase> {};

// All four operations load the file first, so each raises the same parser error, and the store
// writes nothing.
TEST_P(UnparsableFileTest, EveryOperationRaisesTheParserErrorAndKeepsTheFile) {
  const UnparsableCase& unparsable = GetParam();
  writeFile(file, unparsable.contents);

  EXPECT_EQ(parserErrorText([&] { ledger.getReadings(IR_SENSOR, "default"); }), unparsable.message);
  EXPECT_EQ(parserErrorText([&] { ledger.hasReadings(IR_SENSOR, "default"); }), unparsable.message);
  EXPECT_EQ(parserErrorText([&] { ledger.getSetNames(IR_SENSOR); }), unparsable.message);
  EXPECT_EQ(parserErrorText([&] { ledger.storeReadings(0.2f, 0.8f, IR_SENSOR, "default"); }), unparsable.message);
  EXPECT_EQ(readFile(file), unparsable.contents);
  EXPECT_EQ(directory.entries(), (std::set<std::string>{"marten.calibration.yml"}));
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnparsableFileTest,
    ::testing::Values(
        UnparsableCase{"Malformed", "root: [unclosed\n  ir-calibration: {\n",
                       "yaml-cpp: error at line 2, column 17: end of sequence flow not found"},
        UnparsableCase{"Binary", std::string("\x00\xff\xfe garbage", 11),
                       "yaml-cpp: error at line 1, column 3: unknown escape character: \xff"},
        UnparsableCase{"InvalidByteInQuotedScalar",
                       "root:\n  ir-calibration:\n    default: {white_tresh: \"0.5\\\xfe\", black_tresh: 0.2}\n",
                       "yaml-cpp: error at line 3, column 34: unknown escape character: \xfe"},
        UnparsableCase{"InvalidByteInKey",
                       "root:\n  ir-calibration:\n    \"left\\\xc0\": {white_tresh: 0.5, black_tresh: 0.2}\n",
                       "yaml-cpp: error at line 3, column 12: unknown escape character: \xc0"},
        // A valid file whose two-byte character yaml-cpp cuts in half.
        UnparsableCase{"SplitCharacter",
                       "root:\n  ir-calibration:\n    default: {white_tresh: \"\\\xc3\xa9\", black_tresh: 0.2}\n",
                       "yaml-cpp: error at line 3, column 31: unknown escape character: \xc3"}),
    [](const auto& info) { return std::string(info.param.name); });

// Ends with a newline, so a document appended to it starts on a line of its own.
constexpr const char* kFirstDocument =
    "root:\n"
    "  ir-calibration:\n"
    "    default:\n"
    "      white_tresh: 0.5\n"
    "      black_tresh: 0.25\n";

// Documents after the first that hold nothing: a rewrite loses nothing, and
// the store writes a file of one document.
class EmptyLaterDocumentTest : public TrimLedgerTest, public ::testing::WithParamInterface<std::string> {};

// Readers use the first document and leave the file alone. The store then writes the updated first
// document alone, so the empty later ones disappear.
TEST_P(EmptyLaterDocumentTest, StoreWritesOneDocument) {
  const std::string contents = kFirstDocument + GetParam();
  writeFile(file, contents);
  EXPECT_EQ(ledger.getReadings(IR_SENSOR, "default"), (std::array<float, 2>{0.5f, 0.25f}));
  EXPECT_EQ(readFile(file), contents);

  ledger.storeReadings(0.2f, 0.8f, IR_SENSOR, "default");

  EXPECT_EQ(readFile(file), kFreshDocument);
}

// Separators followed by nothing, an explicit null, a comment or end markers; none of them gives a
// later document a value.
INSTANTIATE_TEST_SUITE_P(Documents, EmptyLaterDocumentTest,
                         ::testing::Values("---\n", "---", "--- ~\n", "--- null\n", "---\n# nothing yet\n",
                                           "---\n...\n", "...\n---\n", "---\n--- ~\n---\n"));

struct LaterDocumentCase {
  const char* name;
  const char* later;
  const char* count;
};

// Documents after the first that hold a value, even an empty one: a rewrite
// would drop it, so the store refuses and the file stays as it was.
class LaterDocumentTest : public TrimLedgerTest, public ::testing::WithParamInterface<LaterDocumentCase> {};

// Writing back only the first document would drop the later one, so the store must refuse with an
// error that counts the documents, and the file must stay as it was.
TEST_P(LaterDocumentTest, StoreRefusesAndKeepsTheFile) {
  const std::string contents = kFirstDocument + std::string(GetParam().later);
  writeFile(file, contents);

  // Readers see the first document.
  EXPECT_EQ(ledger.getReadings(IR_SENSOR, "default"), (std::array<float, 2>{0.5f, 0.25f}));
  try {
    ledger.storeReadings(0.2f, 0.8f, IR_SENSOR, "default");
    FAIL() << "a store that would drop a later document must be refused";
  } catch (const std::runtime_error& error) {
    // The count includes the first document and any empty documents in between; the last case
    // gives four.
    EXPECT_NE(std::string(error.what()).find(std::string("holds ") + GetParam().count + " YAML documents"),
              std::string::npos)
        << error.what();
  }
  EXPECT_EQ(readFile(file), contents);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, LaterDocumentTest,
    ::testing::Values(LaterDocumentCase{"Map", "---\nsecond: document\n", "2"},
                      LaterDocumentCase{"EmptyText", "--- \"\"\n", "2"},
                      LaterDocumentCase{"Zero", "--- 0\n", "2"},
                      LaterDocumentCase{"EmptySequence", "--- []\n", "2"},
                      LaterDocumentCase{"EmptyMap", "--- {}\n", "2"},
                      LaterDocumentCase{"AfterAnEmptyOne", "---\n--- ~\n---\nthird: document\n", "4"}),
    [](const auto& info) { return std::string(info.param.name); });

// A legacy section whose "default" entry is a sequence: readers migrate their
// parsed copy, where yaml-cpp turns the sequence into a map, and answer with
// the legacy thresholds; only a store, which would write that reshaped entry
// back, refuses.
class LegacySequenceDefaultTest : public TrimLedgerTest, public ::testing::WithParamInterface<std::string> {};

// For both set names, the store raises the same message before writing anything, because the
// reshaped "default" would have gone back to disk.
TEST_P(LegacySequenceDefaultTest, ReadersAnswerAndStoreRefuses) {
  const std::string contents = "root:\n  ir-calibration:\n    left: {white_tresh: 0.6, black_tresh: 0.3}\n"
                               "    default: " +
                               GetParam() + "\n    white_tresh: 0.5\n    black_tresh: 0.2\n";
  writeFile(file, contents);
  expectLegacyReads({0.5f, 0.2f}, {0.6f, 0.3f});

  for (const char* set_name : {"default", "left"}) {
    try {
      ledger.storeReadings(0.2f, 0.8f, IR_SENSOR, set_name);
      ADD_FAILURE() << "a store into " << set_name << " must be refused";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "calibration file: \"default\" holds a sequence where a map belongs");
    }
    EXPECT_EQ(readFile(file), contents);
  }
}

// Sequences of one item, none, two numbers, a map, and one written in block style.
INSTANTIATE_TEST_SUITE_P(Sequences, LegacySequenceDefaultTest,
                         ::testing::Values("[1]", "[]", "[0.8, 0.2]", "[{white_tresh: 0.1, black_tresh: 0.05}]",
                                           "\n      - 1\n      - 2"));

// A level that must be a map holding something else. Readers either raise or
// find nothing, by what yaml-cpp makes of the level; a store always raises and
// leaves the file alone.
enum class Read { Neutral, Raises };

struct WrongKindCase {
  const char* name;
  const char* contents;
  // Expected outcome of getReadings; the two fields after it are for hasReadings and getSetNames.
  Read readings;
  Read has_readings;
  Read set_names;
};

class WrongKindTest : public TrimLedgerTest, public ::testing::WithParamInterface<WrongKindCase> {};

// Each reader is checked on its own, because their outcomes differ by where the wrong kind sits.
// std::runtime_error also matches yaml-cpp's exceptions, which derive from it.
TEST_P(WrongKindTest, ReadersRaiseOrFindNothingAndStoreKeepsTheFile) {
  const WrongKindCase& wrong = GetParam();
  writeFile(file, wrong.contents);

  if (wrong.readings == Read::Raises) {
    EXPECT_THROW(ledger.getReadings(IR_SENSOR, "default"), std::runtime_error);
  } else {
    EXPECT_EQ(ledger.getReadings(IR_SENSOR, "default"), (std::array<float, 2>{0.0f, 0.0f}));
  }
  if (wrong.has_readings == Read::Raises) {
    EXPECT_THROW(ledger.hasReadings(IR_SENSOR, "default"), std::runtime_error);
  } else {
    EXPECT_FALSE(ledger.hasReadings(IR_SENSOR, "default"));
  }
  if (wrong.set_names == Read::Raises) {
    EXPECT_THROW(ledger.getSetNames(IR_SENSOR), std::runtime_error);
  } else {
    EXPECT_EQ(ledger.getSetNames(IR_SENSOR), Names{});
  }

  // Whatever the readers do, the store must raise and leave both the file and the directory as
  // they were.
  EXPECT_THROW(ledger.storeReadings(0.2f, 0.8f, IR_SENSOR, "default"), std::runtime_error);
  EXPECT_EQ(readFile(file), wrong.contents);
  EXPECT_EQ(directory.entries(), (std::set<std::string>{"marten.calibration.yml"}));
}

// The cases put a scalar or a sequence at each level in turn. In these cases a scalar where a map
// belongs makes most readers raise, a sequence mostly reads as nothing, and getReadings raises on
// a sequence set.
INSTANTIATE_TEST_SUITE_P(
    Levels, WrongKindTest,
    ::testing::Values(
        WrongKindCase{"ScalarDocument", "just some text\n", Read::Raises, Read::Raises, Read::Raises},
        WrongKindCase{"ScalarRoot", "root: 5\n", Read::Raises, Read::Raises, Read::Raises},
        WrongKindCase{"ScalarSection", "root:\n  ir-calibration: 5\n", Read::Raises, Read::Raises, Read::Raises},
        WrongKindCase{"ScalarSet", "root:\n  ir-calibration:\n    default: 5\n", Read::Raises, Read::Raises,
                      Read::Neutral},
        WrongKindCase{"SequenceDocument", "- root\n- ir-calibration\n", Read::Neutral, Read::Neutral,
                      Read::Neutral},
        WrongKindCase{"SequenceRoot", "root: [ir-calibration]\n", Read::Neutral, Read::Neutral, Read::Neutral},
        WrongKindCase{"SequenceSection", "root:\n  ir-calibration: [default]\n", Read::Neutral, Read::Neutral,
                      Read::Neutral},
        WrongKindCase{"SequenceSet", "root:\n  ir-calibration:\n    default: [0.8, 0.2]\n", Read::Raises,
                      Read::Neutral, Read::Neutral},
        WrongKindCase{"LegacyWithScalarDefaultSet",
                      "root:\n  ir-calibration:\n    default: 5\n    white_tresh: 0.5\n    black_tresh: 0.2\n",
                      Read::Raises, Read::Raises, Read::Raises}),
    [](const auto& info) { return std::string(info.param.name); });

// A directory at the file's path makes readers and the store alike raise
// std::filesystem::filesystem_error, and the directory stays in place.
TEST_F(TrimLedgerTest, DirectoryInPlaceOfTheFileRaisesTheFileSystemError) {
  std::filesystem::create_directory(file);
  EXPECT_THROW(ledger.getReadings(IR_SENSOR, "default"), std::filesystem::filesystem_error);
  EXPECT_THROW(ledger.getSetNames(IR_SENSOR), std::filesystem::filesystem_error);
  EXPECT_THROW(ledger.storeReadings(0.2f, 0.8f, IR_SENSOR, "default"), std::filesystem::filesystem_error);
  EXPECT_TRUE(std::filesystem::is_directory(file));
  EXPECT_EQ(directory.entries(), (std::set<std::string>{"marten.calibration.yml"}));
}

// Set names are data: whatever they hold, they are keys in the one file.
class OddSetNameTest : public TrimLedgerTest, public ::testing::WithParamInterface<std::string> {};

// Each name must round-trip as a key beside "default" and create no other file, so names that look
// like paths never become paths.
TEST_P(OddSetNameTest, RoundTripsAndWritesOnlyTheOneFile) {
  const std::string& name = GetParam();
  ledger.storeReadings(0.25f, 0.5f, IR_SENSOR, "default");
  ledger.storeReadings(0.2f, 0.8f, IR_SENSOR, name);

  EXPECT_EQ(ledger.getReadings(IR_SENSOR, name), (std::array<float, 2>{0.8f, 0.2f}));
  EXPECT_TRUE(ledger.hasReadings(IR_SENSOR, name));
  EXPECT_EQ(ledger.getSetNames(IR_SENSOR), (Names{"default", name}));
  EXPECT_EQ(ledger.getReadings(IR_SENSOR, "default"), (std::array<float, 2>{0.5f, 0.25f}));
  EXPECT_EQ(directory.entries(), (std::set<std::string>{"marten.calibration.yml"}));
}

// The names include YAML syntax characters, whitespace, the empty text, words that YAML would read
// as null, booleans or numbers, path-like text and the name of a threshold key.
INSTANTIATE_TEST_SUITE_P(Names, OddSetNameTest,
                         ::testing::Values("with space", "it's \"quoted\"", "a: b", "- dash", "#hash", "&anchor",
                                           "*alias", "!tag", "{brace", "[bracket", "ünïcödé ✓", "", "null", "~",
                                           "true", "0.5", "line\nbreak", "tab\there", " padded ", "\\",
                                           "../escape", "sub/dir", "/absolute", "white_tresh"));

}  // namespace
}  // namespace libvela::trim_ledger
