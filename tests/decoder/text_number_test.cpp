#include "decoder/text_number.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <iomanip>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/voltage_texts.h"
#include "tests/support/sample_frames.h"

namespace orvella {
namespace {

using samples::ascii;

struct IntegerCase {
    const char* name;
    std::u16string_view text;
    std::optional<std::int32_t> expected;
};

TEST(ParseInt16, AcceptsOnlyDecimalIntegersInRange)
{
    const IntegerCase cases[] = {
        {"plain", u"255", 255},
        {"leading zeros", u"0025", 25},
        {"negative", u"-012", -12},
        {"plus sign", u"+025", 25},
        {"zero", u"0000", 0},
        {"blanks around", u" 25 ", 25},
        {"tab before", u"\t7", 7},
        {"minimum", u"-32768", -32768},
        {"maximum", u"32767", 32767},
        {"one past maximum", u"32768", std::nullopt},
        {"one past minimum", u"-32769", std::nullopt},
        {"many leading zeros", u"0000000000000000000000032767", 32767},
        {"long digit run", u"99999999999999999999999999", std::nullopt},
        {"empty", u"", std::nullopt},
        {"blanks only", u"   ", std::nullopt},
        {"sign only", u"-", std::nullopt},
        {"two signs", u"+-5", std::nullopt},
        {"inner blank", u"1 2", std::nullopt},
        {"blank after sign", u"- 5", std::nullopt},
        {"fraction", u"12.5", std::nullopt},
        {"exponent", u"1e3", std::nullopt},
        {"group separator", u"1,000", std::nullopt},
        {"hex", u"0x1F", std::nullopt},
        {"letters", u"BBB", std::nullopt},
        {"fullwidth digit", u"\uff11", std::nullopt},
        {"line break", u"12\r\n", std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto parsed = parseInt16(row.text);
        ASSERT_EQ(parsed.has_value(), row.expected.has_value());
        if (parsed) {
            EXPECT_EQ(*parsed, *row.expected);
        }
    }
}

// The fixed-width fast path must give what the general parse gives, for every text of 3 and 4
// characters drawn from digits (leading zeros among them), signs, blanks and non-digits (the
// neighbours of "0" and "9", units above 0xFF and above 0x7FFF among them).
template <std::size_t N>
void expectFixedWidthAgrees()
{
    constexpr std::u16string_view kAlphabet = u"0179+- \t./:aB\uff11\u0130";
    std::u16string text(N, u'0');
    std::size_t combinations = 1;
    for (std::size_t i = 0; i < N; ++i)
        combinations *= kAlphabet.size();
    for (std::size_t k = 0; k < combinations; ++k) {
        for (std::size_t i = 0, rest = k; i < N; ++i, rest /= kAlphabet.size())
            text[i] = kAlphabet[rest % kAlphabet.size()];
        SCOPED_TRACE(samples::ascii(text));
        ASSERT_EQ((parseFixedWidth<std::int16_t, N>(text)), parseInt16(text));
        ASSERT_EQ((parseFixedWidth<std::int32_t, N>(text)), parseInt32(text));
    }
}

TEST(ParseFixedWidth, AgreesWithTheGeneralParse)
{
    expectFixedWidthAgrees<3>();
    expectFixedWidthAgrees<4>();
    // Another width than N goes to the general parse. The views carry their lengths, so that
    // the optimiser knows the width guard holds and sees no N-character load from a shorter text.
    using namespace std::string_view_literals;
    EXPECT_EQ((parseFixedWidth<std::int16_t, 3>(u"32767"sv)), 32767);
    EXPECT_EQ((parseFixedWidth<std::int16_t, 4>(u"-5"sv)), -5);
    EXPECT_EQ((parseFixedWidth<std::int16_t, 4>(u""sv)), std::nullopt);
}

TEST(ParseInt32, CoversTheFullRange)
{
    const IntegerCase cases[] = {
        {"week", u"1620", 1620},
        {"negative week", u"-001", -1},
        {"minimum", u"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"maximum", u"2147483647", std::numeric_limits<std::int32_t>::max()},
        {"one past maximum", u"2147483648", std::nullopt},
        {"one past minimum", u"-2147483649", std::nullopt},
        {"letters", u"abcd", std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto parsed = parseInt32(row.text);
        ASSERT_EQ(parsed.has_value(), row.expected.has_value());
        if (parsed) {
            EXPECT_EQ(*parsed, *row.expected);
        }
    }
}

TEST(ParseFlag, TakesOneDigit)
{
    const struct {
        std::u16string_view text;
        std::optional<bool> expected;
    } cases[] = {
        {u"0", false},        {u"1", true},         {u"9", true},        {u"a", std::nullopt},
        {u" ", std::nullopt}, {u"-", std::nullopt}, {u"", std::nullopt}, {u"00", std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(ascii(row.text));
        EXPECT_EQ(parseFlag(row.text), row.expected);
    }
}

TEST(ParseLeadingNumber, ReadsTheNumberAtTheStart)
{
    const struct {
        const char* name;
        std::u16string_view text;
        std::optional<double> expected;
    } cases[] = {
        {"plain", u"345678.50000", 345678.5},
        {"integer", u"000000604800", 604800.0},
        {"blanks before", u"  \t12.25", 12.25},
        {"negative", u"-000001.5000", -1.5},
        {"plus sign", u"+2.5", 2.5},
        {"no whole part", u".5", 0.5},
        {"no decimals", u"5.", 5.0},
        {"stops at letters", u"12abc", 12.0},
        {"stops at second point", u"1.2.3", 1.2},
        {"stops at blank", u"12 34", 12.0},
        {"no exponent", u"1e5", 1.0},
        {"comma is no decimal point", u"3,75", 3.0},
        {"letters only", u"ABCDEFGHIJKL", 0.0},
        {"empty", u"", 0.0},
        {"point only", u".", 0.0},
        {"sign only", u"-", 0.0},
        {"two signs", u"+-5", 0.0},
        {"many digits, negative", u"-1234567890.123456789", -1234567890.123456789},
        {"blank between sign and digits", u"- 5", 0.0},
        {"correctly rounded", u"0.1", 0.1},
        {"many significant digits", u"1234567890.123456789", 1234567890.123456789},
        {"many decimals", u"0.000000000000000000000000123", 1.23e-25},
        {"large", u"123456789012345678901234567890", 1.2345678901234568e29},
        {"negative fraction", u"-.25", -0.25},
        {"negative zero digits", u"-0000", -0.0},
        {"underflow reads zero",
         u"0.00000000000000000000000000000000000000000000000000000000000000000000000"
         u"0000000000000000000000000000000000000000000000000000000000000000000000000"
         u"0000000000000000000000000000000000000000000000000000000000000000000000000"
         u"0000000000000000000000000000000000000000000000000000000000000000000000000"
         u"00000000000000000000000000000000000000000000001",
         0.0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parseLeadingNumber(row.text), row.expected);
    }
}

// The seconds field's usual forms "ssssss.fffff" and twelve digits have shortcuts; a leading
// blank takes the general path, which skips it. Both must agree for those forms, for each
// character of them replaced by a neighbour of the digits, a sign, a blank, a point or a wide
// unit, and for the other forms of the field.
TEST(ParseLeadingNumber, TheSecondsFormAgreesWithTheGeneralPath)
{
    std::vector<std::u16string> texts{u"345678.50000", u"000000.00000", u"999999.99999", u"000000000000",
                                      u"604799.99999", u"-45678.50000", u"+45678.50000", u" 45678.50000",
                                      u"345678.5000 ", u"3456789.5000", u"34567.850000", u"345678,50000"};
    for (const std::u16string base : {u"345678.50000", u"345678500001"}) {
        for (std::size_t i = 0; i < 12; ++i) {
            for (char16_t c : std::u16string_view(u"09/:.-+ a\uff11\u0130")) {
                std::u16string text = base;
                text[i] = c;
                texts.push_back(text);
            }
        }
    }
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(samples::ascii(text));
        EXPECT_EQ(parseLeadingNumber(text), parseLeadingNumber(u" " + text));
    }
    EXPECT_EQ(parseLeadingNumber(u"345678.50000"), 345678.5);
    EXPECT_EQ(parseLeadingNumber(u"000001.00001"), 1.00001);
    EXPECT_EQ(parseLeadingNumber(u"999999999999"), 999999999999.0);
}

TEST(ParseLeadingNumber, TooLargeForADoubleFails)
{
    EXPECT_EQ(parseLeadingNumber(std::u16string(u"1") + std::u16string(400, u'0')), std::nullopt);
}

TEST(ParseDecimal, OnlyPlainDecimalNumbers)
{
    const struct {
        const char16_t* text;
        std::optional<double> expected;
    } rows[] = {
        {u"-2345678.901", -2345678.901},
        {u"+4567890.123", 4567890.123},
        {u"00000012.345", 12.345},
        {u"  -1.25\t", -1.25},
        {u".25", 0.25},
        {u"5.", 5.0},
        {u"-0000000.000", -0.0},
        {u"0.1000000000000000055511151231257827", 0.1},  // past 15 digits: still correctly rounded
        {u"12345678901234567890", 12345678901234567890.0},
        {u"", std::nullopt},
        {u"   ", std::nullopt},
        {u"-", std::nullopt},
        {u".", std::nullopt},
        {u"12,5", std::nullopt},
        {u"1 2", std::nullopt},
        {u"1e5", std::nullopt},
        {u"1.2.3", std::nullopt},
        {u"--1", std::nullopt},
        {u"0x1A", std::nullopt},
        {u"\uff11", std::nullopt},  // a full-width digit
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(samples::ascii(row.text));
        const auto value = parseDecimal(row.text);
        EXPECT_EQ(value, row.expected);
        if (value && row.expected) {
            EXPECT_EQ(std::signbit(*value), std::signbit(*row.expected));
        }
    }
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour)
{
    const struct {
        double value;
        std::optional<std::int32_t> expected;
    } cases[] = {
        {345678.5, 345678},
        {345679.5, 345680},
        {0.5, 0},
        {1.5, 2},
        {-0.5, 0},
        {-1.5, -2},
        {2.4999, 2},
        {2.5001, 3},
        {2147483647.0, 2147483647},
        {2147483647.5, std::nullopt},
        {-2147483648.0, std::numeric_limits<std::int32_t>::min()},
        {-2147483648.5, std::numeric_limits<std::int32_t>::min()},
        {-2147483649.0, std::nullopt},
        {999999999999.0, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(roundHalfEven(row.value), row.expected);
    }
}

TEST(FormatTwoDecimals, FollowsThePattern)
{
    const struct {
        double value;
        std::u16string_view separator;
        std::u16string_view expected;
    } cases[] = {
        {10.04448, u".", u"10.04"}, {4.28165, u".", u"4.28"},   {3.93901, u".", u"3.94"},
        {10.04448, u",", u"10,04"}, {5.0, u".", u"5"},          {5.1, u".", u"5.1"},
        {0.5, u".", u"0.5"},        {0.0, u".", u"0"},          {-0.0, u".", u"0"},
        {0.004, u".", u"0"},        {-0.004, u".", u"0"},       {-3.93901, u".", u"-3.94"},
        {9.999, u".", u"10"},       {39.35075, u".", u"39.35"}, {-482.0, u".", u"-482"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(formatTwoDecimals(row.value, row.separator).view(), row.expected);
    }
}

TEST(FormatTwoDecimals, HugeValuesKeepEveryDigit)
{
    // The double nearest 1e300 has 301 digits, and no fraction to show.
    const NumberText text = formatTwoDecimals(1e300, u"a very long separator");
    const std::u16string_view huge = text.view();
    EXPECT_EQ(huge.size(), 301u);
    EXPECT_EQ(huge.substr(0, 19), u"1000000000000000052");
    EXPECT_EQ(formatTwoDecimals(-std::numeric_limits<double>::max(), u",").view().size(), 310u);
}

TEST(ToDecimalText, HasNoLeadingZerosOrPlus)
{
    EXPECT_EQ(toDecimalText(25).view(), u"25");
    EXPECT_EQ(toDecimalText(-12).view(), u"-12");
    EXPECT_EQ(toDecimalText(0).view(), u"0");
    EXPECT_EQ(toDecimalText(-32768).view(), u"-32768");
}

// Digits are written two at a time: every 16-bit value, and the 32-bit extremes and powers of
// ten around them, as std::to_chars writes them.
TEST(ToDecimalText, AndPutDecimalAgreeWithToChars)
{
    std::vector<std::int32_t> values;
    for (std::int32_t v = std::numeric_limits<std::int16_t>::min();
         v <= std::numeric_limits<std::int16_t>::max(); ++v)
        values.push_back(v);
    for (std::int64_t power = 10; power <= 1'000'000'000; power *= 10)
        for (std::int64_t v : {power - 1, power, power + 1, -power + 1, -power, -power - 1})
            values.push_back(static_cast<std::int32_t>(v));
    values.push_back(std::numeric_limits<std::int32_t>::max());
    values.push_back(std::numeric_limits<std::int32_t>::min());
    for (std::int32_t v : values) {
        std::array<char, 16> chars{};
        const auto end = std::to_chars(chars.data(), chars.data() + chars.size(), v).ptr;
        EXPECT_EQ(ascii(toDecimalText(v).view()), std::string(chars.data(), end)) << v;
        // The same text written straight into a slot's room.
        std::array<char16_t, 16> room{};
        const char16_t* written = putDecimal(room.data(), v);
        EXPECT_EQ(ascii({room.data(), static_cast<std::size_t>(written - room.data())}),
                  std::string(chars.data(), end))
            << v;
    }
}

TEST(Substring, IsOneBasedAndClipped)
{
    EXPECT_EQ(substring(u"F1A10", 1, 1), u"F");
    EXPECT_EQ(substring(u"F1A10", 2, 3), u"1A1");
    EXPECT_EQ(substring(u"F1A10", 4, 10), u"10");
    EXPECT_EQ(substring(u"F1A10", 6, 1), u"");
    EXPECT_EQ(substring(u"F1A10", 0, 1), u"");
}

// The "#.##" text of `value` by exact arithmetic on its binary digits: value = m x 2^e, so
// 100 x value = 100 m / 2^-e, rounded to the nearest integer with halves to even; then the
// pattern's form (no trailing zeros, no bare point, "0" for any zero).
std::string narrow(std::u16string_view text)
{
    return {text.begin(), text.end()};
}

__extension__ typedef unsigned __int128 Wide;  // 128 bits hold 100 x a mantissa, shifted

std::string exactTwoDecimals(double value)
{
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);  // |value| = fraction x 2^exponent
    const auto mantissa = static_cast<Wide>(std::ldexp(fraction, 53));
    const int shift = 53 - exponent;  // |value| = mantissa / 2^shift
    EXPECT_GE(shift, 0);
    EXPECT_LE(shift, 120);
    const Wide scaled = mantissa * 100;
    Wide hundredths = scaled >> shift;
    const Wide rest = scaled - (hundredths << shift);
    const Wide half = shift > 0 ? static_cast<Wide>(1) << (shift - 1) : 0;
    if (shift > 0 && (rest > half || (rest == half && (hundredths & 1) != 0)))
        ++hundredths;
    const auto cents = static_cast<unsigned>(hundredths % 100);
    std::string text = std::to_string(static_cast<unsigned long long>(hundredths / 100));
    if (cents != 0) {
        text += '.';
        text += static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0)
            text += static_cast<char>('0' + cents % 10);
    }
    return (value < 0 && hundredths != 0 ? "-" : "") + text;
}

// Ties: eighths with an odd numerator have a third decimal of exactly 5, which goes to the
// even neighbour; the doubles just beside them go to the nearer one.
TEST(FormatTwoDecimals, RoundsTiesToEvenLikeExactArithmetic)
{
    // Written out by hand: the ties that go down and up.
    EXPECT_EQ(narrow(formatTwoDecimals(0.125, u".").view()), "0.12");
    EXPECT_EQ(narrow(formatTwoDecimals(0.375, u".").view()), "0.38");
    EXPECT_EQ(narrow(formatTwoDecimals(-2.625, u".").view()), "-2.62");
    EXPECT_EQ(narrow(formatTwoDecimals(39.875, u".").view()), "39.88");
    for (int eighths = -8001; eighths <= 8001; eighths += 2) {
        const double tie = eighths / 8.0;
        for (const double value : {tie, std::nextafter(tie, -1e9), std::nextafter(tie, 1e9)}) {
            SCOPED_TRACE(testing::Message() << std::setprecision(17) << value);
            EXPECT_EQ(narrow(formatTwoDecimals(value, u".").view()), exactTwoDecimals(value));
        }
    }
}

// Every volts text a three-character count gives, on both scales, from the decoder's table
// and from the general rendering.
TEST(VoltageTexts, AgreeWithExactArithmetic)
{
    VoltageTexts texts;
    for (std::size_t scale = 0; scale < VoltageTexts::kScales.size(); ++scale)
        for (std::int32_t count = VoltageTexts::kLowest; count <= VoltageTexts::kHighest; ++count) {
            const double volts = VoltageTexts::volts(count, VoltageTexts::kScales[scale]);
            SCOPED_TRACE(testing::Message() << "count " << count << ", scale " << scale);
            EXPECT_EQ(narrow(*texts.text(scale, count, u".")), exactTwoDecimals(volts));
            EXPECT_EQ(narrow(formatTwoDecimals(volts, u".").view()), exactTwoDecimals(volts));
        }
}

}  // namespace
}  // namespace orvella
