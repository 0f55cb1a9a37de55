// Which records are one frame, and which one beacon: the reception time's notation does not
// part a frame; its station, its instant and its line do.
#include <gtest/gtest.h>

#include <string>

#include "records/frame_identity.h"
#include "tests/support/sample_frames.h"

namespace orvella::records {
namespace {

const std::string kFrame = samples::ascii(samples::fullFrame());
// The same beacon line with a character beyond ASCII in its satellite box: 122 characters, 123 bytes.
const std::string kWideFrame = "F\xC3\xA9" + kFrame.substr(2);

FrameIdentity identityOf(const std::string& line, std::string_view station)
{
    static LineDecoder decoder{true};
    const LineRecord& record = decoder.decodeUtf8(line);
    EXPECT_NE(record.outcome, Outcome::NotAFrame) << line;
    const FrameIdentity identity = frameIdentityOf(record, station);
    // The views point into the line, which the caller keeps.
    return identity;
}

TEST(FrameIdentity, OneInstantInEveryNotationIsOneFrame)
{
    // 2011-01-27T00:01:20.25Z, written four ways.
    const std::string lines[] = {
        "2011-01-27T00:01:20.25Z " + kFrame,
        "2011-01-27T02:01:20.250+02:00 " + kFrame,
        "2011-01-26T19:01:20.25-0500\t" + kFrame,
        "1296086480.25 " + kFrame,
    };
    const FrameIdentity first = identityOf(lines[0], "Kiruna");
    ASSERT_EQ(first.receivedNs, 1296086480250000000);
    EXPECT_EQ(first.beacon, kFrame);
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(identityOf(line, "Kiruna"), first);
    }
}

TEST(FrameIdentity, StationInstantAndLinePartFrames)
{
    const std::string line = "1296086480.25 " + kFrame;
    const FrameIdentity kiruna = identityOf(line, "Kiruna");
    const struct {
        const char* name;
        std::string line;
        std::string_view station;
    } rows[] = {
        {"another station", line, "Svalbard"},
        {"no station", line, ""},
        {"a nanosecond later", "1296086480.250000001 " + kFrame, "Kiruna"},
        {"no reception time", kFrame, "Kiruna"},
        {"another line", "1296086480.25 " + kFrame.substr(0, 121) + "6", "Kiruna"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(identityOf(row.line, row.station), kiruna);
    }
}

TEST(FrameIdentity, TheBeaconIsTheLineAfterTheReceptionTime)
{
    const struct {
        const char* name;
        std::string line;
        std::string beacon;
    } rows[] = {
        {"a bare line", kFrame, kFrame},
        {"after a time and a blank", "2011-01-27T00:01:20Z " + kFrame, kFrame},
        {"after a time and a tab", "1296086480\t" + kFrame, kFrame},
        {"beyond ASCII, bare", kWideFrame, kWideFrame},
        {"beyond ASCII, after a time", "2011-01-27T00:01:20Z " + kWideFrame, kWideFrame},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(identityOf(row.line, "").beacon, row.beacon);
    }
}

}  // namespace
}  // namespace orvella::records
