#pragma once

#include <vector>

#include "vec2.hpp"

namespace libvela::motion {

/// A place on a CatmullRomSpline: the segment and the local parameter within
/// it, 0 at the segment's start point and 1 at its end point.
struct SplineParameter {
  int segment = 0;
  double u = 0.0;
};

/// A planar centripetal Catmull-Rom spline through an ordered list of points,
/// made usable by arc length.
///
/// One phantom control point is extrapolated beyond each end, so the curve
/// starts at the first point and ends at the last; segment j runs from
/// point j to point j + 1. The constructor samples every segment at equal
/// steps of its local parameter and keeps, index-aligned, the chord-summed
/// arc length up to each sample, the sample's (segment, u) and the curve
/// point there, which the projection's scan reads. All queries are const and
/// allocate nothing, so concurrent queries on one spline are safe.
class CatmullRomSpline {
 public:
  /// Throws std::invalid_argument for fewer than 2 points or fewer than 1
  /// sample per segment.
  CatmullRomSpline(std::vector<Vec2> points, int samples_per_segment);

  /// Position on `segment` at local parameter `u`; requires
  /// 0 <= segment < segmentCount() and 0 <= u <= 1.
  Vec2 evaluate(int segment, double u) const;
  /// dP/du by a central difference that never steps into the neighbouring
  /// segment, so it becomes one-sided at the segment's ends; same domain as
  /// evaluate().
  Vec2 derivative(int segment, double u) const;
  /// Segment and local parameter at arc length `s_m`, clamped into
  /// [0, totalLength()]; a NaN length counts as the start. Where lengths
  /// repeat, the first table entry that reaches the length is taken.
  SplineParameter parameterAt(double s_m) const;
  /// Arc length of the curve point nearest to `point`, searched within a
  /// quarter of the path's length around `hint_s_m`: a coarse scan of the
  /// table, then at most five Newton steps, never ending farther from
  /// `point` than the best sample. For hints within [0, totalLength()] the
  /// result lies there too; a NaN hint counts as the start. No hint or
  /// point, however far off or non-finite, makes the search read outside
  /// the tables.
  double project(const Vec2& point, double hint_s_m) const;
  /// Chord-summed length of the whole curve (m).
  double totalLength() const;

  int segmentCount() const { return segment_count; }
  /// The given points with one phantom point in front and one behind.
  const std::vector<Vec2>& controlPoints() const { return control_points; }
  /// Non-decreasing; entry 0 is 0, the last entry totalLength().
  const std::vector<double>& cumulativeLengths() const { return cumulative_length_m; }
  /// (0, 0.0), then (j, k / samples_per_segment) for k = 1 … samples_per_segment
  /// of every segment j: the end of segment j stands in for the start of j + 1.
  const std::vector<SplineParameter>& sampleParameters() const { return sample_parameters; }
  /// The curve point at each entry of cumulativeLengths() as parameterAt()
  /// resolves its length: evaluate() at the entry of sampleParameters(), or,
  /// where a length repeats, the point of the first entry with that length.
  const std::vector<Vec2>& samplePoints() const { return sample_points; }

 private:
  void buildArcLengthTable(int samples_per_segment);
  Vec2 pointAt(double s_m) const;
  /// Lowers best_squared_m2 and moves best_s_m to the table sample nearest
  /// to `point` within the index window around hint_s_m, if one is nearer.
  void scanSamples(const Vec2& point, double hint_s_m, double window_m, double& best_s_m,
                   double& best_squared_m2) const;

  std::vector<Vec2> control_points;
  int segment_count = 0;
  std::vector<double> cumulative_length_m;
  std::vector<SplineParameter> sample_parameters;
  std::vector<Vec2> sample_points;
};

}  // namespace libvela::motion
