/*
 * Turns a speed-mode flag into a std::logic_error that names the caller.
 */
#include "bemf_guard.hpp"

#include <stdexcept>
#include <string>

namespace libvela::motion {

void requireBemf(const bool& bemf_disabled, const char* context) {
  if (!bemf_disabled) {
    return;
  }
  // A null context still gives a message, prefixed with <unknown>.
  std::string message = context != nullptr ? context : "<unknown>";
  message +=
      ": BEMF is disabled (speed mode active). Distance/angle-based termination is unavailable. Provide an "
      "explicit until-condition instead.";
  throw std::logic_error(message);
}

}  // namespace libvela::motion
