#pragma once

#include <array>
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "calibration_type.hpp"

namespace libvela::trim_ledger {

/// Calibration readings (a white and a black threshold) per calibration type
/// and named set, kept in one YAML file:
///
///     root:
///       ir-calibration:
///         default:
///           white_tresh: 0.800000012
///           black_tresh: 0.200000003
///
/// Holds nothing but the file's path: every call reads the whole file anew,
/// and storeReadings() rewrites it whole, keeping every other section, set,
/// key and top-level key. Readers give neutral results (zeros, false, no
/// names) while there is no file, an empty one or no section for the type.
/// yaml-cpp's errors and file-system errors reach the caller unchanged.
class TrimLedger {
 public:
  explicit TrimLedger(std::string path);

  /// {white, black} of the set, or {0, 0} when the set does not exist. A set
  /// without both thresholds as numbers raises yaml-cpp's conversion error.
  std::array<float, 2> getReadings(CalibrationType type, const std::string& set_name) const;

  /// Names of the type's sets in file order; entries that are not maps are
  /// no sets and are left out.
  std::vector<std::string> getSetNames(CalibrationType type) const;

  /// Whether the set holds both thresholds, whatever their values.
  bool hasReadings(CalibrationType type, const std::string& set_name) const;

  /// Writes both thresholds into the set, creating file, root, section and
  /// set as needed. Note the order: black first. A failed store leaves the
  /// file as it was. Stores into one file, from any process, run one after
  /// the other (see StoreLock); a symbolic link is followed, also where it
  /// dangles, and stays.
  void storeReadings(float blackThreshold, float whiteThreshold, CalibrationType type,
                     const std::string& set_name) const;

  /// Moves thresholds kept directly in `section` (the layout of older files)
  /// into its set "default", replacing that set's thresholds. `section`
  /// shares the loaded document, which it changes in memory only.
  static void migrateLegacySection(YAML::Node section);

  std::string path;
};

/// The process-wide ledger on "./marten.calibration.yml" in the working
/// directory, made on first use.
TrimLedger& defaultLedger();

}  // namespace libvela::trim_ledger
