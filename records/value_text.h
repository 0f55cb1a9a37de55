#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "decoder/beacon_values.h"
#include "records/plain_decimal.h"
#include "records/write_cursor.h"

// Small writers of values into output text, shared by the report formats. The put* functions
// write at `p` into room the caller reserved and return the end.
namespace orvella::records {

using records::DecimalText;

// `text` as it stands.
inline WriteCursor put(WriteCursor p, std::string_view text);

// A short text padded to 32 bytes, so that it is copied as one block of known size rather
// than by a call of memcpy; the room for all 32 must be there.
struct PaddedText {
    std::array<char, 32> text;
    std::size_t size;
};
inline WriteCursor putPadded(WriteCursor p, const PaddedText& padded);
// `before`, `key` and `after`, as a constant; together at most 32 bytes.
constexpr PaddedText paddedKey(std::string_view before, std::string_view key, std::string_view after);

// The decimal digits of `value`, "-" before a negative one: at most 20 bytes.
inline WriteCursor putInteger(WriteCursor p, std::int64_t value);
// The shortest text that reads back as exactly `value`; at most 24 bytes. Finite values only.
WriteCursor putDouble(WriteCursor p, double value);
// The same without an exponent ("500000", not "5e+05") where that takes at most 24 bytes.
WriteCursor putPlainDouble(WriteCursor p, double value);
// A value rounded to `places` decimals (the double nearest to such a decimal, as the positions
// are), in the same text as putPlainDouble gives it: the decimal, its trailing zeros left out.
// Written from its whole number of steps, which costs a fraction of a double's conversion. At
// most 24 bytes.
WriteCursor putRounded(WriteCursor p, double value, int places);
// A valid value of a Number field: the plain digits it was read from, or for a computed value
// (the volts) the shortest form of the double. At most 32 bytes.
WriteCursor putVolts(WriteCursor p, const Field& field, const FieldValue& value);
// A valid value of any Number field: putVolts for a voltage, else `digits`, the plain form of
// its text (plainDecimal). The room for 32 bytes must be there.
inline WriteCursor putNumberValue(WriteCursor p, const Field& field, const FieldValue& value,
                                  const DecimalText& digits);
// "2011-01-27T00:01:18Z": 20 bytes.
WriteCursor putUtc(WriteCursor p, std::chrono::sys_seconds instant);

// JSON string contents: quotes, backslashes and control characters escaped, a lone surrogate
// as \uXXXX, everything else as UTF-8. At most 6 bytes per UTF-16 unit, and up to 8 bytes
// more may be written behind the end. `readable`: how many characters from text.data() may
// be read, which lets short texts be done in blocks of eight.
WriteCursor putJsonEscaped(WriteCursor p, std::u16string_view text, std::size_t readable = 0);
// The same for valid UTF-8: at most 6 bytes per byte, and up to 16 bytes more behind the end.
WriteCursor putJsonEscapedUtf8(WriteCursor p, std::string_view utf8);
void appendJsonEscaped(std::string& out, std::u16string_view text);
// A JSON string of valid UTF-8, with its quotes: the alarm events', the Alertmanager's and the
// alarm list's texts, escaped as the records' are.
void appendJsonString(std::string& out, std::string_view utf8);

// One CSV field, quoted when it holds a comma, a quote, CR or LF (RFC 4180): at most twice
// its size and 2 bytes.
WriteCursor putCsvField(WriteCursor p, std::string_view utf8);
void appendCsvField(std::string& out, std::string_view utf8);

// End of public API. Implementation details follow.

inline WriteCursor put(WriteCursor p, std::string_view text)
{
    if (!text.empty())  // an empty view may hold no pointer, which memcpy must not be given
        std::memcpy(p.take(text.size()), text.data(), text.size());
    return p + text.size();
}

inline WriteCursor putPadded(WriteCursor p, const PaddedText& padded)
{
    std::memcpy(p.take(padded.text.size()), padded.text.data(), padded.text.size());
    return p + padded.size;
}
constexpr PaddedText paddedKey(std::string_view before, std::string_view key, std::string_view after)
{
    PaddedText padded{};
    std::size_t n = 0;
    for (std::string_view part : {before, key, after})
        for (char c : part)
            padded.text[n++] = c;
    padded.size = n;
    return padded;
}

// putInteger beyond four digits.
WriteCursor putLargeInteger(WriteCursor p, std::int64_t value);
inline WriteCursor putInteger(WriteCursor p, std::int64_t value)
{
    // Most values of a record (counts, temperatures, the week) have at most four digits.
    if (value <= -10000 || value >= 10000)
        return putLargeInteger(p, value);
    if (value < 0) {
        *p++ = '-';
        value = -value;
    }
    const auto v = static_cast<unsigned>(value);
    const int digits = v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : 4;
    char* q = p.take(static_cast<std::size_t>(digits));
    unsigned rest = v;
    for (int i = digits - 1; i >= 0; --i) {
        q[i] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    return p + static_cast<std::size_t>(digits);
}

inline WriteCursor putNumberValue(WriteCursor p, const Field& field, const FieldValue& value,
                                  const DecimalText& digits)
{
    if (field.reading == Reading::Voltage)
        return putVolts(p, field, value);
    std::memcpy(p.take(32), digits.chars.data() + digits.first, 32);
    return p + digits.size;
}

}  // namespace orvella::records
