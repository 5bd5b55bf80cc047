#pragma once

#include <cstdint>
#include <string>

namespace libvela::trim_ledger {

/// Which sensor a calibration set belongs to; each value has its own section
/// in the calibration file (see sectionName()).
///
/// Unscoped over a plain 32-bit integer: any value converts in, and values
/// without an enumerator select the "unknown-calibration" section.
enum CalibrationType : std::int32_t {
  IR_SENSOR = 0,
  CamSensor = 1,
};

/// The key of the section under "root" that holds the sets of `type`.
std::string sectionName(CalibrationType type);

}  // namespace libvela::trim_ledger
