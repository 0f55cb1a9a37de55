#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geodesy/position.h"
#include "passes/pass_finder.h"
#include "records/output_buffer.h"

// orvella-decode --format=geojson: the ground track as one GeoJSON FeatureCollection (RFC 7946).
// A Point feature for each frame, its properties the frame's JSON record (geometry null where
// the record has no position), and a LineString feature for each pass of two or more frames with
// a position, its properties the pass's JSON record, the positions in time order; a line that
// crosses the antimeridian is split there into a MultiLineString. Positions are longitude,
// latitude and height above the WGS84 ellipsoid.
namespace orvella::cli {

class GeoJsonTrack {
public:
    void begin(records::OutputBuffer& out);
    // A frame's point; `record` is its JSON object, with or without its line end.
    void point(records::OutputBuffer& out, std::string_view record,
               const std::optional<geodesy::Geodetic>& position);
    // A frame that joined a pass of its satellite and station, for the pass's line.
    void remember(std::string_view satellite, std::string_view station, passes::Instant time,
                  const geodesy::Geodetic& position);
    // A closed pass's line, from the frames remembered within it; `record` is its JSON object.
    void line(records::OutputBuffer& out, const passes::Pass& pass, std::string_view record);
    void end(records::OutputBuffer& out);

private:
    struct Place {
        passes::Instant time;
        geodesy::Geodetic position;
    };
    void feature(records::OutputBuffer& out, const std::string& geometry, std::string_view record);
    std::map<std::pair<std::string, std::string>, std::vector<Place>> m_places;
    bool m_first = true;
};

}  // namespace orvella::cli
