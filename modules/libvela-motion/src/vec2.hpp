#pragma once

#include <cmath>

namespace libvela::motion {

/// A point or a vector in a plane, (x, y) in metres (or metres per unit of a
/// curve parameter, for a derivative).
struct Vec2 {
  double x = 0.0;
  double y = 0.0;
};

inline Vec2 operator+(const Vec2& a, const Vec2& b) { return Vec2{a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(const Vec2& a, const Vec2& b) { return Vec2{a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(double k, const Vec2& v) { return Vec2{k * v.x, k * v.y}; }

inline double dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
inline double squaredNorm(const Vec2& v) { return dot(v, v); }
inline double norm(const Vec2& v) { return std::sqrt(squaredNorm(v)); }
inline double squaredDistance(const Vec2& a, const Vec2& b) { return squaredNorm(a - b); }
inline double distance(const Vec2& a, const Vec2& b) { return norm(a - b); }

}  // namespace libvela::motion
