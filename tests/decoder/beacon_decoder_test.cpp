/*
 * Runs the decoder against an in-memory display and checks what one run leaves behind: slot texts,
 * set marks, the time text and the reported values. Each test builds a 122-character frame from
 * the sample helpers, hands it over as the display's input, and compares the slots with literal
 * texts or with the "old" texts planted beforehand. Slots are filled in index order with the time
 * between slots 5 and 6, so a failure is described by one number, the first slot left unset. The
 * fixture's display and decoder live through a whole test, so successive runs in it also show what
 * carries over.
 */
#include "decoder/beacon_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "decoder/memory_display.h"
#include "decoder/text_number.h"
#include "tests/support/sample_frames.h"

namespace orvella {
namespace {

using samples::ascii;
using samples::fullFrame;
using samples::makeFrame;
using samples::placeholderFrame;

// The slot texts of the sample full frame, written out by hand.
constexpr std::array<std::u16string_view, kSlotCount> kFullFrameTexts{
    u"ORVE1",        u"A",
    u"ON",           u"OFF",
    u"1620",         u"345678.50000",
    u"-2345678.901", u"+4567890.123",
    u"-3456789.012", u"00000012.345",
    u"-0000001.250", u"00000000.000",
    u"10.04",        u"4.28",
    u"3.94",         u"25",
    u"-12",          u"0",
    u"100",          u"-999",
};
// Week 1620 begins on 2011-01-23, and 345678.5 seconds round to the even 345678, which is four
// days (345600) plus 78 seconds: 2011-01-27 00:01:18.
constexpr std::u16string_view kFullFrameTime = u"2011-01-27 00:01:18 UTC";

// A display whose every slot holds an "old" text, so that a run shows what it replaced.
class DecoderTest : public ::testing::Test {
protected:
    // Also called by hand inside a table loop, where each row must start from the old texts rather
    // than from what the previous row wrote.
    void SetUp() override
    {
        for (int i = 0; i < kSlotCount; ++i)
            m_display.fields[static_cast<std::size_t>(i)].assign(oldText(i));
        m_display.time.assign(u"old time");
    }

    static std::u16string oldText(int i)
    {
        // The view points into a temporary, so it is copied into a string before the full
        // expression ends. Slot 3 gets "old 3", which makes a text in the wrong slot visible.
        return std::u16string(u"old ") + std::u16string(toDecimalText(i).view());
    }

    // Marks are cleared but texts are not, so afterwards a mark tells what this run wrote, while
    // an unmarked slot still shows the text of an earlier run or of SetUp.
    void decode(std::u16string line)
    {
        m_display.input = std::move(line);
        m_display.clearSetMarks();
        m_decoder.run();
    }

    const MemoryDisplay::Slot& slot(int i) const { return m_display.fields[static_cast<std::size_t>(i)]; }

    // Slots below `firstUnset` were set by the last run, the others were not and keep `kept(i)`.
    template <typename Kept>
    void expectStoppedAt(int firstUnset, Kept kept) const
    {
        // The set slots must form an unbroken prefix: with firstUnset 12, slots 0 to 11 are marked
        // and 12 to 19 are not. Texts are compared just for the unmarked ones; callers check the
        // written texts themselves.
        for (int i = 0; i < kSlotCount; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(slot(i).set, i < firstUnset);
            if (i >= firstUnset) {
                // kept(i) may return a temporary string, as oldText does, so its result is used
                // within this one expression and not stored as a view.
                EXPECT_EQ(ascii(slot(i).text()), ascii(kept(i)));
            }
        }
    }

    void expectNothingSet() const
    {
        // With 0 as the limit no slot may be marked, and all twenty must still read "old 0" to
        // "old 19".
        expectStoppedAt(0, oldText);
        EXPECT_FALSE(m_display.time.set);
        EXPECT_EQ(m_display.time.text(), u"old time");
    }

    // The decoder is constructed from the display and the format and works on them in run(), so it
    // is declared last: members are built in declaration order and destroyed in reverse.
    MemoryDisplay m_display;
    IsoFormat m_format;
    BeaconDecoder m_decoder{m_display, m_format};
};

TEST_F(DecoderTest, FullFrameSetsEverySlot)
{
    decode(fullFrame());
    for (int i = 0; i < kSlotCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(slot(i).set);
        EXPECT_EQ(ascii(slot(i).text()), ascii(kFullFrameTexts[static_cast<std::size_t>(i)]));
    }
    EXPECT_TRUE(m_display.time.set);
    EXPECT_EQ(ascii(m_display.time.text()), ascii(kFullFrameTime));
}

// The rows differ from a frame by length or by first character. The row cut to 122 has the right
// length, so it can be rejected only for the blank where F belongs. No reset is needed between
// rows, because a rejected line writes nothing.
TEST_F(DecoderTest, TextsThatAreNoFrameSetNothing)
{
    const std::u16string frame = fullFrame();
    std::u16string lowerF = frame;
    lowerF[0] = u'f';
    const struct {
        const char* name;
        std::u16string text;
    } cases[] = {
        {"empty", u""},
        {"121 characters", frame.substr(0, 121)},
        {"123 characters", frame + u"0"},
        {"followed by CR LF", frame + u"\r\n"},
        {"blank before", std::u16string(u" ") + frame},
        {"blank before, cut to 122", std::u16string(u" ") + frame.substr(0, 121)},
        {"lower-case f", lowerF},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        decode(row.text);
        expectNothingSet();
    }
}

TEST_F(DecoderTest, TypingDecodesOnlyAtTheLastCharacter)
{
    const std::u16string frame = fullFrame();
    // Feeds the prefixes of 1 to 121 characters, as if the line were typed. The first slot and the
    // time stand for the rest, since a run that decoded anything would have filled slot 0.
    for (std::size_t length = 1; length < frame.size(); ++length) {
        decode(frame.substr(0, length));
        ASSERT_FALSE(slot(0).set) << length;
        ASSERT_FALSE(m_display.time.set) << length;
    }
    decode(frame);
    EXPECT_TRUE(slot(19).set);
    EXPECT_TRUE(m_display.time.set);

    decode(frame + u"7");  // a 123rd character: the slots keep the decoded frame
    // The limit 0 says that this run marked nothing, and the kept texts are those of the complete
    // frame decoded just before.
    expectStoppedAt(0, [](int i) { return kFullFrameTexts[static_cast<std::size_t>(i)]; });
    EXPECT_EQ(ascii(m_display.time.text()), ascii(kFullFrameTime));
}

// A placeholder frame fills slots 0 to 11 and the time, then ends the run. Slots 12 to 19
// therefore still show the earlier frame, for example 10.04 in slot 12, next to the new week 1621.
TEST_F(DecoderTest, PlaceholderAfterAFullFrameKeepsTheHousekeepingValues)
{
    decode(fullFrame());
    decode(placeholderFrame());
    expectStoppedAt(12, [](int i) { return kFullFrameTexts[static_cast<std::size_t>(i)]; });
    EXPECT_EQ(ascii(slot(4).text()), "1621");
    EXPECT_EQ(ascii(slot(6).text()), "+0000001.000");
    EXPECT_TRUE(m_display.time.set);
    EXPECT_EQ(ascii(m_display.time.text()), "2011-01-30 00:00:00 UTC");
}

TEST_F(DecoderTest, PlaceholderAsFirstFrameKeepsTheInitialTexts)
{
    // The 9 stands in the last character, behind the 28 B, and does not stop the frame from
    // counting as a placeholder.
    decode(placeholderFrame(u'9'));
    expectStoppedAt(12, oldText);
    EXPECT_TRUE(m_display.time.set);
}

// The decoder writes week and seconds into slots 4 and 5 and then reads them back through text1 to
// compute the time. Here slot 5 answers 60 whatever was written, so week 0 plus 60 seconds gives
// one minute past the epoch.
TEST_F(DecoderTest, TheTimeComesFromTheBoxesNotTheLine)
{
    // A display that changes what it gives back for the seconds box.
    class Rewriting final : public BeaconDisplay {
    public:
        MemoryDisplay inner;
        std::u16string_view text2() override { return inner.text2(); }
        void setText1(int i, std::u16string_view t) override { inner.setText1(i, t); }
        std::u16string_view text1(int i) override { return i == 5 ? u"60" : inner.text1(i); }
        void setText3(std::u16string_view t) override { inner.setText3(t); }
    } display;
    display.inner.input = makeFrame({.week = u"0000"});
    BeaconDecoder{display, m_format}.run();
    EXPECT_EQ(ascii(display.inner.time.text()), "1980-01-06 00:01:00 UTC");
}

// Satellite, mode, week, seconds and coordinates keep their characters, so week 0042 stays 0042.
// Counts and temperatures are parsed and written anew, so 0025 becomes 25. A battery count of 1
// gives 1 * 175540 / 4456448 = 0.039 volts, shown as 0.04. Parts a row does not name keep the
// defaults of FrameParts.
TEST_F(DecoderTest, FieldReadings)
{
    const struct {
        const char* name;
        samples::FrameParts parts;
        int slot;
        std::u16string_view expected;
    } cases[] = {
        {"satellite prefixed without blank", {.satellite = u"7"}, 0, u"ORVE7"},
        {"satellite blank kept", {.satellite = u" "}, 0, u"ORVE "},
        {"satellite wide character", {.satellite = u"\u00c9"}, 0, u"ORVE\u00c9"},
        {"mode as is", {.mode = u" "}, 1, u" "},
        {"crosslink 0", {.crosslink = u"0"}, 2, u"OFF"},
        {"crosslink 1", {.crosslink = u"1"}, 2, u"ON"},
        {"crosslink 9", {.crosslink = u"9"}, 2, u"ON"},
        {"thruster 0", {.thruster = u"0"}, 3, u"OFF"},
        {"thruster 5", {.thruster = u"5"}, 3, u"ON"},
        {"week leading zeros kept", {.week = u"0042"}, 4, u"0042"},
        {"seconds blanks kept", {.seconds = u"  12.5      "}, 5, u"  12.5      "},
        {"coordinate blanks kept", {.drZ = u"    1.0     "}, 11, u"    1.0     "},
        {"battery 255", {.battery = u"255"}, 12, u"10.04"},
        {"5 V bus 255", {.bus5v = u"255"}, 13, u"4.28"},
        {"12 V bus 100", {.bus12v = u"100"}, 14, u"3.94"},
        {"battery 0", {.battery = u"000"}, 12, u"0"},
        {"battery negative", {.battery = u"-01"}, 12, u"-0.04"},
        {"battery 999", {.battery = u"999"}, 12, u"39.35"},
        {"battery 1 below 1 volt", {.battery = u"001"}, 12, u"0.04"},
        {"battery with blanks", {.battery = u" 1 "}, 12, u"0.04"},
        {"5 V bus 1 rounds to 0", {.bus5v = u"000"}, 13, u"0"},
        {"temperature leading zeros", {.batteryTemp = u"0025"}, 15, u"25"},
        {"temperature negative", {.avr1Temp = u"-012"}, 16, u"-12"},
        {"temperature zero", {.avr2Temp = u"0000"}, 17, u"0"},
        {"temperature plus sign", {.commTemp = u"+007"}, 18, u"7"},
        {"temperature 9999", {.vregTemp = u"9999"}, 19, u"9999"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        decode(makeFrame(row.parts));
        // Slot 19 is the last one written, so its mark proves the run went through. Without this
        // check, a run that stopped early could leave the text of a previous row to be compared.
        ASSERT_TRUE(slot(19).set);
        EXPECT_EQ(ascii(slot(row.slot).text()), ascii(row.expected));
    }
}

// Ignores the instant and appends a fixed word, so that "then UTC" in the time text shows the
// suffix being added outside appendDateTime.
class Comma final : public RegionalFormat {
public:
    std::u16string_view decimalSeparator() const override { return u","; }
    void appendDateTime(std::u16string& out, std::chrono::sys_seconds) const override { out += u"then"; }
};

TEST_F(DecoderTest, RegionalSeparatorReachesTheVoltages)
{
    Comma comma;
    BeaconDecoder decoder{m_display, comma};
    // The input is set directly because decode() would run the fixture's own decoder, which uses
    // the ISO format.
    m_display.input = fullFrame();
    decoder.run();
    EXPECT_EQ(ascii(slot(12).text()), "10,04");
    EXPECT_EQ(ascii(m_display.time.text()), "then UTC");
}

TEST_F(DecoderTest, AFieldThatHoldsNoNumberStopsTheRun)
{
    std::u16string partlyB = fullFrame();
    // Twenty B starting at index 93 cover the three voltage counts but not all 28 placeholder
    // positions. The frame is then read as ordinary housekeeping and stops at the battery count,
    // slot 12.
    partlyB.replace(93, 20, std::u16string(20, u'B'));
    std::u16string lowerB = placeholderFrame();
    lowerB.replace(93, 28, std::u16string(28, u'b'));

    const struct {
        const char* name;
        std::u16string frame;
        // A week too large for the time gives 6, not 4: slots 4 and 5 are already written when the
        // time computation fails. Failures from slot 12 on come after the time, hence timeSet is
        // true there.
        int firstUnset;  // slots below it are set, the others keep their old texts
        bool timeSet;
    } cases[] = {
        {"crosslink not a digit", makeFrame({.crosslink = u"x"}), 2, false},
        {"crosslink blank", makeFrame({.crosslink = u" "}), 2, false},
        {"thruster not a digit", makeFrame({.thruster = u"-"}), 3, false},
        {"week 3551", makeFrame({.week = u"3551"}), 6, false},
        {"week 9999", makeFrame({.week = u"9999"}), 6, false},
        {"week of letters", makeFrame({.week = u"ab12"}), 6, false},
        {"seconds beyond 32 bits", makeFrame({.seconds = u"999999999999"}), 6, false},
        {"sum overflows", makeFrame({.week = u"3550", .seconds = u"443648.00000"}), 6, false},
        {"housekeeping partly B", partlyB, 12, true},
        {"lower-case placeholder", lowerB, 12, true},
        {"battery count with a fraction", makeFrame({.battery = u"2.5"}), 12, true},
        {"5 V bus count of letters", makeFrame({.bus5v = u"x12"}), 13, true},
        {"12 V bus count with inner blank", makeFrame({.bus12v = u"1 0"}), 14, true},
        {"battery temperature empty of digits", makeFrame({.batteryTemp = u"    "}), 15, true},
        {"AVR2 temperature with a fraction", makeFrame({.avr2Temp = u"12.5"}), 17, true},
        {"last temperature exponent", makeFrame({.vregTemp = u"1e03"}), 19, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A part of the wrong width would change the length and have the line rejected as no
        // frame, so the row would no longer test its field.
        ASSERT_EQ(row.frame.size(), kFrameLength);
        SetUp();
        decode(row.frame);
        expectStoppedAt(row.firstUnset, oldText);
        EXPECT_EQ(m_display.time.set, row.timeSet);
        if (!row.timeSet) {
            EXPECT_EQ(m_display.time.text(), u"old time");
        }
        EXPECT_EQ(ascii(slot(0).text()), "ORVE1");
    }
}

}  // namespace
}  // namespace orvella

namespace orvella {
namespace {

// What a run reports besides its texts: the outcome, how far it got, the values it read.
TEST_F(DecoderTest, ValuesAndOutcomeOfARun)
{
    // One decoder serves all rows, so the table also shows that the values are reset by each run:
    // "hello" reports 0 fields and no time although the placeholder before it set 12 and the time.
    const struct {
        const char* name;
        std::u16string line;
        Outcome outcome;
        std::size_t fieldsSet;
        bool timeSet;
    } rows[] = {
        {"full frame", fullFrame(), Outcome::Full, 20, true},
        {"placeholder", placeholderFrame(), Outcome::NoHousekeeping, 12, true},
        {"not a frame", u"hello", Outcome::NotAFrame, 0, false},
        {"bad flag", makeFrame({.crosslink = u"x"}), Outcome::Stopped, 2, false},
        {"week overflows the time", makeFrame({.week = u"3551"}), Outcome::Stopped, 6, false},
        {"bad temperature", makeFrame({.avr2Temp = u"00x1"}), Outcome::Stopped, 17, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        decode(row.line);
        const BeaconValues& values = m_decoder.values();
        EXPECT_EQ(values.outcome, row.outcome);
        EXPECT_EQ(values.fieldsSet, row.fieldsSet);
        EXPECT_EQ(values.timeSet, row.timeSet);
    }

    decode(fullFrame());
    const BeaconValues& values = m_decoder.values();
    EXPECT_TRUE(values.fields[2].flag);
    EXPECT_FALSE(values.fields[3].flag);
    EXPECT_EQ(values.fields[4].integer, 1620);
    EXPECT_EQ(values.fields[5].number, 345678.5);
    // 1620 weeks * 604800 + 345678 seconds = 980121678 seconds since 1980-01-06.
    EXPECT_EQ(values.instant, GpsInstant{std::chrono::seconds{980121678}});  // 2011-01-27 00:01:18
    EXPECT_EQ(values.fields[12].integer, 255);
    // The value keeps its full precision, about 10.0445; rounding to 10.04 happens just in the
    // slot text. The test repeats the integer product and the single division, so exact comparison
    // of doubles holds.
    EXPECT_EQ(values.fields[12].number, 255 * 175540 / 4456448.0);
    EXPECT_EQ(values.fields[16].integer, -12);

    decode(makeFrame({.week = u"3551"}));  // the week is read even where the time overflows
    EXPECT_TRUE(m_decoder.values().fields[4].valid);
    EXPECT_EQ(m_decoder.values().fields[4].integer, 3551);
}

}  // namespace
}  // namespace orvella

namespace orvella {
namespace {

// Every count three characters can hold, on both scales and with both separators, shows what
// the general rendering of its volts shows; also after the separator changes between runs.
TEST_F(DecoderTest, EveryVoltageCountShowsTheGeneralRendering)
{
    struct Separator {
        RegionalFormat& format;
        std::u16string_view text;
    };
    Comma comma;
    IsoFormat iso;
    for (const Separator& separator : {Separator{iso, u"."}, Separator{comma, u","}}) {
        BeaconDecoder decoder{m_display, separator.format};
        // Three characters including a minus sign reach from -99 to 999.
        for (int count = -99; count <= 999; ++count) {
            std::u16string text(toDecimalText(count < 0 ? -count : count).view());
            // Pads to the frame's field width: 5 becomes 005, and -5 becomes 05 before the sign is
            // put in front. The unsigned subtraction cannot wrap, since magnitudes have at most
            // two digits below zero and three otherwise.
            text.insert(0, (count < 0 ? 2 : 3) - text.size(), u'0');
            if (count < 0)
                text.insert(0, 1, u'-');
            SCOPED_TRACE(ascii(text) + " " + ascii(separator.text));
            m_display.input = makeFrame({.battery = text, .bus5v = text, .bus12v = text});
            decoder.run();
            // Guards the comparisons below against texts left by the previous count.
            ASSERT_EQ(decoder.values().outcome, Outcome::Full);
            const auto volts = [&](VoltageScale scale) {
                return static_cast<double>(count * scale.multiplier) / scale.divisor;
            };
            EXPECT_EQ(ascii(slot(12).text()),
                      ascii(formatTwoDecimals(volts(kBatteryScale), separator.text).view()));
            EXPECT_EQ(ascii(slot(13).text()),
                      ascii(formatTwoDecimals(volts(kBus5vScale), separator.text).view()));
            // The battery and the 12 V bus share one scale, so equal counts must give equal texts.
            EXPECT_EQ(ascii(slot(14).text()), ascii(slot(12).text()));
        }
    }
}

// The texts of the voltages follow a separator that changes between two runs of one decoder.
TEST_F(DecoderTest, AChangedSeparatorReachesTheVoltages)
{
    class Switchable final : public RegionalFormat {
    public:
        std::u16string separator = u".";
        // Returns a view into the member, so assigning a new separator ends the validity of any
        // view taken earlier.
        std::u16string_view decimalSeparator() const override { return separator; }
        void appendDateTime(std::u16string& out, std::chrono::sys_seconds) const override { out += u"then"; }
    } format;
    BeaconDecoder decoder{m_display, format};
    m_display.input = fullFrame();
    decoder.run();
    EXPECT_EQ(ascii(slot(12).text()), "10.04");
    // Five characters instead of one also change the length of the text. A decoder that held on to
    // the separator of its first run would still show 10.04.
    format.separator = u" dec ";
    decoder.run();
    EXPECT_EQ(ascii(slot(12).text()), "10 dec 04");
}

}  // namespace
}  // namespace orvella
