#include "geodesy/position.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <system_error>

#if ORVELLA_GEOGRAPHICLIB
#include <GeographicLib/Geocentric.hpp>
#include <vector>
#else
#include "geodesy/closed_form.h"
#endif

namespace orvella::geodesy {

namespace {

// The platform's library where there is one: Debian's GeographicLib. The Windows build has
// none, and takes the closed form, held to the same tolerance against GeographicLib's own tool.
#if ORVELLA_GEOGRAPHICLIB
Geodetic reverse(const Ecef& point)
{
    Geodetic position;
    GeographicLib::Geocentric::WGS84().Reverse(point.x, point.y, point.z, position.latitude,
                                               position.longitude, position.height);
    return position;
}

// GeographicLib's LocalCartesian turns by this rotation too, but takes geodetic points; the
// frames carry Earth-fixed ones, which are turned directly.
void localFrame(const Geodetic& at, Ecef& origin, std::array<double, 9>& rotation)
{
    std::vector<double> matrix(rotation.size());
    GeographicLib::Geocentric::WGS84().Forward(at.latitude, at.longitude, at.height, origin.x, origin.y,
                                               origin.z, matrix);
    std::copy(matrix.begin(), matrix.end(), rotation.begin());
}
#else
Geodetic reverse(const Ecef& point)
{
    return closed_form::geodeticOf(point);
}

void localFrame(const Geodetic& at, Ecef& origin, std::array<double, 9>& rotation)
{
    origin = closed_form::ecefOf(at);
    rotation = closed_form::localRotation(at);
}
#endif

bool hasPosition(const Ecef& point)
{
    // The squares, not std::hypot, which costs several times as much for every frame: a square that
    // overflows to infinity lies outside the radius too.
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z) &&
           point.x * point.x + point.y * point.y + point.z * point.z >= kCentreRadius * kCentreRadius;
}

constexpr double kDegree = std::numbers::pi / 180;

}  // namespace

std::optional<Geodetic> geodeticOf(const Ecef& point)
{
    if (!hasPosition(point))
        return std::nullopt;
    const Geodetic position = reverse(point);
    // Some 1e160 m out a square overflows, far beyond any frame's coordinate.
    if (!std::isfinite(position.latitude) || !std::isfinite(position.longitude) ||
        !std::isfinite(position.height))
        return std::nullopt;
    return position;
}

std::optional<Geodetic> recordedPositionOf(const Ecef& point)
{
    std::optional<Geodetic> position = geodeticOf(point);
    if (!position)
        return position;
    // A whole number of steps, exact in a double (at most 180e9), divided by an exact count: the
    // quotient is the double nearest to the decimal. Adding 0 turns -0 into 0.
    const auto rounded = [](double value, double steps) { return std::round(value * steps) / steps + 0.0; };
    position->latitude = rounded(position->latitude, kStepsPerDegree);
    position->longitude = rounded(position->longitude, kStepsPerDegree);
    position->height = rounded(position->height, kStepsPerMetre);
    return position;
}

Station::Station(const Geodetic& location) : m_location(location), m_rotation{}
{
    localFrame(location, m_origin, m_rotation);
}

std::optional<LookAngles> Station::look(const Ecef& satellite) const
{
    if (!hasPosition(satellite))
        return std::nullopt;
    const double dx = satellite.x - m_origin.x, dy = satellite.y - m_origin.y, dz = satellite.z - m_origin.z;
    const auto& m = m_rotation;  // east, north, up: the rotation's columns
    const double east = m[0] * dx + m[3] * dy + m[6] * dz;
    const double north = m[1] * dx + m[4] * dy + m[7] * dz;
    const double up = m[2] * dx + m[5] * dy + m[8] * dz;
    const double across = std::hypot(east, north);
    const double range = std::hypot(across, up);
    if (!(range >= kAtStation) || !std::isfinite(range))
        return std::nullopt;
    double azimuth = std::atan2(east, north) / kDegree;
    if (azimuth < 0)
        azimuth += 360;
    if (azimuth >= 360)  // a tiny negative angle, rounded up
        azimuth = 0;
    return LookAngles{azimuth, std::atan2(up, across) / kDegree, range};
}

std::optional<LookAngles> Station::recordedLook(const Ecef& satellite) const
{
    std::optional<LookAngles> angles = look(satellite);
    if (!angles)
        return angles;
    const auto rounded = [](double value, double steps) { return std::round(value * steps) / steps + 0.0; };
    angles->azimuth = rounded(angles->azimuth, kStepsPerDegree);
    if (angles->azimuth >= 360)
        angles->azimuth = 0;
    angles->elevation = rounded(angles->elevation, kStepsPerDegree);
    angles->range = rounded(angles->range, kStepsPerMetre);
    return angles;
}

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// An optional sign, digits with an optional fraction (".5" and "5." too); nullopt otherwise.
// from_chars alone would also take exponents, "inf" and "nan".
std::optional<double> plainNumber(std::string_view text)
{
    std::size_t at = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    std::size_t digits = 0, points = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            ++digits;
        else if (text[i] == '.')
            ++points;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1)
        return std::nullopt;
    if (text[0] == '-')  // from_chars takes a minus, but no plus
        at = 0;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// One angle: a plain number of degrees, or one without a sign and with a hemisphere letter
// after it (the second letter negates).
struct Angle {
    std::string_view name;  // "latitude"
    char positive, negative;
    double limit;
};

std::optional<double> angleOf(const Angle& angle, const std::string_view item, std::string& error)
{
    std::string_view text = item;
    double sign = 1;
    if (!text.empty()) {
        const char last = static_cast<char>(text.back() & ~0x20);  // the letter as a capital
        if (last == angle.positive || last == angle.negative) {
            text.remove_suffix(1);
            text = trimmed(text);
            if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
                error = "the " + std::string(angle.name) + " has both a sign and a hemisphere letter";
                return std::nullopt;
            }
            sign = last == angle.negative ? -1 : 1;
        }
    }
    const std::optional<double> value = plainNumber(text);
    if (!value) {
        error = "the " + std::string(angle.name) + " \"" + std::string(item) +
                "\" is not a number of degrees (" + angle.positive + ", " + angle.negative + " or a sign)";
        return std::nullopt;
    }
    if (std::fabs(*value) > angle.limit) {
        error = "the " + std::string(angle.name) + " " + std::string(item) + " is not from -" +
                std::to_string(static_cast<int>(angle.limit)) + " to " +
                std::to_string(static_cast<int>(angle.limit));
        return std::nullopt;
    }
    return sign * *value;
}

}  // namespace

StationLocation parseStationLocation(std::string_view text)
{
    std::array<std::string_view, 3> items;
    std::size_t count = 0;
    for (std::size_t start = 0;; ++count) {
        const std::size_t comma = text.find(',', start);
        if (count < items.size())
            items[count] =
                trimmed(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    StationLocation result;
    if (count != 2) {
        result.error =
            "not LAT,LON,ALT: latitude and longitude in degrees and the height in metres, with commas";
        return result;
    }
    const std::optional<double> latitude = angleOf({"latitude", 'N', 'S', 90}, items[0], result.error);
    if (!latitude)
        return result;
    const std::optional<double> longitude = angleOf({"longitude", 'E', 'W', 180}, items[1], result.error);
    if (!longitude)
        return result;
    const std::optional<double> height = plainNumber(items[2]);
    if (!height) {
        result.error = "the altitude \"" + std::string(items[2]) + "\" is not a number of metres";
        return result;
    }
    if (*height < kLowestStation || *height > kHighestStation) {
        result.error = "the altitude " + std::string(items[2]) + " m is not from " +
                       std::to_string(static_cast<long>(kLowestStation)) + " to " +
                       std::to_string(static_cast<long>(kHighestStation));
        return result;
    }
    result.location = Geodetic{*latitude, *longitude, *height};
    return result;
}

}  // namespace orvella::geodesy
