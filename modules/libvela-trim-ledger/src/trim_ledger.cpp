#include "trim_ledger.hpp"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "file_replace.hpp"
#include "log_facade.hpp"
#include "store_lock.hpp"

namespace libvela::trim_ledger {
namespace {

namespace fs = std::filesystem;
using foundation::LogLevel;

constexpr const char* kRootKey = "root";
constexpr const char* kWhiteKey = "white_tresh";
constexpr const char* kBlackKey = "black_tresh";
constexpr const char* kLegacySetName = "default";

// A missing file and an empty one both hold no calibration yet.
bool hasContent(const std::string& path) { return fs::exists(path) && fs::file_size(path) > 0; }

// The parsed file, or nothing when it has no content.
std::optional<YAML::Node> loadDocument(const std::string& path) {
  if (!hasContent(path)) {
    return std::nullopt;
  }
  return YAML::LoadFile(path);
}

// The parsed file for a store. A store rewrites the whole file from its first
// document, so a later document that holds anything would be lost: refused.
// Empty ones ("---" alone, "--- ~") lose nothing and are dropped.
std::optional<YAML::Node> loadDocumentToRewrite(const std::string& path) {
  if (!hasContent(path)) {
    return std::nullopt;
  }
  std::vector<YAML::Node> documents = YAML::LoadAllFromFile(path);
  if (documents.empty()) {
    return std::nullopt;
  }
  if (std::any_of(std::next(documents.begin()), documents.end(),
                  [](const YAML::Node& later) { return !later.IsNull(); })) {
    throw std::runtime_error(fmt::format(
        "calibration file: {} holds {} YAML documents; a store would keep only the first", path, documents.size()));
  }
  return documents.front();
}

// The section of `type` as the readers see it: legacy thresholds moved into
// the set "default" of this parsed copy. Nothing when the file has no such
// section.
std::optional<YAML::Node> readSection(const std::string& path, CalibrationType type) {
  std::optional<YAML::Node> document = loadDocument(path);
  if (!document) {
    return std::nullopt;
  }
  YAML::Node root = (*document)[kRootKey];
  if (!root.IsDefined()) {
    return std::nullopt;
  }
  YAML::Node section = root[sectionName(type)];
  if (!section.IsDefined()) {
    return std::nullopt;
  }
  TrimLedger::migrateLegacySection(section);
  return section;
}

// The map under `key` in `parent`, added empty at the end when missing.
YAML::Node childMap(YAML::Node parent, const std::string& key) {
  if (!parent[key].IsDefined()) {
    parent[key] = YAML::Node(YAML::NodeType::Map);
  }
  return parent[key];
}

// yaml-cpp turns a sequence into a map keyed by index when it is subscripted
// with a text key for writing. Readers may do that to their parsed copy, but a
// store would write the reshaped data back: a store refuses a file of that
// shape instead. (A scalar in such a place makes yaml-cpp itself throw.)
void refuseSequence(const YAML::Node& node, std::string_view what) {
  if (node.IsDefined() && node.IsSequence()) {
    throw std::runtime_error(fmt::format("calibration file: {} holds a sequence where a map belongs", what));
  }
}

// The same for the entry `key` of `parent`, looked up without changing it.
void refuseSequenceUnder(const YAML::Node& parent, const std::string& key) {
  refuseSequence(parent[key], fmt::format("\"{}\"", key));
}

// childMap() for a store.
YAML::Node childMapToRewrite(YAML::Node parent, const std::string& key) {
  refuseSequenceUnder(parent, key);
  return childMap(parent, key);
}

// Whether migrateLegacySection() moves thresholds out of `section`. Looked up
// through a const view: probing must neither add keys nor reshape a section
// that is no map.
bool holdsLegacyThresholds(const YAML::Node& section) {
  const YAML::Node legacy_white = section[kWhiteKey];
  return legacy_white.IsDefined() && legacy_white.IsScalar() && section[kBlackKey].IsDefined();
}

std::string emitDocument(const YAML::Node& document) {
  YAML::Emitter emitter;
  emitter << document;
  if (!emitter.good()) {
    throw std::runtime_error(emitter.GetLastError());
  }
  return std::string(emitter.c_str(), emitter.size());
}

}  // namespace

TrimLedger::TrimLedger(std::string path) : path(std::move(path)) {}

std::array<float, 2> TrimLedger::getReadings(CalibrationType type, const std::string& set_name) const {
  const std::optional<YAML::Node> section = readSection(path, type);
  if (!section) {
    return {0.0f, 0.0f};
  }
  YAML::Node set = (*section)[set_name];
  if (!set.IsDefined()) {
    return {0.0f, 0.0f};
  }
  // Asked before the text is built, so a silent facade costs nothing.
  if (foundation::shouldLogForFile(LogLevel::Info, __FILE__)) {
    const YAML::Node white_text = set[kWhiteKey];
    foundation::logForFile(LogLevel::Info, __FILE__, white_text.IsScalar() ? white_text.Scalar() : std::string());
  }
  // Subscripting for writing makes a missing key an undefined node, whose
  // conversion fails with yaml-cpp's conversion error.
  const float white = set[kWhiteKey].as<float>();
  const float black = set[kBlackKey].as<float>();
  return {white, black};
}

std::vector<std::string> TrimLedger::getSetNames(CalibrationType type) const {
  const std::optional<YAML::Node> section = readSection(path, type);
  std::vector<std::string> names;
  if (!section || !section->IsMap()) {
    return names;
  }
  for (const auto& entry : *section) {
    if (entry.second.IsMap()) {
      names.push_back(entry.first.as<std::string>());
    }
  }
  return names;
}

bool TrimLedger::hasReadings(CalibrationType type, const std::string& set_name) const {
  const std::optional<YAML::Node> section = readSection(path, type);
  if (!section) {
    return false;
  }
  YAML::Node set = (*section)[set_name];
  if (!set.IsDefined()) {
    return false;
  }
  return set[kWhiteKey].IsDefined() && set[kBlackKey].IsDefined();
}

void TrimLedger::storeReadings(float blackThreshold, float whiteThreshold, CalibrationType type,
                               const std::string& set_name) const {
  // The lock belongs to the file that is replaced, the end of any links, and
  // is held from before the read until the new file is in place: a store in
  // between would otherwise be lost with the rename.
  const fs::path file = resolveLinks(path);
  const StoreLock lock(file);
  YAML::Node document = loadDocumentToRewrite(file.string()).value_or(YAML::Node());
  if (document.IsNull()) {
    // No file, or one of only comments and blanks. Such a node may have no
    // data behind it yet, and the handles taken below would each make their
    // own; a real map makes them all share this document.
    document = YAML::Node(YAML::NodeType::Map);
  }
  refuseSequence(document, "the document");
  YAML::Node root = childMapToRewrite(document, kRootKey);
  YAML::Node section = childMapToRewrite(root, sectionName(type));
  if (holdsLegacyThresholds(section)) {
    // The migration writes the thresholds into the set "default".
    refuseSequenceUnder(section, kLegacySetName);
  }
  migrateLegacySection(section);
  YAML::Node set = childMapToRewrite(section, set_name);
  set[kWhiteKey] = whiteThreshold;
  set[kBlackKey] = blackThreshold;
  replaceFileContents(file, emitDocument(document));
}

void TrimLedger::migrateLegacySection(YAML::Node section) {
  if (!holdsLegacyThresholds(section)) {
    return;
  }
  const float white = section[kWhiteKey].as<float>();
  const float black = section[kBlackKey].as<float>();
  section.remove(kWhiteKey);
  section.remove(kBlackKey);
  YAML::Node legacy_set = childMap(section, kLegacySetName);
  legacy_set[kWhiteKey] = white;
  legacy_set[kBlackKey] = black;
}

TrimLedger& defaultLedger() {
  // A function-local static is made once, safely against concurrent first
  // calls, and destroyed when the module unloads.
  static TrimLedger ledger("./marten.calibration.yml");
  return ledger;
}

}  // namespace libvela::trim_ledger
