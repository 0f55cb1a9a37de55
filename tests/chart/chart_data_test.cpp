// Which frames a chart takes: a beacon once however many stations heard it, the stations
// asked for, and no row for a satellite name that only a bit error gave.
#include "chart/chart_data.h"

#include <string>

#include <gtest/gtest.h>

#include "chart/sample_reader.h"

namespace orvella::chart {
namespace {

// A beacon of ORVE3 from a station log, then the same beacon at Svalbard 2.4 ms later, and
// one with a bit error in its battery count (a different beacon line).
constexpr std::string_view kBeacon =
    "F3A002400088444.00154+0235385.475+1009442.075+6842488.44400074084.49400018597.046-0005257.807"
    "31329930400160037003600200046";
constexpr std::string_view kBitError =
    "F3A002400088444.00154+0235385.475+1009442.075+6842488.44400074084.49400018597.046-0005257.807"
    "31329930400160037003600200047";

std::string at(std::string_view received, std::string_view beacon)
{
    return std::string(received) + " " + std::string(beacon);
}

TEST(ChartData, ABeaconIsTakenOnceWhateverItsReceptionOrNotation)
{
    SampleReader reader;
    const std::string lines[] = {
        at("2026-01-05T00:33:46.010250Z", kBeacon),
        at("2026-01-05T00:33:46.012650Z", kBeacon),
        std::string(kBeacon),
        // orvella-decode's record of the Svalbard line, its beacon by the line it was decoded from.
        R"({"received":"2026-01-05T00:33:46.012650Z","station":"Svalbard","satellite":"ORVE3",)"
        R"("utc":"2026-01-05T00:33:46Z","battery_voltage":12.0,"raw":")" +
            at("2026-01-05T00:33:46.012650Z", kBeacon) + R"("})",
        at("2026-01-05T00:33:46.010250Z", kBitError),
    };
    ChartData data;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        const auto sample = reader.read(line);
        ASSERT_TRUE(sample);
        EXPECT_NE(sample->beacon, 0U);
        data.add(*sample);
    }
    EXPECT_EQ(data.repeats(), 3U);
    EXPECT_EQ(data.satellites().at("ORVE3").sampleCount(), 2U);
}

TEST(ChartData, StationsByNameInAnyCase)
{
    Selection selection;
    selection.stations = {"kiruna"};
    ChartData data(selection);
    const struct {
        const char* station;
        bool taken;
    } rows[] = {{"Kiruna", true}, {"kiruna", true}, {"KIRUNA", true}, {"Svalbard", false}, {"", false}};
    std::uint64_t taken = 0;
    double time = 0;
    for (const auto& row : rows) {
        Sample sample;
        sample.time = ++time;
        sample.satellite = "ORVE1";
        sample.station = row.station;
        sample.present[0] = true;
        sample.values[0] = 12;
        data.add(sample);
        taken += row.taken ? 1 : 0;
        EXPECT_EQ(data.satellites().empty() ? 0 : data.satellites().at("ORVE1").sampleCount(), taken)
            << row.station;
    }
}

TEST(ChartData, ANameWithAHandfulOfFramesIsNotDrawnUnlessAsked)
{
    const auto dataOf = [](int few, Selection selection) {
        ChartData data(std::move(selection));
        const auto add = [&data](const char* satellite, int count) {
            for (int k = 0; k < count; ++k) {
                Sample sample;
                sample.time = 1000 + 10.0 * k;
                sample.satellite = satellite;
                sample.present[0] = true;
                sample.values[0] = 12;
                data.add(sample);
            }
        };
        add("ORVE1", 1000);
        add("ORVE2", 400);
        add("ORVE~", few);
        return data;
    };
    const struct {
        const char* name;
        int few;
        bool named;
        bool drawn;
    } rows[] = {
        {"9 frames against 1000: under 1 %", 9, false, false},
        {"10 frames: 1 %, drawn", 10, false, true},
        {"named by --satellite", 9, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Selection selection;
        if (row.named)
            selection.satellites = {"ORVE1", "ORVE2", "ORVE~"};
        const ChartData data = dataOf(row.few, selection);
        EXPECT_TRUE(data.drawn("ORVE1"));
        EXPECT_TRUE(data.drawn("ORVE2"));
        EXPECT_EQ(data.drawn("ORVE~"), row.drawn);
        const ChartData::Undrawn undrawn = data.undrawn();
        EXPECT_EQ(undrawn.satellites,
                  row.drawn ? std::vector<std::string>{} : std::vector<std::string>{"ORVE~"});
        EXPECT_EQ(undrawn.frames, row.drawn ? 0U : static_cast<std::uint64_t>(row.few));
    }
}

}  // namespace
}  // namespace orvella::chart
