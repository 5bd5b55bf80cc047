// The Python module `trim_ledger`: four functions on the process-wide
// ledger, then the CalibrationType enum.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <exception>
#include <stdexcept>

#include "trim_ledger.hpp"

namespace py = pybind11;
using libvela::trim_ledger::CalibrationType;
using libvela::trim_ledger::defaultLedger;

namespace {

// Everything the ledger raises (yaml-cpp's errors, file-system and system
// errors) is a std::runtime_error and leaves as RuntimeError with its text.
// yaml-cpp quotes the input it refuses byte by byte, so that text need not be
// UTF-8 even for a file that is; the standard translation would then raise
// UnicodeDecodeError instead. Bytes that are not UTF-8 become U+FFFD.
void raiseLedgerError(std::exception_ptr thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const py::builtin_exception&) {
    throw;  // pybind11's own errors keep their Python types
  } catch (const std::runtime_error& error) {
    const char* text = error.what();
    const auto message =
        py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(text, std::strlen(text), "replace"));
    if (message) {
      py::set_error(PyExc_RuntimeError, message);
    }  // else decoding ran out of memory, and MemoryError is set
  }
}

}  // namespace

PYBIND11_MODULE(trim_ledger, module) {
  module.doc() = "Python bindings for libvela-trim-ledger";

  // The enum carries no doc string; pybind11 would generate a "Members: ..."
  // text for it. The setting lasts while the registrations run.
  py::options options;
  options.disable_enum_members_docstring();

  // Module-local: the translation must not reach other modules' functions.
  py::register_local_exception_translator(raiseLedgerError);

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
