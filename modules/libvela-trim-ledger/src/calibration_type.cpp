/*
 * Maps each CalibrationType to its section key; values without an enumerator get
 * "unknown-calibration".
 */
#include "calibration_type.hpp"

namespace libvela::trim_ledger {

std::string sectionName(CalibrationType type) {
  switch (type) {
    case IR_SENSOR: return "ir-calibration";
    case CamSensor: return "cam-calibration";
  }
  return "unknown-calibration";
}

}  // namespace libvela::trim_ledger
