// The Python module `trim_ledger`: four functions on the process-wide
// ledger, then the CalibrationType enum.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "trim_ledger.hpp"

namespace py = pybind11;
using libvela::trim_ledger::CalibrationType;
using libvela::trim_ledger::defaultLedger;

PYBIND11_MODULE(trim_ledger, module) {
  module.doc() = "Python bindings for libvela-trim-ledger";

  // Registered before CalibrationType, so their signature lines name the
  // native enum type.
  module.def(
      "store_readings",
      [](CalibrationType type, float whiteThreshold, float blackThreshold, const std::string& set_name) {
        defaultLedger().storeReadings(blackThreshold, whiteThreshold, type, set_name);
      },
      py::arg("type"), py::arg("whiteThreshold"), py::arg("blackThreshold"), py::arg("set_name") = "default",
      "Stores the readings in the File");
  module.def(
      "get_readings",
      [](CalibrationType type, const std::string& set_name) { return defaultLedger().getReadings(type, set_name); },
      py::arg("type"), py::arg("set_name") = "default", "Get the values of the last reading from the File");
  module.def(
      "has_readings",
      [](CalibrationType type, const std::string& set_name) { return defaultLedger().hasReadings(type, set_name); },
      py::arg("type"), py::arg("set_name") = "default", "Checks if values are present for that reading");
  module.def(
      "get_set_names", [](CalibrationType type) { return defaultLedger().getSetNames(type); }, py::arg("type"),
      "Returns the names of all calibration sets for a type");

  // Convertible (members equal plain ints) but not arithmetic.
  py::enum_<CalibrationType>(module, "CalibrationType")
      .value("IR_SENSOR", libvela::trim_ledger::IR_SENSOR)
      .export_values();
}
