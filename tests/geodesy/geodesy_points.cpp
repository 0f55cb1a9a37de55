// The geodesy library on points given as text, for the comparison with GeographicLib's own
// tool (tests/geodesy/cartconvert_test.py), on Linux and, built for Windows, under Wine.
//   geodesy_points [--station=LAT,LON,ALT] < POINTS
// Each line "x y z" in metres gives a line "latitude longitude height", or with --station
// "azimuth elevation range", each number in its shortest exact form; "none" where the library
// gives none. A station location that is not one gives its error and status 2.
#include <array>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "geodesy/position.h"

namespace {

std::string shortest(double value)
{
    std::array<char, 32> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return {text.data(), result.ptr};
}

// "x y z": three numbers as from_chars reads them ("nan" and "inf" too).
std::optional<orvella::geodesy::Ecef> pointOf(const std::string& line)
{
    std::istringstream words(line);
    std::array<double, 3> xyz{};
    for (double& value : xyz) {
        std::string word;
        if (!(words >> word))
            return std::nullopt;
        const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
        if (result.ec != std::errc{} || result.ptr != word.data() + word.size())
            return std::nullopt;
    }
    return orvella::geodesy::Ecef{xyz[0], xyz[1], xyz[2]};
}

}  // namespace

int main(int argc, char** argv)
{
    std::optional<orvella::geodesy::Station> station;
    if (argc == 2 && std::string_view(argv[1]).starts_with("--station=")) {
        const auto parsed = orvella::geodesy::parseStationLocation(std::string_view(argv[1]).substr(10));
        if (!parsed.location) {
            std::cerr << "geodesy_points: " << parsed.error << '\n';
            return 2;
        }
        station.emplace(*parsed.location);
    } else if (argc != 1) {
        std::cerr << "usage: geodesy_points [--station=LAT,LON,ALT] < POINTS\n";
        return 2;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto point = pointOf(line);
        if (!point) {
            std::cerr << "geodesy_points: not a point: " << line << '\n';
            return 2;
        }
        if (station) {
            const auto look = station->look(*point);
            std::cout << (look ? shortest(look->azimuth) + ' ' + shortest(look->elevation) + ' ' +
                                     shortest(look->range)
                               : std::string("none"))
                      << '\n';
        } else {
            const auto position = orvella::geodesy::geodeticOf(*point);
            std::cout << (position ? shortest(position->latitude) + ' ' + shortest(position->longitude) +
                                         ' ' + shortest(position->height)
                                   : std::string("none"))
                      << '\n';
        }
    }
    return std::cout.flush() ? 0 : 1;
}
