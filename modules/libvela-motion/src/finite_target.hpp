#pragma once

namespace libvela::motion {

/// Refuses a number a motion cannot act on: a target that can never be
/// reached, a starting velocity that would stay in the profile and the
/// velocity filter for good, or a turn rate for the drive. Throws
/// std::invalid_argument "<motion_name>: <field> must be finite (got <value>)"
/// when value is NaN or infinite. Motions call it before they change any
/// state, so a refused call leaves the motion as it was.
void requireFiniteTarget(double value, const char* motion_name, const char* field);

}  // namespace libvela::motion
