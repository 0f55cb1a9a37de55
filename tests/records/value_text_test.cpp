#include "records/value_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/sample_frames.h"

namespace orvella::records {
namespace {

WriteCursor roomOf(std::string& out)
{
    return {out.data(), out.data() + out.size()};
}

// Both ways to the plain form: character by character, and sixteen at once where that many
// characters may be read.
TEST(PlainDecimal, WritesTheDigitsANumberWasReadFrom)
{
    const struct {
        const char16_t* text;
        bool whole;
        const char* plain;  // nullptr: not a number
    } rows[] = {
        {u"-2345678.901", true, "-2345678.901"},
        {u"+4567890.123", true, "4567890.123"},
        {u"00000012.345", true, "12.345"},
        {u"-0000001.250", true, "-1.25"},
        {u"00000000.000", true, "0"},
        {u"-0000000.000", true, "-0"},
        {u"   12      ", true, "12"},
        {u"\t.5", true, "0.5"},
        {u"100.", true, "100"},
        {u"1000", true, "1000"},
        {u"0", true, "0"},
        {u"1234567890123456", true, "1234567890123456"},
        {u"12,5", true, nullptr},
        {u"1 2", true, nullptr},
        {u"--1", true, nullptr},
        {u"1.2.3", true, nullptr},
        {u"-", true, nullptr},
        {u".", true, nullptr},
        {u"", true, nullptr},
        {u"    ", true, nullptr},
        {u"1-", true, nullptr},
        {u"\uff11", true, nullptr},  // a full-width digit
        {u"\u0130", true, nullptr},  // beyond Latin-1
        {u"345678.50000", false, "345678.5"},
        {u"12abc", false, "12"},
        {u"abc", false, "0"},
        {u"-abc", false, "0"},
        {u" -3.25e7", false, "-3.25"},
    };
    for (const auto& row : rows) {
        const std::u16string text = row.text;
        SCOPED_TRACE(samples::ascii(text));
        std::u16string padded = text;
        padded.resize(32, u'7');  // readable past its end, with digits that must not count
        for (const bool fast : {false, true}) {
            SCOPED_TRACE(fast ? "sixteen at once" : "one by one");
            DecimalText out;
            const std::u16string_view view(padded.data(), text.size());
            const bool plain =
                fast ? plainDecimal(view, row.whole, out, padded.size()) : plainDecimal(view, row.whole, out);
            EXPECT_EQ(plain, row.plain != nullptr);
            if (row.plain) {
                EXPECT_EQ(out.view(), row.plain);
            }
        }
    }
}

// The reads sixteen at once, of the usual form of the fields (digits, a point, a sign) and of
// any other, against the one-by-one rule: every sign, every place of the point, zeros leading
// and trailing, at the lengths the fields have and a few more, blanks around, and the forms
// that leave the usual one (a blank, a second point or sign, a letter).
TEST(PlainDecimal, SixteenAtOnceAgreesWithOneByOne)
{
    std::vector<std::u16string> texts;
    const std::u16string digitRuns[] = {u"000000000000000", u"000001200340000", u"900000000000009",
                                        u"123456789012345", u"000000000000001"};
    for (std::size_t size = 1; size <= 16; ++size)
        for (const std::u16string_view sign : {u"", u"+", u"-"})
            for (std::size_t point = 0; point <= size; ++point)  // size: no point
                for (const std::u16string& digits : digitRuns) {
                    std::u16string text(sign);
                    text += digits.substr(0, size - text.size());
                    if (text.size() > size)
                        continue;
                    if (point < text.size() && point >= sign.size())
                        text[point] = u'.';
                    texts.push_back(text);
                    if (text.size() < 16) {  // blanks around: the general form of sixteen at once
                        texts.push_back(u" " + text);
                        texts.push_back(text + u"\t");
                    }
                    for (const char16_t odd : {u' ', u'.', u'-', u'x', u'\u0660'}) {
                        std::u16string other = text;
                        other[other.size() / 2] = odd;
                        texts.push_back(other);
                    }
                }
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(samples::ascii(text));
        std::u16string padded = text;
        padded.resize(32, u'7');
        const std::u16string_view view(padded.data(), text.size());
        for (const bool whole : {true, false}) {
            DecimalText slow;
            DecimalText fast;
            const bool slowPlain = plainDecimal(view, whole, slow);
            ASSERT_EQ(plainDecimal(view, whole, fast, padded.size()), slowPlain) << whole;
            if (slowPlain) {
                EXPECT_EQ(fast.view(), slow.view()) << whole;
            }
        }
    }
}

TEST(PutInteger, SmallAndLargeValues)
{
    for (const std::int64_t value : {0LL, 7LL, -7LL, 9999LL, -9999LL, 10000LL, -10000LL,
                                     1296086478000000000LL, static_cast<long long>(INT64_MIN)}) {
        char text[24];
        EXPECT_EQ(std::string(text, putInteger(WriteCursor(text, std::end(text)), value).get()),
                  std::to_string(value));
    }
}

// A position's value from its whole number of steps: the decimal by hand, trailing zeros and a
// bare point left out, no "-0", and beyond the steps a double holds, the conversion's text.
TEST(PutRounded, TheDecimalOfItsSteps)
{
    const struct {
        double value;
        int places;
        const char* text;
    } rows[] = {
        {-34.131674204, 9, "-34.131674204"},
        {117.181166616, 9, "117.181166616"},
        {500000, 3, "500000"},
        {-181353.58, 3, "-181353.58"},
        {0, 9, "0"},
        {-0.5, 9, "-0.5"},
        {179.999999992, 9, "179.999999992"},
        {0.000000001, 9, "0.000000001"},
        {-90, 9, "-90"},
        {376092847.571, 3, "376092847.571"},
        {1e300, 3, "1e+300"},
    };
    for (const auto& row : rows) {
        char text[24];
        EXPECT_EQ(
            std::string(text, putRounded(WriteCursor(text, std::end(text)), row.value, row.places).get()),
            row.text);
    }
}

// Quoting is decided sixteen bytes a step with a byte-wise tail: each character that forces
// quotes, at every position of a field longer than two steps, and fields that need none.
TEST(PutCsvField, QuotesExactlyWhereRfc4180Asks)
{
    const auto expected = [](const std::string& field) {
        if (field.find_first_of(",\"\r\n") == std::string::npos)
            return field;
        std::string quoted = "\"";
        for (char c : field)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        return quoted + "\"";
    };
    std::vector<std::string> fields{"", "F1A1", std::string(40, 'x'), "caf\xc3\xa9;\t|"};
    for (char special : {',', '"', '\r', '\n'})
        for (std::size_t at = 0; at < 40; ++at) {
            std::string field(40, 'x');
            field[at] = special;
            fields.push_back(field);
        }
    for (const std::string& field : fields) {
        std::string out(2 * field.size() + 2, '\0');
        out.resize(static_cast<std::size_t>(putCsvField(roomOf(out), field).get() - out.data()));
        EXPECT_EQ(out, expected(field)) << field;
        std::string appended = "a,";
        appendCsvField(appended, field);
        EXPECT_EQ(appended, "a," + expected(field));
    }
}

// The received line is escaped sixteen bytes a step, its last bytes within one more step:
// each byte that needs escaping, at every position of a line longer than two steps.
TEST(PutJsonEscapedUtf8, EscapesWhereverTheByteStands)
{
    const auto expected = [](const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '"' || c == '\\')
                out += std::string("\\") + c;
            else if (c == '\n')
                out += "\\n";
            else if (c == '\x01')
                out += "\\u0001";
            else
                out += c;
        }
        return out;
    };
    std::vector<std::string> texts{"", "F1A1", std::string(16, 'x'), std::string(40, 'x'), "caf\xc3\xa9"};
    for (char special : {'"', '\\', '\n', '\x01'})
        for (std::size_t at = 0; at < 40; ++at) {
            std::string text(40, 'x');
            text[at] = special;
            texts.push_back(text);
        }
    for (const std::string& text : texts) {
        std::string out(6 * text.size() + 16, '\0');
        out.resize(static_cast<std::size_t>(putJsonEscapedUtf8(roomOf(out), text).get() - out.data()));
        EXPECT_EQ(out, expected(text)) << text;
    }
}

}  // namespace
}  // namespace orvella::records
