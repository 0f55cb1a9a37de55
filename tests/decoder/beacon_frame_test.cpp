/*
 * Checks the two rules that sort a line before its fields are read: whether it is a beacon frame
 * at all, and whether its housekeeping part is just filler. Both are tested with sample frames
 * altered at the edges of each rule, so that a shifted index or a wrong length shows up.
 */
#include "decoder/beacon_frame.h"

#include <gtest/gtest.h>

#include "tests/support/sample_frames.h"

namespace orvella {
namespace {

using samples::fullFrame;
using samples::placeholderFrame;

// The other tests here alter these samples by fixed index, so their length is checked on its own.
TEST(BeaconFrame, SampleFramesHaveTheFrameLength)
{
    ASSERT_EQ(fullFrame().size(), kFrameLength);
    ASSERT_EQ(placeholderFrame().size(), kFrameLength);
}

TEST(BeaconFrame, RecognitionRule)
{
    const std::u16string frame = fullFrame();
    std::u16string lowerF = frame;
    lowerF[0] = u'f';
    // Nothing but the length and the leading F counts; 121 question marks behind it are accepted,
    // and bad fields are left for decoding to find.
    std::u16string oddContent(122, u'?');
    oddContent[0] = u'F';

    const struct {
        const char* name;
        std::u16string text;
        bool expected;
    } cases[] = {
        {"full frame", frame, true},
        {"any content behind F", oddContent, true},
        {"placeholder frame", placeholderFrame(), true},
        {"lower-case f", lowerF, false},
        {"followed by CR LF", frame + u"\r\n", false},
        {"followed by LF", frame + u"\n", false},
        {"blank before", std::u16string(u" ") + frame.substr(0, 121) + u"0", false},
        {"blank before, 123 characters", std::u16string(u" ") + frame, false},
        {"blank after", frame + u" ", false},
        {"missing last character", frame.substr(0, 121), false},
        {"empty", u"", false},
        {"only the marker", u"F", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(isBeaconFrame(row.text), row.expected);
    }
}

// Length is counted in UTF-16 code units, not in visible characters. Replacing one unit by a
// surrogate pair gives 122 - 1 + 2 = 123, and the line is no frame.
TEST(BeaconFrame, CharacterOutsideTheBmpCountsTwice)
{
    std::u16string frame = fullFrame();
    frame.replace(1, 1, u"\U0001F6F0");  // satellite emoji: a surrogate pair
    EXPECT_EQ(frame.size(), 123u);
    EXPECT_FALSE(isBeaconFrame(frame));
    frame.erase(2, 1);  // drop the mode character: 122 code units again
    EXPECT_TRUE(isBeaconFrame(frame));
}

TEST(BeaconFrame, PlaceholderRule)
{
    // The rule covers indexes 93 to 120, which are 28 characters. These two frames break it at its
    // last and at its first index, while index 121 is free to hold anything.
    std::u16string lastB27 = placeholderFrame();
    lastB27[120] = u'C';  // position 121
    std::u16string firstNotB = placeholderFrame();
    firstNotB[93] = u'C';  // position 94
    std::u16string lowerB = placeholderFrame();
    lowerB.replace(93, 28, std::u16string(28, u'b'));

    const struct {
        const char* name;
        std::u16string frame;
        bool expected;
    } cases[] = {
        {"28 B and B at 122", placeholderFrame(u'B'), true},
        {"28 B and a digit at 122", placeholderFrame(u'7'), true},
        {"28 B and a blank at 122", placeholderFrame(u' '), true},
        {"27 B and another at 121", lastB27, false},
        {"another at 94", firstNotB, false},
        {"lower-case b", lowerB, false},
        {"housekeeping values", fullFrame(), false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hasPlaceholderHousekeeping(row.frame), row.expected);
    }
}

}  // namespace
}  // namespace orvella
