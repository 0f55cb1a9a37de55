// The text of --station-location, and look angles where there is no direction. The positions
// and look angles themselves are held to GeographicLib's CartConvert by cartconvert_test.py.
#include <gtest/gtest.h>

#include <string_view>

#include "geodesy/closed_form.h"
#include "geodesy/position.h"

namespace orvella::geodesy {
namespace {

// The expected numbers are already signed: a row with S or W in its text holds the negative value
// here.
struct LocationRow {
    std::string_view name, text;
    double latitude, longitude, height;
};

// The rows with the lowest and highest values show that the limits themselves are accepted. The
// first values just past them are among the refused rows of the next test.
TEST(StationLocation, ReadsDegreesWithASignOrAHemisphereAndMetres)
{
    const LocationRow rows[] = {
        {"signed degrees", "67.857,20.964,390", 67.857, 20.964, 390},
        {"blanks and tabs round each number", " 67.857 ,\t20.964 , 390 ", 67.857, 20.964, 390},
        {"north and east", "78.229N,15.408E,460", 78.229, 15.408, 460},
        {"south and west, small letters", "33.9s,18.4w,-5", -33.9, -18.4, -5},
        {"a blank before the letter", "33.9 S,18.4 W,0", -33.9, -18.4, 0},
        {"plus signs", "+1,+2,+3", 1, 2, 3},
        {"no digit before or after the point", ".5,5.,0", 0.5, 5, 0},
        {"the lowest of each", "-90,-180,-11000", -90, -180, -11000},
        {"the highest of each", "90,180,100000", 90, 180, 100000},
        {"the poles with letters", "90S,180W,0", -90, -180, 0},
    };
    for (const LocationRow& row : rows) {
        SCOPED_TRACE(row.name);
        const StationLocation parsed = parseStationLocation(row.text);
        // Stops before the location is dereferenced, and prints the parser's own reason.
        ASSERT_TRUE(parsed.location) << parsed.error;
        EXPECT_EQ(parsed.error, "");
        // Compared without a tolerance: 67.857 read from text must be the very double that the
        // compiler makes of the literal.
        EXPECT_EQ(parsed.location->latitude, row.latitude);
        EXPECT_EQ(parsed.location->longitude, row.longitude);
        EXPECT_EQ(parsed.location->height, row.height);
    }
}

// `error` holds only the start of the expected message, so a row may leave out the end, as "N,0,0"
// leaves out the hint in brackets that the row of commas spells out.
struct RefusedRow {
    std::string_view name, text, error;
};

// A part that cannot be read is quoted in the message, while a number out of range stands without
// quotes, as it was typed: 95S, not -95. When several parts are bad, the latitude is named first,
// as ",," shows.
TEST(StationLocation, RefusesOtherTextsAndSaysWhy)
{
    const RefusedRow rows[] = {
        {"empty", "", "not LAT,LON,ALT"},
        {"two numbers", "67.857,20.964", "not LAT,LON,ALT"},
        {"four numbers", "1,2,3,4", "not LAT,LON,ALT"},
        {"commas alone", ",,", "the latitude \"\" is not a number of degrees (N, S or a sign)"},
        {"a letter alone", "N,0,0", "the latitude \"N\" is not a number of degrees"},
        {"latitude past the pole", "90.000001,0,0", "the latitude 90.000001 is not from -90 to 90"},
        {"latitude past the south pole", "95S,0,0", "the latitude 95S is not from -90 to 90"},
        {"longitude past the antimeridian", "0,-180.5,0", "the longitude -180.5 is not from -180 to 180"},
        {"a longitude's letter on the latitude", "67.857E,20.964N,390", "the latitude \"67.857E\" is not"},
        {"a latitude's letter on the longitude", "67.857N,20.964N,390", "the longitude \"20.964N\" is not"},
        {"a sign and a letter", "-67.857N,20.964,390",
         "the latitude has both a sign and a hemisphere letter"},
        {"an exponent", "6.7857e1,20.964,390", "the latitude \"6.7857e1\" is not a number"},
        {"not a number", "nan,0,0", "the latitude \"nan\" is not a number"},
        {"infinite", "0,inf,0", "the longitude \"inf\" is not a number"},
        {"two points", "1.2.3,0,0", "the latitude \"1.2.3\" is not a number"},
        {"a blank inside the number", "67 .857,0,0", "the latitude \"67 .857\" is not a number"},
        {"a unit on the height", "0,0,390m", "the altitude \"390m\" is not a number of metres"},
        {"a lone sign as height", "0,0,-", "the altitude \"-\" is not a number of metres"},
        {"deeper than the sea floor", "0,0,-11000.5", "the altitude -11000.5 m is not from -11000 to 100000"},
        {"above the edge of space", "0,0,100000.001",
         "the altitude 100000.001 m is not from -11000 to 100000"},
    };
    for (const RefusedRow& row : rows) {
        SCOPED_TRACE(row.name);
        const StationLocation parsed = parseStationLocation(row.text);
        // A refused text must leave no location at all, so a caller cannot pick up a half-read
        // one.
        EXPECT_FALSE(parsed.location);
        EXPECT_TRUE(parsed.error.starts_with(row.error)) << parsed.error;
    }
}

// Station and point are made from the same coordinates, so the distance between them is nothing
// but rounding, and a direction taken from it would be meaningless.
TEST(Station, HasNoLookAnglesForAPointAtItself)
{
    const Geodetic kiruna{67.857, 20.964, 390};
    const Station station(kiruna);
    const Ecef here = closed_form::ecefOf(kiruna);
    EXPECT_FALSE(station.look(here));
    // 1 mm straight up is the nearest point with a direction: the zenith.
    const Ecef up = closed_form::ecefOf({kiruna.latitude, kiruna.longitude, kiruna.height + 0.0011});
    const auto look = station.look(up);
    ASSERT_TRUE(look);
    // Earth-centred coordinates run to millions of metres, where neighbouring doubles lie up to
    // about 1e-9 m apart. Over 1.1 mm, such a sideways error tilts the direction by about 5e-5
    // degrees, well within this tolerance. The azimuth is not checked, since at the zenith it
    // would rest on that rounding alone.
    EXPECT_NEAR(look->elevation, 90, 1e-3);
    EXPECT_NEAR(look->range, 0.0011, 1e-6);
}

}  // namespace
}  // namespace orvella::geodesy
