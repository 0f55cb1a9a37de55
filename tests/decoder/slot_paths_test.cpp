// The decoder writes slots in memory directly and a window's through its four operations: the
// two must leave the same texts, marks and values, whatever the line holds.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "decoder/beacon_decoder.h"
#include "decoder/memory_display.h"
#include "decoder/text_number.h"
#include "tests/support/sample_frames.h"

namespace orvella {
namespace {

using samples::ascii;

// The window's road: every slot reached through the four operations.
class Forwarding final : public BeaconDisplay {
public:
    // The slots behind the four operations are those of a MemoryDisplay, so expectSameSlot can
    // compare both roads like for like. It is public because the tests set its input and read its
    // slots without going through the interface.
    MemoryDisplay inner;
    std::u16string_view text2() override { return inner.text2(); }
    void setText1(int i, std::u16string_view t) override { inner.setText1(i, t); }
    std::u16string_view text1(int i) override { return inner.text1(i); }
    void setText3(std::u16string_view t) override { inner.setText3(t); }
};

// A region with a separator of several characters and a time form only appendDateTime gives,
// longer than a slot's room.
class Wordy final : public RegionalFormat {
public:
    std::u16string_view decimalSeparator() const override { return u" dec "; }
    // Appends to what `out` already holds. The fixed words take 29 characters, and the remainder
    // adds at most 5 digits, so the cast to 32 bits cannot overflow: 1296086478 s since 1970 ends
    // the text with 86478.
    void appendDateTime(std::u16string& out, std::chrono::sys_seconds instant) const override
    {
        out += u"the day of the second number ";
        out += toDecimalText(static_cast<std::int32_t>(instant.time_since_epoch().count() % 100000)).view();
    }
};

// Texts for each field: the usual forms, and forms that stop a run or take a slower road.
const std::array<std::vector<std::u16string_view>, kSlotCount> kPools{{
    {u"1", u"2", u" ", u"\u00e9", u"\""},
    {u"A", u"S", u"\t", u"\\"},
    {u"0", u"1", u"9", u"x"},
    {u"0", u"1", u"-"},
    {u"1620", u"0000", u"3550", u"3551", u"-001", u" 12 ", u"12a4"},
    {u"345678.50000", u"000000000000", u"604800.00000", u"  12.5      ", u"abc         ", u"443648.00000",
     u"9999999999.9", u"-0000001.500"},
    {u"-2345678.901", u"+0000001.000", u"12,5 m      ", u"            "},
    {u"+4567890.123", u"1e5         "},
    {u"-3456789.012", u"\u00e9           "},
    {u"00000012.345", u"0x1F        "},
    {u"-0000001.250", u"+-1.0       "},
    {u"00000000.000", u"    1.0     "},
    {u"255", u"000", u"-99", u"999", u" 1 ", u"BBB", u"1.5", u"+12"},
    {u"255", u"-01", u"BBx", u"   "},
    {u"100", u"001", u"B0B"},
    {u"0025", u"-012", u"0000", u"+007", u"9999", u"BBBB", u"0x12"},
    {u"-012", u"12 3", u" -5 "},
    {u"0000", u"1.00", u"-999"},
    {u"0100", u"++12"},
    {u"-999", u"B0B0", u"0001"},
}};

// Joins the parts in slot order behind the F. The texts within one pool all have the same width,
// so each field starts at the same index in every line, and the fixed offsets used by the tests
// rely on that.
std::u16string frameOf(const std::array<std::u16string_view, kSlotCount>& parts)
{
    std::u16string line = u"F";
    for (std::u16string_view part : parts)
        line += part;
    return line;
}

// The ascii comparison is there to give a readable failure message, and the comparison of the
// views themselves decides. The checks are EXPECTs, so one bad slot does not keep the others from
// being reported.
void expectSameSlot(const MemoryDisplay::Slot& direct, const MemoryDisplay::Slot& window)
{
    EXPECT_EQ(direct.set, window.set);
    EXPECT_EQ(ascii(direct.text()), ascii(window.text()));
    EXPECT_TRUE(direct.text() == window.text());  // beyond ASCII too
}

// Builds the lines once, then decodes each one down both roads under each format, and compares
// slots first and values after.
TEST(SlotPaths, DirectSlotsAgreeWithTheFourOperations)
{
    IsoFormat iso;
    Wordy wordy;
    std::vector<std::u16string> lines;
    // A fixed seed and plain remainders give the same lines with every standard library. The
    // results of std::uniform_int_distribution may differ between libraries.
    std::mt19937 random(20);
    for (int n = 0; n < 3000; ++n) {
        std::array<std::u16string_view, kSlotCount> parts{};
        for (std::size_t i = 0; i < kSlotCount; ++i) {
            // With five texts in the pool, the first is taken with a chance of 2/3 + 1/3 x 1/5 =
            // 11/15, and each other text with 1/15.
            const auto& pool = kPools[i];
            // Mostly the usual first form, so that runs get far.
            const std::size_t pick = random() % 3 == 0 ? random() % pool.size() : 0;
            parts[i] = pool[pick];
        }
        std::u16string line = frameOf(parts);
        if (n % 7 == 0)
            line.replace(93, 28, std::u16string(28, u'B'));  // the placeholder
        if (n % 11 == 0)
            line.pop_back();  // no frame
        lines.push_back(std::move(line));
    }
    // The casts give both pointers one type, without which the braced list could not be deduced.
    for (const RegionalFormat* format :
         {static_cast<const RegionalFormat*>(&iso), static_cast<const RegionalFormat*>(&wordy)}) {
        // One pair of displays and decoders serves all the lines of a format, so whatever a line
        // leaves behind for the next is compared too.
        MemoryDisplay direct;
        Forwarding window;
        BeaconDecoder directDecoder{direct, *format};
        // The cast makes the argument's static type the interface, so the decoder is given nothing
        // that shows a MemoryDisplay lies behind it.
        BeaconDecoder windowDecoder{static_cast<BeaconDisplay&>(window), *format};
        for (const std::u16string& line : lines) {
            SCOPED_TRACE(ascii(line));
            direct.input = line;
            window.inner.input = line;
            // Marks left from the line before would hide a run that skipped a slot, so both sides
            // start each line without them.
            direct.clearSetMarks();
            window.inner.clearSetMarks();
            directDecoder.run();
            windowDecoder.run();
            // Goes over all the slots, not just the first fieldsSet, so that a slot written by one
            // road beyond the point where the other stopped shows up.
            for (std::size_t i = 0; i < kSlotCount; ++i) {
                SCOPED_TRACE(i);
                expectSameSlot(direct.fields[i], window.inner.fields[i]);
            }
            expectSameSlot(direct.time, window.inner.time);
            const BeaconValues& a = directDecoder.values();
            const BeaconValues& b = windowDecoder.values();
            // These three are ASSERTs because the checks below depend on them: fieldsSet of one
            // side bounds the reading of both, and timeSet of one side decides whether both
            // instants are compared.
            ASSERT_EQ(a.outcome, b.outcome);
            ASSERT_EQ(a.fieldsSet, b.fieldsSet);
            ASSERT_EQ(a.timeSet, b.timeSet);
            if (a.timeSet) {
                EXPECT_EQ(a.instant, b.instant);
            }
            for (std::size_t i = 0; i < a.fieldsSet; ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(a.fields[i].valid, b.fields[i].valid);
                EXPECT_EQ(a.fields[i].flag, b.fields[i].flag);
                EXPECT_EQ(a.fields[i].integer, b.fields[i].integer);
                EXPECT_EQ(a.fields[i].number, b.fields[i].number);
            }
        }
    }
}

// A line of ASCII given as its bytes leaves what the same line widened leaves.
TEST(SlotPaths, BytesOfAsciiAgreeWithTheWidenedLine)
{
    IsoFormat iso;
    Wordy wordy;
    // The generator is not restarted between the formats, so the second format gets other lines
    // than the first.
    std::mt19937 random(16);
    for (const RegionalFormat* format :
         {static_cast<const RegionalFormat*>(&iso), static_cast<const RegionalFormat*>(&wordy)}) {
        MemoryDisplay bytes;
        MemoryDisplay widened;
        BeaconDecoder bytesDecoder{bytes, *format};
        BeaconDecoder widenedDecoder{widened, *format};
        // Kept outside the loop, so runAscii gets a structure still filled by the previous line,
        // much as the other decoder keeps its own values between runs.
        BeaconValues bytesValues;
        for (int n = 0; n < 3000; ++n) {
            std::string line = "F";
            for (std::size_t i = 0; i < kSlotCount; ++i) {
                const auto& pool = kPools[i];
                const std::u16string_view part = pool[random() % 3 == 0 ? random() % pool.size() : 0];
                // Each unit becomes exactly one byte, with é turned into a question mark. In UTF-8
                // it would take two bytes and shift every later field, and offset 93 below would
                // no longer fit.
                for (const char16_t c : part)
                    line += static_cast<char>(c < 0x80 ? c : u'?');  // bytes of ASCII only
            }
            if (n % 7 == 0)
                line.replace(93, 28, std::string(28, 'B'));
            if (n % 11 == 0)
                line.pop_back();
            SCOPED_TRACE(line);
            // Widens byte by byte. All bytes are below 0x80, so it makes no difference whether
            // char is signed.
            widened.input.assign(line.begin(), line.end());
            bytes.clearSetMarks();
            widened.clearSetMarks();
            bytesDecoder.runAscii(line, bytesValues);
            widenedDecoder.run();
            for (std::size_t i = 0; i < kSlotCount; ++i) {
                SCOPED_TRACE(i);
                expectSameSlot(bytes.fields[i], widened.fields[i]);
            }
            expectSameSlot(bytes.time, widened.time);
            const BeaconValues& b = widenedDecoder.values();
            ASSERT_EQ(bytesValues.outcome, b.outcome);
            ASSERT_EQ(bytesValues.fieldsSet, b.fieldsSet);
            ASSERT_EQ(bytesValues.timeSet, b.timeSet);
            for (std::size_t i = 0; i < b.fieldsSet; ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(bytesValues.fields[i].valid, b.fields[i].valid);
                EXPECT_EQ(bytesValues.fields[i].flag, b.fields[i].flag);
                EXPECT_EQ(bytesValues.fields[i].integer, b.fields[i].integer);
                EXPECT_EQ(bytesValues.fields[i].number, b.fields[i].number);
            }
        }
    }
}

// A window's display gets nothing from a line of bytes: it decodes only what Text2 holds.
TEST(SlotPaths, BytesSetNothingThroughTheFourOperations)
{
    Forwarding window;
    IsoFormat iso;
    BeaconDecoder decoder{static_cast<BeaconDisplay&>(window), iso};
    BeaconValues values;
    // The bytes are those of the full sample frame, so the outcome below comes from the road taken
    // and not from a bad line.
    decoder.runAscii(samples::ascii(samples::fullFrame()), values);
    EXPECT_EQ(values.outcome, Outcome::NotAFrame);
    EXPECT_FALSE(window.inner.fields[0].set);
}

// Slots that keep no time text get none, and the run's values still carry the time.
TEST(SlotPaths, ADisplayWithoutTimeTextStillGetsTheInstant)
{
    MemoryDisplay display;
    // Set before the decoder is built, so the decoder meets this setting from the start.
    display.keepsTime = false;
    display.input = samples::fullFrame();
    IsoFormat iso;
    BeaconDecoder decoder{display, iso};
    decoder.run();
    EXPECT_FALSE(display.time.set);
    EXPECT_TRUE(display.time.text().empty());
    EXPECT_TRUE(decoder.values().timeSet);
    using namespace std::chrono;
    // 1620 weeks of 604800 s make 979776000 s, and 345678 s more give this count. The date beside
    // it is counted from 1980-01-06 without leap seconds.
    EXPECT_EQ(decoder.values().instant, GpsInstant{980121678s});  // 2011-01-27 00:01:18
}

}  // namespace
}  // namespace orvella
