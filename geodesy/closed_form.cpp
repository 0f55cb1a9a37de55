#include "geodesy/closed_form.h"

#include <cmath>
#include <numbers>

namespace orvella::geodesy::closed_form {

namespace {

constexpr double kE4 = kE2 * kE2;
constexpr double kDegree = std::numbers::pi / 180;

}  // namespace

Geodetic geodeticOf(const Ecef& point)
{
    // Vermeille's terms, with the coordinates in semi-major axes: p and q are the squares of
    // the distance from the axis and of the height over the equator's plane scaled to a sphere.
    // Outside the evolute r > 0, so that s and every root below are of positive numbers.
    const double x = point.x / kA, y = point.y / kA, z = point.z / kA;
    const double p = x * x + y * y;
    const double q = (1 - kE2) * z * z;
    const double r = (p + q - kE4) / 6;
    const double s = kE4 * p * q / (4 * r * r * r);
    const double t = std::cbrt(1 + s + std::sqrt(s * (2 + s)));
    const double u = r * (1 + t + 1 / t);
    const double v = std::sqrt(u * u + kE4 * q);
    const double w = kE2 * (u + v - q) / (2 * v);
    const double k = std::sqrt(u + v + w * w) - w;
    const double d = k * std::sqrt(p) / (k + kE2);
    // atan2 keeps the poles (d = 0) and the equator exact; Vermeille writes 2 atan(z / (d + hypot)).
    const double latitude = std::atan2(z, d);
    const double height = (k + kE2 - 1) / k * std::hypot(d, z) * kA;
    // On the axis every longitude is the same point; 0, as GeographicLib gives it.
    const double longitude = point.x == 0 && point.y == 0 ? 0 : std::atan2(point.y, point.x) / kDegree;
    return {latitude / kDegree, longitude, height};
}

SinCos sinCosDegrees(double degrees)
{
    // The quarter turns counted apart, so that 90, 180 and -90 give exact zeros and ones.
    const double quarters = std::round(degrees / 90);
    const double rest = (degrees - 90 * quarters) * kDegree;
    const double s = std::sin(rest), c = std::cos(rest);
    switch (static_cast<long long>(std::fmod(quarters, 4) + 4) % 4) {
    case 1:
        return {c, -s};
    case 2:
        return {-s, -c};
    case 3:
        return {-c, s};
    default:
        return {s, c};
    }
}

Ecef ecefOf(const Geodetic& position)
{
    const auto [sinLat, cosLat] = sinCosDegrees(position.latitude);
    const auto [sinLon, cosLon] = sinCosDegrees(position.longitude);
    const double n = kA / std::sqrt(1 - kE2 * sinLat * sinLat);  // the prime vertical's radius
    const double across = (n + position.height) * cosLat;
    return {across * cosLon, across * sinLon, (n * (1 - kE2) + position.height) * sinLat};
}

std::array<double, 9> localRotation(const Geodetic& position)
{
    const auto [sinLat, cosLat] = sinCosDegrees(position.latitude);
    const auto [sinLon, cosLon] = sinCosDegrees(position.longitude);
    // east                 north                   up
    return {-sinLon, -sinLat * cosLon, cosLat * cosLon,  //
            cosLon,  -sinLat * sinLon, cosLat * sinLon,  //
            0,       cosLat,           sinLat};
}

}  // namespace orvella::geodesy::closed_form
