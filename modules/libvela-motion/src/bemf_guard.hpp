#pragma once

namespace libvela::motion {

/// Throws std::logic_error while the drive runs in speed mode, where the
/// back-EMF distance and angle measurements that completion tests need are
/// unavailable. `context` names the caller in the message (may be null).
void requireBemf(const bool& bemf_disabled, const char* context);

}  // namespace libvela::motion
