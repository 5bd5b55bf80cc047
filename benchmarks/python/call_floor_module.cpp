// A bound method that does nothing, shaped like a motion's update(dt): the
// floor under which no pybind11 binding's call from Python can go. Only the
// Python benchmark uses it.

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace {

struct Empty {
  void start() {}
  void update(double /*dt*/) {}
};

}  // namespace

PYBIND11_MODULE(vela_call_floor, m) {
  m.doc() = "An empty bound method, the floor of a binding's call cost";
  py::class_<Empty>(m, "Empty")
      .def(py::init<>())
      .def("start", &Empty::start)
      .def("update", &Empty::update, py::arg("dt"));
}
