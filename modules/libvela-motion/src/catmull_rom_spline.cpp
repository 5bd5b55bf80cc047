#include "catmull_rom_spline.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace libvela::motion {
namespace {

// Coincident control points would give a zero knot step and a division by
// zero; the floor keeps every step at least 1e-6.
constexpr double kMinKnotDistance = 1e-12;
// Knot intervals shorter than this count as empty in the interpolation.
constexpr double kMinKnotInterval = 1e-12;
// Half-step of the central difference in u.
constexpr double kDerivativeStep = 1e-5;
constexpr double kMinSpan = 1e-12;
constexpr int kNewtonSteps = 5;

// Centripetal parametrisation: knot steps grow with the square root of the
// chord, which keeps the curve free of cusps and self-intersections within a
// segment.
double knotStep(const Vec2& from, const Vec2& to) { return std::sqrt(std::max(distance(from, to), kMinKnotDistance)); }

}  // namespace

CatmullRomSpline::CatmullRomSpline(std::vector<Vec2> points, int samples_per_segment) {
  if (points.size() < 2) {
    throw std::invalid_argument("CatmullRomSpline requires at least 2 waypoints");
  }
  if (samples_per_segment < 1) {
    throw std::invalid_argument("CatmullRomSpline requires at least 1 sample per segment");
  }
  const Vec2& first = points.front();
  const Vec2& last = points.back();
  control_points.reserve(points.size() + 2);
  // The phantom points mirror each end's neighbour through the end, so the
  // curve leaves the first point towards the second and arrives at the last
  // coming from the one before.
  control_points.push_back(2.0 * first - points[1]);
  control_points.insert(control_points.end(), points.begin(), points.end());
  control_points.push_back(2.0 * last - points[points.size() - 2]);
  segment_count = static_cast<int>(control_points.size()) - 3;
  buildArcLengthTable(samples_per_segment);
}

Vec2 CatmullRomSpline::evaluate(int segment, double u) const {
  const auto first = static_cast<std::size_t>(segment);
  const Vec2& c0 = control_points[first];
  const Vec2& c1 = control_points[first + 1];
  const Vec2& c2 = control_points[first + 2];
  const Vec2& c3 = control_points[first + 3];

  const double t0 = 0.0;
  const double t1 = t0 + knotStep(c0, c1);
  const double t2 = t1 + knotStep(c1, c2);
  const double t3 = t2 + knotStep(c2, c3);
  const double t = t1 + (t2 - t1) * u;

  const auto lerp = [t](const Vec2& a, const Vec2& b, double ta, double tb) {
    if (std::abs(tb - ta) < kMinKnotInterval) {
      return a;
    }
    const double w = (t - ta) / (tb - ta);
    return (1.0 - w) * a + w * b;
  };

  // Barry-Goldman pyramid: three linear blends of the control points, two of
  // those, and one of the last two.
  const Vec2 a1 = lerp(c0, c1, t0, t1);
  const Vec2 a2 = lerp(c1, c2, t1, t2);
  const Vec2 a3 = lerp(c2, c3, t2, t3);
  const Vec2 b1 = lerp(a1, a2, t0, t2);
  const Vec2 b2 = lerp(a2, a3, t1, t3);
  return lerp(b1, b2, t1, t2);
}

Vec2 CatmullRomSpline::derivative(int segment, double u) const {
  const double hi = std::min(u + kDerivativeStep, 1.0);
  const double lo = std::max(u - kDerivativeStep, 0.0);
  const double span = hi - lo;
  if (span < kMinSpan) {
    return Vec2{};
  }
  const Vec2 rise = evaluate(segment, hi) - evaluate(segment, lo);
  return Vec2{rise.x / span, rise.y / span};
}

SplineParameter CatmullRomSpline::parameterAt(double s_m) const {
  const double length_m = totalLength();
  if (s_m > length_m) {
    s_m = length_m;
  } else if (!(s_m >= 0.0)) {
    s_m = 0.0;
  }

  const auto reached = std::lower_bound(cumulative_length_m.begin(), cumulative_length_m.end(), s_m);
  const auto n = static_cast<std::size_t>(reached - cumulative_length_m.begin());
  if (n == 0) {
    return sample_parameters.front();
  }
  if (n >= sample_parameters.size()) {
    return sample_parameters.back();
  }

  const double a = cumulative_length_m[n - 1];
  const double b = cumulative_length_m[n];
  const double f = b > a ? (s_m - a) / (b - a) : 0.0;
  const SplineParameter& before = sample_parameters[n - 1];
  const SplineParameter& after = sample_parameters[n];
  if (before.segment == after.segment) {
    return SplineParameter{before.segment, before.u + (after.u - before.u) * f};
  }
  // The two samples straddle a segment boundary (the end of one segment and
  // the first inner sample of the next): no u of the next segment below its
  // first step is ever returned, only the nearer sample.
  return f < 0.5 ? before : after;
}

double CatmullRomSpline::totalLength() const { return cumulative_length_m.back(); }

Vec2 CatmullRomSpline::pointAt(double s_m) const {
  const SplineParameter at = parameterAt(s_m);
  return evaluate(at.segment, at.u);
}

double CatmullRomSpline::project(const Vec2& point, double hint_s_m) const {
  const double length_m = totalLength();
  if (length_m < 1e-12) {
    return 0.0;
  }
  if (std::isnan(hint_s_m)) {
    hint_s_m = 0.0;
  }
  // Half the path around the hint: wide enough to follow a robot that moved
  // a long way in one cycle, narrow enough not to jump to a part of the path
  // that passes close by later (or passed earlier).
  const double window_m = 0.25 * length_m;

  // The hint is the first candidate, so ties keep it.
  double best_s_m = hint_s_m;
  double best_squared_m2 = squaredDistance(pointAt(hint_s_m), point);
  scanSamples(point, hint_s_m, window_m, best_s_m, best_squared_m2);

  // Newton steps on the squared distance, in arc length: the unit tangent is
  // dP/ds.
  const double lo_m = std::max(best_s_m - window_m, 0.0);
  const double hi_m = std::min(best_s_m + window_m, length_m);
  double t_m = best_s_m;
  for (int step = 0; step < kNewtonSteps; ++step) {
    const SplineParameter at = parameterAt(t_m);
    const Vec2 on_curve = evaluate(at.segment, at.u);
    const Vec2 tangent = derivative(at.segment, at.u);
    const double speed = norm(tangent);
    if (speed < 1e-12 || 2.0 * squaredNorm(tangent) < 1e-12) {
      break;
    }
    const double next_m = t_m - dot(on_curve - point, tangent) / speed;
    if (std::isnan(next_m)) {
      break;  // a point (or hint) that is not finite gives no direction
    }
    t_m = next_m;
    if (t_m > hi_m) {
      t_m = hi_m;
    } else if (t_m < lo_m) {
      t_m = lo_m;
    }
  }

  // Newton may overshoot where the curve turns sharply; the scanned sample
  // then stands.
  const double refined_squared_m2 = squaredDistance(pointAt(t_m), point);
  return best_squared_m2 >= refined_squared_m2 ? t_m : best_s_m;
}

void CatmullRomSpline::scanSamples(const Vec2& point, double hint_s_m, double window_m, double& best_s_m,
                                   double& best_squared_m2) const {
  const double length_m = totalLength();
  const std::size_t last = cumulative_length_m.size() - 1;
  // The index window comes from the mean spacing of the table, so it covers
  // about ±window_m of arc length. Its bounds are clamped into the table
  // while still in floating point: a far-off, infinite or NaN bound can then
  // never become an index outside the table.
  const double spacing_m = length_m / static_cast<double>(last);
  double first = std::trunc(std::max(hint_s_m - window_m, 0.0) / spacing_m);
  double final = std::trunc(std::min(hint_s_m + window_m, length_m) / spacing_m) + 1.0;
  if (!(first >= 0.0)) {
    first = 0.0;
  }
  if (!(final <= static_cast<double>(last))) {
    final = static_cast<double>(last);
  }
  if (!(first <= final)) {
    return;
  }
  const auto i0 = static_cast<std::size_t>(first);
  const auto i1 = static_cast<std::size_t>(final);

  // Strictly nearer only, so ties keep the earlier candidate.
  std::size_t nearest = i1 + 1;
  for (std::size_t i = i0; i <= i1; ++i) {
    const double squared_m2 = squaredDistance(sample_points[i], point);
    if (squared_m2 < best_squared_m2) {
      best_squared_m2 = squared_m2;
      nearest = i;
    }
  }
  if (nearest <= i1) {
    best_s_m = cumulative_length_m[nearest];
  }
}

void CatmullRomSpline::buildArcLengthTable(int samples_per_segment) {
  const auto steps = static_cast<std::size_t>(samples_per_segment);
  const std::size_t count = steps * static_cast<std::size_t>(segment_count) + 1;
  cumulative_length_m.resize(count);
  sample_parameters.resize(count);
  sample_points.resize(count);

  cumulative_length_m[0] = 0.0;
  sample_parameters[0] = SplineParameter{0, 0.0};
  Vec2 previous = evaluate(0, 0.0);
  sample_points[0] = previous;
  std::size_t i = 1;
  for (int segment = 0; segment < segment_count; ++segment) {
    for (std::size_t k = 1; k <= steps; ++k) {
      const double u = static_cast<double>(k) / static_cast<double>(steps);
      const Vec2 sample = evaluate(segment, u);
      cumulative_length_m[i] = cumulative_length_m[i - 1] + distance(sample, previous);
      sample_parameters[i] = SplineParameter{segment, u};
      // parameterAt resolves a repeated length to the first entry that
      // reaches it, so such an entry keeps the point of that first entry.
      sample_points[i] = cumulative_length_m[i] == cumulative_length_m[i - 1] ? sample_points[i - 1] : sample;
      previous = sample;
      ++i;
    }
  }
}

}  // namespace libvela::motion
