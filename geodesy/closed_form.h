#pragma once

#include <array>

#include "geodesy/position.h"

// The conversions in closed form, for the Windows build, which has no GeographicLib (Debian
// packages none for MinGW-w64). Tested against GeographicLib's CartConvert to the tolerance
// the Linux build is held to, on Linux and under Wine.
namespace orvella::geodesy::closed_form {

// WGS84: the semi-major axis in metres, the flattening, the first eccentricity squared.
inline constexpr double kA = 6378137.0;
inline constexpr double kF = 1 / 298.257223563;
inline constexpr double kE2 = kF * (2 - kF);

// A point's geodetic position by Vermeille's closed form (Journal of Geodesy 76, 2002,
// 451-454), exact outside the ellipsoid's evolute: for a point at least kCentreRadius from the
// centre, with finite coordinates.
[[nodiscard]] Geodetic geodeticOf(const Ecef& point);

// A geodetic position's point.
[[nodiscard]] Ecef ecefOf(const Geodetic& position);

// The sine and cosine of an angle in degrees, exact at multiples of 90.
struct SinCos {
    double sin, cos;
};
[[nodiscard]] SinCos sinCosDegrees(double degrees);

// The local frame at a position: its columns are east, north and up (the ellipsoid's normal),
// row-major, as GeographicLib's Geocentric gives it.
[[nodiscard]] std::array<double, 9> localRotation(const Geodetic& position);

}  // namespace orvella::geodesy::closed_form
