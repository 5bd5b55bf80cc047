#pragma once

// Calls the Python override of a pure virtual method and converts its result,
// for the trampolines of the stand-in interfaces.

#include <pybind11/pybind11.h>

#include <string>
#include <utility>

namespace libvela::standin {

/// Calls the method `method` of the Python subclass behind `self` and
/// converts its result to T exactly as the binding layer's own override
/// macros do. Interface, given explicitly, is the registered interface class,
/// by which the override is looked up; `interface_name` names it in messages.
/// A result that does not convert raises TypeError "<interface>.<method> must
/// return <expected> (got <type>)": the binding layer's own error would name
/// no type, or (for None) blame the arguments of the motion's caller.
template <typename T, typename Interface, typename... Args>
T callPureOverride(const Interface* self, const char* interface_name, const char* method, const char* expected,
                   Args&&... args) {
  namespace py = pybind11;
  py::gil_scoped_acquire gil;
  const py::function override = py::get_override(self, method);
  if (!override) {
    py::pybind11_fail(std::string("Tried to call pure virtual function \"") + interface_name + "::" + method + "\"");
  }
  py::object result = override(std::forward<Args>(args)...);
  // Taken before the cast, which is handed the result as an rvalue.
  const py::type result_type = py::type::of(result);
  const auto wrong_result = [&] {
    return py::type_error(std::string(interface_name) + "." + method + " must return " + expected + " (got " +
                          reinterpret_cast<PyTypeObject*>(result_type.ptr())->tp_name + ")");
  };
  try {
    return py::cast<T>(std::move(result));
  } catch (const py::reference_cast_error&) {  // None for a record
    throw wrong_result();
  } catch (const py::cast_error&) {
    throw wrong_result();
  }
}

}  // namespace libvela::standin
