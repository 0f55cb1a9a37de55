#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// Where a satellite was: latitude, longitude and height above the WGS84 ellipsoid from the
// Earth-centred, Earth-fixed position a frame carries, and where it stood in a station's sky.
namespace orvella::geodesy {

// A point in WGS84's Earth-centred, Earth-fixed frame, in metres: a frame's x, y, z.
struct Ecef {
    double x = 0, y = 0, z = 0;
};

// Degrees, north and east positive (longitude from -180 to 180), and metres above the WGS84
// ellipsoid.
struct Geodetic {
    double latitude = 0, longitude = 0, height = 0;
};

// Nearer the centre than this, a point has no position. Within 42.8 km of the centre (the
// ellipsoid's evolute) a point on the equator's plane has two nearest points on the ellipsoid,
// and 1 mm up or down moves its latitude by 41 degrees; a receiver without a fix writes zeros.
inline constexpr double kCentreRadius = 50'000;

// The geodetic position of a point; nullopt where a coordinate is not a finite number, or the
// point lies less than kCentreRadius from the centre.
[[nodiscard]] std::optional<Geodetic> geodeticOf(const Ecef& point);

// The steps the records give a position in, as counts a unit: 1e-9 degree (about 0.1 mm on
// the ground) and a millimetre, the frames' resolution. Rounded to them, the Linux build
// (GeographicLib) and the Windows build (the closed form) give the same numbers, and so write the
// same texts.
inline constexpr double kStepsPerDegree = 1e9, kStepsPerMetre = 1e3;
// geodeticOf rounded to those steps (halves away from zero, and never -0): the double nearest to
// a decimal of at most 9 places of a degree and 3 of a metre, whose shortest form is that
// decimal. As the records write it and as limits judge it.
[[nodiscard]] std::optional<Geodetic> recordedPositionOf(const Ecef& point);

// Where a point stands in a station's sky.
struct LookAngles {
    double azimuth;    // degrees from north through east, in [0, 360); 0 straight overhead
    double elevation;  // degrees above the plane normal to the ellipsoid at the station
    double range;      // metres
};

// A millimetre, the frames' resolution.
inline constexpr double kAtStation = 0.001;

// A station at a location, for the look angles of every frame it heard.
class Station {
public:
    // A location as parseStationLocation gives it: latitude in [-90, 90], longitude in
    // [-180, 180], a finite height.
    explicit Station(const Geodetic& location);

    // nullopt where geodeticOf gives no position, and for a point nearer the station than
    // kAtStation, which has no direction from it.
    [[nodiscard]] std::optional<LookAngles> look(const Ecef& satellite) const;
    // look() rounded as the records write it: the angles to 1e-9 degree (an azimuth that rounds
    // to 360 is 0), the range to a millimetre.
    [[nodiscard]] std::optional<LookAngles> recordedLook(const Ecef& satellite) const;
    [[nodiscard]] const Geodetic& location() const { return m_location; }

private:
    Geodetic m_location;
    Ecef m_origin;                     // the station in the Earth-fixed frame
    std::array<double, 9> m_rotation;  // row-major; its columns are east, north and up
};

// The lowest and highest height a station may stand at: the deepest sea floor, and the edge of
// space.
inline constexpr double kLowestStation = -11'000, kHighestStation = 100'000;

// The text of --station-location: "LAT,LON,ALT", "67.857,20.964,390": degrees with an
// optional sign or a hemisphere letter after them (67.857N, 20.964E, 33.9S, 18.4W), and
// metres above the ellipsoid, each with blanks around it or none. Exactly one of the two is set:
// the location, or why the text is not one ("the latitude 95 is not from -90 to 90").
struct StationLocation {
    std::optional<Geodetic> location;
    std::string error;
};
[[nodiscard]] StationLocation parseStationLocation(std::string_view text);

}  // namespace orvella::geodesy
