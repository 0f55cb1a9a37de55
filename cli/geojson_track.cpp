#include "cli/geojson_track.h"

#include "cli/pass_records.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orvella::cli {
namespace {

using Position = std::array<double, 3>;  // longitude, latitude, height
using Segment = std::vector<Position>;

void appendPosition(std::string& out, const Position& position)
{
    out += '[';
    out += numberText(position[0]);
    out += ',';
    out += numberText(position[1]);
    out += ',';
    out += numberText(position[2]);
    out += ']';
}

// Rounded to the records' steps, as the frames' own positions are.
double rounded(double value, double steps)
{
    return std::round(value * steps) / steps + 0.0;
}

// The positions in time order, split where a step between two of them crosses the antimeridian
// (where the longitude jumps by more than 180 degrees): each part ends on the meridian at the
// latitude and height where the straight step in longitude crosses it, and the next begins there
// on the other side.
std::vector<Segment> splitAtAntimeridian(const std::vector<Position>& positions)
{
    std::vector<Segment> segments(1);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const Position& b = positions[i];
        if (i > 0) {
            const Position& a = positions[i - 1];
            if (std::fabs(b[0] - a[0]) > 180) {
                const double edge = a[0] > 0 ? 180 : -180;                // the side `a` is on
                const double unwrapped = b[0] + (a[0] > 0 ? 360 : -360);  // b seen from a's side
                const double t = (edge - a[0]) / (unwrapped - a[0]);
                const double latitude = rounded(a[1] + t * (b[1] - a[1]), geodesy::kStepsPerDegree);
                const double height = rounded(a[2] + t * (b[2] - a[2]), geodesy::kStepsPerMetre);
                segments.back().push_back({edge, latitude, height});
                segments.push_back({{-edge, latitude, height}});
            }
        }
        segments.back().push_back(b);
    }
    return segments;
}

}  // namespace

void GeoJsonTrack::begin(records::OutputBuffer& out)
{
    out.append("{\"type\":\"FeatureCollection\",\"features\":[");
}

void GeoJsonTrack::feature(records::OutputBuffer& out, const std::string& geometry, std::string_view record)
{
    while (!record.empty() && (record.back() == '\n' || record.back() == '\r'))
        record.remove_suffix(1);
    std::string text = m_first ? "\n" : ",\n";
    m_first = false;
    text += "{\"type\":\"Feature\",\"geometry\":";
    text += geometry;
    text += ",\"properties\":";
    text += record;
    text += '}';
    out.append(text);
}

void GeoJsonTrack::point(records::OutputBuffer& out, std::string_view record,
                         const std::optional<geodesy::Geodetic>& position)
{
    std::string geometry = "null";
    if (position) {
        geometry = "{\"type\":\"Point\",\"coordinates\":";
        appendPosition(geometry, {position->longitude, position->latitude, position->height});
        geometry += '}';
    }
    feature(out, geometry, record);
}

void GeoJsonTrack::remember(std::string_view satellite, std::string_view station, passes::Instant time,
                            const geodesy::Geodetic& position)
{
    m_places[{std::string(satellite), std::string(station)}].push_back({time, position});
}

void GeoJsonTrack::line(records::OutputBuffer& out, const passes::Pass& pass, std::string_view record)
{
    const auto track = m_places.find({pass.satellite, pass.station});
    if (track == m_places.end())
        return;
    std::vector<Place>& places = track->second;
    // The pass's own frames, in time order, taken out; a later pass's stay.
    const auto within = [&](const Place& place) { return place.time >= pass.aos && place.time <= pass.los; };
    std::vector<Place> mine;
    std::copy_if(places.begin(), places.end(), std::back_inserter(mine), within);
    places.erase(std::remove_if(places.begin(), places.end(), within), places.end());
    if (places.empty())
        m_places.erase(track);
    std::stable_sort(mine.begin(), mine.end(),
                     [](const Place& a, const Place& b) { return a.time < b.time; });
    if (mine.size() < 2)
        return;  // a line needs two positions; the frame has its point
    std::vector<Position> positions;
    for (const Place& place : mine)
        positions.push_back({place.position.longitude, place.position.latitude, place.position.height});
    const std::vector<Segment> segments = splitAtAntimeridian(positions);
    std::string geometry = segments.size() == 1 ? "{\"type\":\"LineString\",\"coordinates\":"
                                                : "{\"type\":\"MultiLineString\",\"coordinates\":[";
    for (std::size_t s = 0; s < segments.size(); ++s) {
        if (s > 0)
            geometry += ',';
        geometry += '[';
        for (std::size_t i = 0; i < segments[s].size(); ++i) {
            if (i > 0)
                geometry += ',';
            appendPosition(geometry, segments[s][i]);
        }
        geometry += ']';
    }
    geometry += segments.size() == 1 ? "}" : "]}";
    feature(out, geometry, record);
}

void GeoJsonTrack::end(records::OutputBuffer& out)
{
    out.append(m_first ? "]}\n" : "\n]}\n");
}

}  // namespace orvella::cli
