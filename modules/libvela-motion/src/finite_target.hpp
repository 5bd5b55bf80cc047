#pragma once

namespace libvela::motion {

/// Refuses a target that can never be reached, or a starting velocity that
/// would stay in the profile and the velocity filter for good: throws
/// std::invalid_argument "<motion_name>: <field> must be finite (got <value>)"
/// when value is NaN or infinite. Motions call it at start, before they
/// change any state, so a refused start leaves the motion as it was.
void requireFiniteTarget(double value, const char* motion_name, const char* field);

}  // namespace libvela::motion
