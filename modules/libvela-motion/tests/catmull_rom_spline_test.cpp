/*
 * Tests CatmullRomSpline: construction checks, that curves pass through their waypoints, the
 * arc-length tables, parameterAt's mapping of a length to a segment and u, finite-difference
 * derivatives, and the closest-point search project. Two helpers built apart from the class give
 * reference answers. hermiteForm rebuilds a segment as a centripetal cubic Hermite curve.
 * plainProject repeats the search (a table scan around the hint, then five clamped Newton steps)
 * through parameterAt and evaluate, so project can be compared bit for bit. Most splines use 200
 * samples per segment, and random inputs come from fixed seeds.
 */
#include "catmull_rom_spline.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_counter.hpp"

namespace libvela::motion {
namespace {

// Samples per segment for most splines here; a spline of n segments then has n * 200 + 1 table
// entries, e.g. 201 for one segment.
constexpr int kSamples = 200;
// Absolute tolerance per coordinate for results that should agree up to rounding.
constexpr double kTight = 1e-12;
// Non-finite inputs, used to check that parameterAt and project clamp or fall back rather than
// pass NaN on.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compares each axis on its own, so the tolerance bounds the x and y errors separately rather than
// the distance; a tolerance of 0.0 demands exact equality.
void expectNear(const Vec2& actual, const Vec2& expected, double tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// Goes through parameterAt, so an arc length outside [0, totalLength] yields the clamped end
// point.
Vec2 pointAt(const CatmullRomSpline& spline, double s_m) {
  const SplineParameter at = spline.parameterAt(s_m);
  return spline.evaluate(at.segment, at.u);
}

// Squared distance: the searches only compare distances, and skipping the square root keeps the
// same order.
double squared(const Vec2& a, const Vec2& b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

// The search in its plain form: every scanned entry goes through
// parameterAt and evaluate, as the fast scan must behave. Newton's
// intermediate result is kept so that tests can see which candidate won.
struct PlainProjection {
  // Best table length found by the scan, or the hint itself when no entry is strictly closer.
  double scanned_s_m;
  // Squared distance from the query point to the curve at scanned_s_m.
  double scanned_squared_m2;
  // Arc length after the five Newton steps, clamped to the window around scanned_s_m.
  double newton_s_m;
  // The returned value: the Newton result unless the scanned candidate is strictly closer.
  double result_s_m;
};

PlainProjection plainProject(const CatmullRomSpline& spline, const Vec2& p, double h) {
  const double L = spline.totalLength();
  // A path with no length has nowhere to search; every field is zero, matching project returning
  // 0.0 for such paths.
  if (L < 1e-12) {
    return {0.0, 0.0, 0.0, 0.0};
  }
  // Window half-width: a quarter of the path on each side, so far parts of a path that doubles
  // back are ignored.
  const double W = 0.25 * L;
  // The hint itself is the first candidate; a table entry replaces it only if strictly closer.
  double s_best = h;
  double best = squared(pointAt(spline, h), p);
  const std::vector<double>& lengths = spline.cumulativeLengths();
  const long last = static_cast<long>(lengths.size()) - 1;
  // Indices come from the mean entry spacing, not a search of the lengths. Example: 8 entries
  // after the first over L = 4 give spacing 0.5; with h = 1 and W = 1, i0 = trunc(0 / 0.5) = 0 and
  // i1 = trunc(2 / 0.5) + 1 = 5.
  const double spacing = L / static_cast<double>(last);
  const long i0 = std::max(static_cast<long>(std::trunc(std::max(h - W, 0.0) / spacing)), 0L);
  // The + 1 takes one entry past the window's rounded end; clamping to last keeps the index inside
  // the table.
  const long i1 = std::min(static_cast<long>(std::trunc(std::min(h + W, L) / spacing)) + 1, last);
  for (long i = i0; i <= i1; ++i) {
    const double s = lengths[static_cast<std::size_t>(i)];
    // Each entry's point is recomputed through parameterAt and evaluate, which project's read of
    // its stored sample points must reproduce, repeated lengths included.
    const double d = squared(pointAt(spline, s), p);
    // Strict comparison: on ties the earlier candidate, the hint or the lower index, stays.
    if (d < best) {
      best = d;
      s_best = s;
    }
  }
  // The Newton window is centred on the scanned winner, not on the hint, with the same half-width
  // W and clipped to [0, L].
  const double lo = std::max(s_best - W, 0.0);
  const double hi = std::min(s_best + W, L);
  double t = s_best;
  // A fixed count of five steps with no convergence test, so the result depends only on the
  // inputs.
  for (int k = 0; k < 5; ++k) {
    const SplineParameter at = spline.parameterAt(t);
    const Vec2 P = spline.evaluate(at.segment, at.u);
    const Vec2 D = spline.derivative(at.segment, at.u);
    const double norm_d = std::sqrt(D.x * D.x + D.y * D.y);
    // The step divides by the tangent's length, so a near-zero tangent ends the iteration with t
    // unchanged.
    if (norm_d < 1e-12 || 2.0 * (D.x * D.x + D.y * D.y) < 1e-12) {
      break;
    }
    // Treats t as arc length: (P - p) · D / |D| is the offset of the curve point from p along the
    // unit tangent, in metres, and subtracting it moves t toward the foot point. On a straight
    // line the tangent is exact, so one step lands on the foot.
    const double next = t - ((P.x - p.x) * D.x + (P.y - p.y) * D.y) / norm_d;
    // A non-finite query point gives NaN here; stopping keeps the last finite t.
    if (std::isnan(next)) {
      break;
    }
    t = next;
    // Each step is clipped to the window, so an overshooting step stops at its edge instead of
    // leaving it.
    if (t > hi) {
      t = hi;
    } else if (t < lo) {
      t = lo;
    }
  }
  const double d_t = squared(pointAt(spline, t), p);
  // Ties go to Newton (best >= d_t), which the straight-line test relies on when it expects the
  // result to equal newton_s_m.
  return {s_best, best, t, best >= d_t ? t : s_best};
}

// The same curve written independently: a cubic Hermite segment whose end
// tangents come from the non-uniform (centripetal) knots.
Vec2 hermiteForm(const std::vector<Vec2>& points, int segment, double u) {
  const std::size_t n = points.size();
  // Returns waypoint i, or a phantom point mirrored through the end: 2*p0 - p1 before the start,
  // 2*p[n-1] - p[n-2] after it. For (1,2),(4,6) these are (-2,-2) and (7,10), the control points
  // the two-point test expects.
  auto control = [&](long i) {
    if (i < 0) {
      return Vec2{2 * points[0].x - points[1].x, 2 * points[0].y - points[1].y};
    }
    if (i >= static_cast<long>(n)) {
      return Vec2{2 * points[n - 1].x - points[n - 2].x, 2 * points[n - 1].y - points[n - 2].y};
    }
    return points[static_cast<std::size_t>(i)];
  };
  // Segment j runs from waypoint j to j+1 and uses one neighbour on each side.
  const Vec2 p0 = control(segment - 1);
  const Vec2 p1 = control(segment);
  const Vec2 p2 = control(segment + 1);
  const Vec2 p3 = control(segment + 2);
  // Knot gaps are the square root of each chord length, the centripetal choice.
  const auto gap = [](const Vec2& a, const Vec2& b) { return std::pow(std::hypot(b.x - a.x, b.y - a.y), 0.5); };
  const double t0 = 0.0;
  const double t1 = t0 + gap(p0, p1);
  const double t2 = t1 + gap(p1, p2);
  const double t3 = t2 + gap(p2, p3);
  // Divided difference between two control points over their knot interval.
  const auto slope = [](const Vec2& a, const Vec2& b, double ta, double tb) {
    return Vec2{(b.x - a.x) / (tb - ta), (b.y - a.y) / (tb - ta)};
  };
  const Vec2 s01 = slope(p0, p1, t0, t1);
  const Vec2 s02 = slope(p0, p2, t0, t2);
  const Vec2 s12 = slope(p1, p2, t1, t2);
  const Vec2 s13 = slope(p1, p3, t1, t3);
  const Vec2 s23 = slope(p2, p3, t2, t3);
  // Tangents are taken against the knot parameter and multiplied by the segment's knot span so
  // they apply to u in [0, 1].
  const double span = t2 - t1;
  // m1 = (s01 - s02 + s12) * span is the derivative at p1 of the non-uniform Catmull-Rom curve,
  // and m2 likewise at p2.
  const Vec2 m1{(s01.x - s02.x + s12.x) * span, (s01.y - s02.y + s12.y) * span};
  const Vec2 m2{(s12.x - s13.x + s23.x) * span, (s12.y - s13.y + s23.y) * span};
  const double u2 = u * u;
  const double u3 = u2 * u;
  // Cubic Hermite basis: at u = 0 only h00 is 1, giving p1; at u = 1 only h01 is 1, giving p2.
  const double h00 = 2 * u3 - 3 * u2 + 1;
  const double h10 = u3 - 2 * u2 + u;
  const double h01 = -2 * u3 + 3 * u2;
  const double h11 = u3 - u2;
  return Vec2{h00 * p1.x + h10 * m1.x + h01 * p2.x + h11 * m2.x, h00 * p1.y + h10 * m1.y + h01 * p2.y + h11 * m2.y};
}

// Each point draws x then y; braced initialisation evaluates left to right, so a seed fixes the
// whole sequence.
std::vector<Vec2> randomPoints(std::mt19937& rng, int count, double extent_m) {
  std::uniform_real_distribution<double> coordinate(-extent_m, extent_m);
  std::vector<Vec2> points;
  for (int i = 0; i < count; ++i) {
    points.push_back(Vec2{coordinate(rng), coordinate(rng)});
  }
  return points;
}

TEST(CatmullRomSplineTest, RefusesTooFewPointsAndSamples) {
  for (const std::vector<Vec2>& points : {std::vector<Vec2>{}, std::vector<Vec2>{{1.0, 2.0}}}) {
    // Both an empty list and a single point must throw invalid_argument with exactly this message.
    try {
      CatmullRomSpline spline(points, kSamples);
      FAIL() << "no exception for " << points.size() << " points";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), "CatmullRomSpline requires at least 2 waypoints");
    }
  }
  // A sample count of zero or below is refused too, even with enough points.
  EXPECT_THROW(CatmullRomSpline({{0, 0}, {1, 0}}, 0), std::invalid_argument);
  EXPECT_THROW(CatmullRomSpline({{0, 0}, {1, 0}}, -3), std::invalid_argument);
}

TEST(CatmullRomSplineTest, TwoPointsGiveTheirChordAtUniformSpeed) {
  // A 3-4-5 chord: length 5 from (1,2) to (4,6).
  const CatmullRomSpline spline({{1.0, 2.0}, {4.0, 6.0}}, kSamples);

  ASSERT_EQ(spline.segmentCount(), 1);
  const std::vector<Vec2>& control = spline.controlPoints();
  // Two waypoints still give four control points, the phantoms mirrored through each end.
  ASSERT_EQ(control.size(), 4u);
  expectNear(control[0], {-2.0, -2.0}, 0.0);
  expectNear(control[3], {7.0, 10.0}, 0.0);
  // The step 0.0625 is a power of two, so u reaches exactly 1.0 and seventeen values are checked.
  for (double u = 0.0; u <= 1.0; u += 0.0625) {
    expectNear(spline.evaluate(0, u), {1.0 + 3.0 * u, 2.0 + 4.0 * u}, kTight);
  }
  EXPECT_NEAR(spline.totalLength(), 5.0, kTight);
  ASSERT_EQ(spline.cumulativeLengths().size(), 201u);
  ASSERT_EQ(spline.sampleParameters().size(), 201u);
  // Uniform in u on a straight line: the samples are evenly spaced.
  for (std::size_t i = 0; i < 201; ++i) {
    EXPECT_NEAR(spline.cumulativeLengths()[i], 5.0 * static_cast<double>(i) / 200.0, kTight);
  }
}

class CatmullRomSplineCurveTest : public ::testing::Test {
 protected:
  // An S through five points with uneven spacing, and two coincident points
  // at the end (a segment of length zero).
  const std::vector<Vec2> points{{0, 0}, {1, 0}, {1.5, 0.5}, {1.5, 1.2}, {0.2, 2.0}, {0.2, 2.0}};
  // Six points give five segments; the last joins the two equal points and has no length.
  const CatmullRomSpline spline{points, kSamples};
};

TEST_F(CatmullRomSplineCurveTest, PassesThroughEveryPointAndTablesAgree) {
  ASSERT_EQ(spline.segmentCount(), 5);
  const std::vector<double>& lengths = spline.cumulativeLengths();
  const std::vector<SplineParameter>& parameters = spline.sampleParameters();
  // 5 * 200 + 1 = 1001 entries: neighbouring segments share their boundary entry.
  const std::size_t count = 5 * kSamples + 1;
  ASSERT_EQ(lengths.size(), count);
  ASSERT_EQ(parameters.size(), count);
  ASSERT_EQ(spline.samplePoints().size(), count);

  for (int j = 0; j < 5; ++j) {
    expectNear(spline.evaluate(j, 0.0), points[static_cast<std::size_t>(j)], kTight);
    expectNear(spline.evaluate(j, 1.0), points[static_cast<std::size_t>(j) + 1], kTight);
    // The table entry at the segment's end is the point itself.
    const std::size_t end = static_cast<std::size_t>(kSamples) * static_cast<std::size_t>(j + 1);
    EXPECT_EQ(parameters[end].segment, j);
    EXPECT_EQ(parameters[end].u, 1.0);
    expectNear(spline.samplePoints()[end], points[static_cast<std::size_t>(j) + 1], kTight);
  }
  EXPECT_EQ(parameters[0].segment, 0);
  EXPECT_EQ(parameters[0].u, 0.0);
  EXPECT_EQ(lengths[0], 0.0);
  // The first sample's u equals 1/200 exactly.
  EXPECT_EQ(parameters[1].u, 1.0 / kSamples);
  EXPECT_EQ(spline.totalLength(), lengths.back());

  // Chord sums between the samples; the kept points are the samples, except
  // that a repeated length keeps the point of its first entry.
  std::size_t repeated = 0;
  std::size_t first_of_run = 0;
  for (std::size_t i = 1; i < count; ++i) {
    const Vec2 sample = spline.evaluate(parameters[i].segment, parameters[i].u);
    const Vec2 previous = spline.evaluate(parameters[i - 1].segment, parameters[i - 1].u);
    // Exact equality pins the order of summation: each length is the previous one plus the chord
    // to the newly evaluated point.
    EXPECT_EQ(lengths[i], lengths[i - 1] + std::sqrt(squared(sample, previous)));
    // A new length starts a run at i; an equal length keeps the run's first index and is counted
    // as repeated.
    first_of_run = lengths[i] == lengths[i - 1] ? first_of_run : i;
    repeated += first_of_run == i ? 0 : 1;
    const Vec2 kept = spline.evaluate(parameters[first_of_run].segment, parameters[first_of_run].u);
    EXPECT_EQ(spline.samplePoints()[i].x, kept.x) << i;
    EXPECT_EQ(spline.samplePoints()[i].y, kept.y) << i;
  }
  // The last segment joins two equal points and adds nothing.
  EXPECT_LT(lengths.back() - lengths[4 * kSamples], 1e-12);
  // The zero-length last segment must produce at least one repeated length, so the first-of-run
  // rule is actually exercised.
  EXPECT_GT(repeated, 0u);
}

TEST_F(CatmullRomSplineCurveTest, ParameterAtEveryTableLengthIsThatEntry) {
  const std::vector<double>& lengths = spline.cumulativeLengths();
  const std::vector<SplineParameter>& parameters = spline.sampleParameters();
  int checked = 0;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    if (i > 0 && lengths[i] == lengths[i - 1]) {
      continue;  // a repeated length resolves to its first entry
    }
    const SplineParameter at = spline.parameterAt(lengths[i]);
    EXPECT_EQ(at.segment, parameters[i].segment) << "entry " << i;
    EXPECT_EQ(at.u, parameters[i].u) << "entry " << i;
    ++checked;
  }
  // Entries 0 to 800 cover the four segments with length; more than 800 checks means nearly all of
  // them are distinct.
  EXPECT_GT(checked, 4 * kSamples);
}

TEST_F(CatmullRomSplineCurveTest, ParameterAtKeepsToSamplesAcrossSegmentBoundaries) {
  const std::vector<double>& lengths = spline.cumulativeLengths();
  // Only the boundaries after segments 0, 1 and 2 are used, so each gap and the entry after it lie
  // on segments with length.
  for (int j = 0; j < 3; ++j) {
    const std::size_t end = static_cast<std::size_t>(kSamples) * static_cast<std::size_t>(j + 1);
    // a is segment j's last entry (u = 1), b the first entry of segment j + 1 (u = 1/200); with no
    // u = 0 entry for j + 1, parameterAt snaps to the nearer entry in this gap instead of
    // interpolating.
    const double a = lengths[end];
    const double b = lengths[end + 1];
    for (const double share : {0.1, 0.25, 0.49}) {
      const SplineParameter at = spline.parameterAt(a + share * (b - a));
      EXPECT_EQ(at.segment, j) << share;
      EXPECT_EQ(at.u, 1.0) << share;
    }
    // The middle of the gap is the first length whose share of it reaches
    // one half.
    double middle = a + 0.5 * (b - a);
    // Steps down one representable double at a time until the share falls below one half, giving
    // the last length that still maps to segment j.
    while ((middle - a) / (b - a) >= 0.5) {
      middle = std::nextafter(middle, a);
    }
    const SplineParameter before_middle = spline.parameterAt(middle);
    EXPECT_EQ(before_middle.segment, j);
    EXPECT_EQ(before_middle.u, 1.0);
    // One step up is then the first length whose share reaches one half, which already maps to
    // segment j + 1.
    middle = std::nextafter(middle, b);
    for (const double s_m : {middle, a + 0.75 * (b - a), a + 0.99 * (b - a)}) {
      const SplineParameter at = spline.parameterAt(s_m);
      EXPECT_EQ(at.segment, j + 1) << s_m;
      EXPECT_EQ(at.u, 1.0 / kSamples) << s_m;
    }
    // Nowhere in the gap is a u of the next segment below its first step.
    for (int k = 0; k <= 64; ++k) {
      const SplineParameter at = spline.parameterAt(a + (b - a) * k / 64.0);
      EXPECT_TRUE(at.segment == j ? at.u == 1.0 : at.u == 1.0 / kSamples) << k;
    }
    // Within a segment u is interpolated linearly.
    const double c = lengths[end + 2];
    const SplineParameter inner = spline.parameterAt(b + 0.25 * (c - b));
    EXPECT_EQ(inner.segment, j + 1);
    EXPECT_NEAR(inner.u, 1.25 / kSamples, kTight);
  }
}

TEST_F(CatmullRomSplineCurveTest, ParameterAtClampsToThePath) {
  const double L = spline.totalLength();
  struct Case {
    double s_m;
    int segment;
    double u;
  };
  // The last segment has no length, so the end is the first entry that
  // reaches L: the end of segment 3 or a sample of segment 4.
  const SplineParameter end = spline.parameterAt(L);
  EXPECT_GE(end.segment, 3);
  // Below the start, minus infinity and NaN all give the first entry; past the end and infinity
  // give exactly what L gives.
  for (const Case& c : {Case{-1.0, 0, 0.0}, Case{-kInf, 0, 0.0}, Case{kNaN, 0, 0.0}, Case{0.0, 0, 0.0},
                        Case{L + 1.0, end.segment, end.u}, Case{kInf, end.segment, end.u}}) {
    const SplineParameter at = spline.parameterAt(c.s_m);
    EXPECT_EQ(at.segment, c.segment) << c.s_m;
    EXPECT_EQ(at.u, c.u) << c.s_m;
  }

  // Three points without a repeated end: L and anything beyond map to the last segment at u = 1.
  const CatmullRomSpline open({{0, 0}, {1, 0}, {2, 1}}, kSamples);
  for (const double beyond : {open.totalLength(), open.totalLength() + 0.5}) {
    const SplineParameter at = open.parameterAt(beyond);
    EXPECT_EQ(at.segment, 1);
    EXPECT_EQ(at.u, 1.0);
  }
}

TEST_F(CatmullRomSplineCurveTest, DerivativeIsCentralInsideAndOneSidedAtTheEnds) {
  // Segment 4 has no length and is left out; the expected values repeat the finite differences
  // with the same steps, so equality is exact.
  for (int j = 0; j < 4; ++j) {
    const Vec2 start = spline.derivative(j, 0.0);
    const Vec2 rise_start = spline.evaluate(j, 1e-5) - spline.evaluate(j, 0.0);
    // At u = 0 a forward difference with step 1e-5.
    EXPECT_EQ(start.x, rise_start.x / 1e-5);
    EXPECT_EQ(start.y, rise_start.y / 1e-5);

    const double lo = 1.0 - 1e-5;
    const Vec2 end = spline.derivative(j, 1.0);
    const Vec2 rise_end = spline.evaluate(j, 1.0) - spline.evaluate(j, lo);
    // The divisor is 1.0 - lo, not 1e-5, because 1.0 - (1.0 - 1e-5) is not exactly 1e-5 in
    // doubles; it matches the step actually taken.
    EXPECT_EQ(end.x, rise_end.x / (1.0 - lo));
    EXPECT_EQ(end.y, rise_end.y / (1.0 - lo));

    const Vec2 middle = spline.derivative(j, 0.5);
    const Vec2 rise_middle = spline.evaluate(j, 0.5 + 1e-5) - spline.evaluate(j, 0.5 - 1e-5);
    // Interior points use a central difference; the span is likewise the computed width, not 2e-5.
    const double span = (0.5 + 1e-5) - (0.5 - 1e-5);
    EXPECT_EQ(middle.x, rise_middle.x / span);
    EXPECT_EQ(middle.y, rise_middle.y / span);
  }
  // On the chord of two points dP/du is the chord itself.
  const CatmullRomSpline chord({{1.0, 1.0}, {3.0, 2.0}}, kSamples);
  // Here P(u) = (1,1) + u * (2,1), so dP/du is (2,1) everywhere; the tolerance covers
  // finite-difference rounding.
  expectNear(chord.derivative(0, 0.3), {2.0, 1.0}, 1e-9);
}

TEST(CatmullRomSplineTest, AgreesWithTheTangentFormOnRandomPoints) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int path = 0; path < 50; ++path) {
    // Path sizes cycle through 2 to 8 points with coordinates in [-5, 5].
    const std::vector<Vec2> points = randomPoints(rng, 2 + path % 7, 5.0);
    const CatmullRomSpline spline(points, 10);
    for (int j = 0; j < spline.segmentCount(); ++j) {
      for (int k = 0; k < 8; ++k) {
        // u = 0 and u = 1 first, to check the ends, then six random values.
        const double u = k == 0 ? 0.0 : k == 1 ? 1.0 : unit(rng);
        const Vec2 expected = hermiteForm(points, j, u);
        const Vec2 actual = spline.evaluate(j, u);
        // ASSERT stops at the first mismatch, and the message names the path, segment and u needed
        // to reproduce it.
        ASSERT_NEAR(actual.x, expected.x, 1e-9) << "path " << path << " segment " << j << " u " << u;
        ASSERT_NEAR(actual.y, expected.y, 1e-9) << "path " << path << " segment " << j << " u " << u;
      }
    }
  }
}

struct StraightCase {
  const char* name;
  Vec2 from;
  Vec2 to;
  double along;  // share of the length at the foot point
  // Signed offset from the line along its left normal, in metres.
  double beside_m;
  // Hint as a share of the length.
  double hint_share;
};

class CatmullRomSplineProjectStraightTest : public ::testing::TestWithParam<StraightCase> {};

// On a straight line the unit tangent is exact, so Newton lands on the foot
// point in its first step.
TEST_P(CatmullRomSplineProjectStraightTest, LandsOnTheFootPoint) {
  const StraightCase& c = GetParam();
  const CatmullRomSpline spline({c.from, c.to}, kSamples);
  const double L = spline.totalLength();
  const Vec2 chord = c.to - c.from;
  // Unit normal: the chord turned a quarter turn counterclockwise and divided by L, so beside_m is
  // a distance.
  const Vec2 normal{-chord.y / L, chord.x / L};
  const Vec2 point = c.from + c.along * chord + c.beside_m * normal;

  const double s = spline.project(point, c.hint_share * L);

  // The tolerance scales with the length, e.g. 1e-6 m on the kilometre line.
  EXPECT_NEAR(s, c.along * L, 1e-9 * std::max(L, 1.0));
  const PlainProjection plain = plainProject(spline, point, c.hint_share * L);
  EXPECT_EQ(plain.result_s_m, plain.newton_s_m);
}

// BetweenSamples puts the foot at 1.005 m on a 2 m line sampled every 0.01 m, halfway between two
// entries, so only the Newton step reaches it. The lambda makes each case's name its test name.
INSTANTIATE_TEST_SUITE_P(
    Lines, CatmullRomSplineProjectStraightTest,
    ::testing::Values(StraightCase{"ShortLeft", {0, 0}, {0.5, 0}, 0.3, 0.2, 0.25},
                      StraightCase{"TenMetresRight", {1, 2}, {9, -4}, 0.61, -0.7, 0.5},
                      StraightCase{"KilometreOnHint", {0, 0}, {0, 1000}, 0.4, 3.0, 0.4},
                      StraightCase{"BetweenSamples", {0, 0}, {2, 0}, 0.5025, 0.1, 0.45}),
    [](const ::testing::TestParamInfo<StraightCase>& info) { return std::string(info.param.name); });

TEST(CatmullRomSplineTest, ProjectOnAPathWithoutLengthIsZero) {
  // Three equal points: no segment has length, so project must return 0.0 whatever the hint or the
  // point.
  const CatmullRomSpline spline({{1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}}, kSamples);
  ASSERT_LT(spline.totalLength(), 1e-12);
  for (const double hint : {0.0, 5.0, -1.0, kNaN, kInf}) {
    EXPECT_EQ(spline.project({3.0, -2.0}, hint), 0.0);
    EXPECT_EQ(spline.project({kNaN, kInf}, hint), 0.0);
  }
}

// A U-turn: the point lies 0.1 m from the path's last leg and 0.9 m from its
// first. Only what lies within a quarter of the path around the hint counts.
TEST(CatmullRomSplineTest, ProjectFindsOnlyWhatLiesInTheHintsWindow) {
  // Legs of 4, 1 and 4 m; the point at x = 0.5 is 0.9 m above the first leg and 0.1 m below the
  // last.
  const CatmullRomSpline spline({{0, 0}, {4, 0}, {4, 1}, {0, 1}}, kSamples);
  const double L = spline.totalLength();
  const Vec2 point{0.5, 0.9};

  // Hint 0: the window covers only the first quarter, so the first leg's foot near s = 0.5 wins
  // though it is farther.
  const double from_start = spline.project(point, 0.0);
  EXPECT_LT(from_start, 0.25 * L + 0.1);
  EXPECT_NEAR(from_start, 0.5, 0.05);
  EXPECT_GT(squared(pointAt(spline, from_start), point), 0.7 * 0.7);

  // Hint L: the window covers the last quarter and finds the near leg.
  const double from_end = spline.project(point, L);
  EXPECT_GT(from_end, 0.75 * L);
  EXPECT_LT(squared(pointAt(spline, from_end), point), 0.12 * 0.12);
}

// Far outside a tight bend, each Newton step overshoots the foot point by
// more than it corrects: the best scanned sample is kept.
TEST(CatmullRomSplineTest, ProjectKeepsTheScannedSampleWhenNewtonEndsFarther) {
  std::vector<Vec2> circle;
  for (int k = 0; k <= 8; ++k) {
    // Nine points on a circle of radius 0.2; the first and last both lie at angle zero.
    const double angle = 2.0 * 3.141592653589793 * k / 8.0;
    circle.push_back(Vec2{0.2 * std::cos(angle), 0.2 * std::sin(angle)});
  }
  const CatmullRomSpline spline(circle, 20);
  const Vec2 point{3.0 * std::cos(1.5), 3.0 * std::sin(1.5)};  // 15 radii out
  const double hint = 0.25 * spline.totalLength();

  const PlainProjection plain = plainProject(spline, point, hint);
  // Guards the setup: unless Newton ends farther than the scan, the rest would not test this
  // branch.
  ASSERT_GT(squared(pointAt(spline, plain.newton_s_m), point), plain.scanned_squared_m2);

  const double s = spline.project(point, hint);
  // Exactly the scanned length, not the hint, since a table entry was strictly closer.
  EXPECT_EQ(s, plain.scanned_s_m);
  EXPECT_NE(s, hint);
  bool is_table_length = false;
  for (const double length : spline.cumulativeLengths()) {
    is_table_length = is_table_length || length == s;
  }
  EXPECT_TRUE(is_table_length);
}

// Compares bit patterns, so NaN equals itself and -0.0 differs from 0.0, which == cannot tell.
std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// The scan reads the precomputed sample points; it must give exactly what
// evaluating every entry through parameterAt gives, repeated lengths
// included.
TEST(CatmullRomSplineTest, FastScanMatchesThePlainScanBitForBit) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Counted over all paths; must end positive so runs of equal lengths are exercised.
  int repeated_lengths = 0;
  for (int path = 0; path < 60; ++path) {
    // 2 to 10 points, alternately in a ±3 m and a ±300 m square.
    std::vector<Vec2> points = randomPoints(rng, 2 + path % 9, path % 2 == 0 ? 3.0 : 300.0);
    // Every third path repeats its second point and every fifth its last, giving zero-length
    // segments.
    if (path % 3 == 0) {
      points.insert(points.begin() + 1, points[1]);  // a segment of length zero
    }
    if (path % 5 == 0) {
      points.push_back(points.back());
    }
    // Every fourth path uses 200 samples, the rest 1 to 13, so tables of very different density
    // are tested.
    const CatmullRomSpline spline(points, path % 4 == 0 ? 200 : 1 + path % 13);
    const std::vector<double>& lengths = spline.cumulativeLengths();
    for (std::size_t i = 1; i < lengths.size(); ++i) {
      repeated_lengths += lengths[i] == lengths[i - 1] ? 1 : 0;
    }
    const double L = spline.totalLength();
    for (int query = 0; query < 40; ++query) {
      const Vec2 near = pointAt(spline, unit(rng) * L);
      // A quarter of the queries scatter over 2 * sqrt(L), the rest over 0.1 * sqrt(L), around a
      // point on the curve.
      const double scatter = (query % 4 == 0 ? 2.0 : 0.1) * std::sqrt(L);
      const Vec2 point{near.x + scatter * (unit(rng) - 0.5), near.y + scatter * (unit(rng) - 0.5)};
      // Every eighth hint is exactly a table length; the others lie in [-0.1 L, 1.1 L], so some
      // fall outside the path.
      const double hint = query % 8 == 0 ? lengths[static_cast<std::size_t>(unit(rng) * (lengths.size() - 1))]
                                         : (1.2 * unit(rng) - 0.1) * L;
      const PlainProjection plain = plainProject(spline, point, hint);
      ASSERT_EQ(bits(spline.project(point, hint)), bits(plain.result_s_m))
          << "path " << path << " query " << query;
    }
  }
  EXPECT_GT(repeated_lengths, 0);
}

TEST(CatmullRomSplineTest, NonFinitePointsAndHintsStayInsideTheTables) {
  const CatmullRomSpline spline({{0, 0}, {1, 0}, {1.5, 0.5}}, kSamples);
  const double L = spline.totalLength();
  // A point that cannot be measured leaves the hint as it was.
  for (const Vec2& point : {Vec2{kNaN, 0.0}, Vec2{0.0, kNaN}, Vec2{kNaN, kNaN}}) {
    // A NaN in either coordinate returns the hint unchanged.
    EXPECT_EQ(spline.project(point, 0.3), 0.3);
  }
  // A NaN hint counts as the start of the path.
  EXPECT_EQ(spline.project({1.2, 0.1}, kNaN), spline.project({1.2, 0.1}, 0.0));
  // Huge and infinite hints, with finite and non-finite points, must never yield NaN.
  for (const double hint : {kInf, -kInf, 1e300, -1e300, 4.0 * L, -4.0 * L}) {
    for (const Vec2& point : {Vec2{1.2, 0.1}, Vec2{kInf, 0.0}, Vec2{-kInf, kInf}, Vec2{kNaN, 1.0}}) {
      const double s = spline.project(point, hint);
      EXPECT_FALSE(std::isnan(s)) << hint;
    }
  }
  const Vec2 inside = pointAt(spline, 0.5 * L);
  // A point on the curve at mid-length, with that length as hint, projects back onto it.
  EXPECT_NEAR(spline.project({inside.x, inside.y}, 0.5 * L), 0.5 * L, 1e-9);
}

TEST(CatmullRomSplineTest, QueriesAllocateNothing) {
  const CatmullRomSpline spline({{0, 0}, {1, 0}, {1.5, 0.5}, {1.5, 1.2}}, kSamples);
  const double L = spline.totalLength();
  // Collects every result so each query's value is used, then checked to be finite.
  double sink = 0.0;
  // The spline is built before the counter, so only the queries below are expected to make no
  // allocations.
  testing::AllocationCounter counter;
  // 101 rounds, k = 0 to 100, each calling parameterAt, evaluate, derivative, project and
  // totalLength.
  for (int k = 0; k <= 100; ++k) {
    const double s = L * k / 100.0;
    const SplineParameter at = spline.parameterAt(s);
    sink += spline.evaluate(at.segment, at.u).x + spline.derivative(at.segment, at.u).y;
    sink += spline.project({0.01 * k, 0.02 * k}, s) + spline.totalLength();
  }
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace libvela::motion
