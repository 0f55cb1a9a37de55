/*
 * Turns values into text for the report formats: JSON string contents, CSV fields, integers,
 * doubles and UTC times. The put functions write through a WriteCursor into room the caller has
 * reserved and return the cursor behind the last byte that counts, so calls chain by passing the
 * result on. The append functions reserve worst-case room themselves, call the matching put
 * function and cut the text back to what was written. The fast paths copy blocks and fall back to
 * loops over single characters. The only shared state is a table of voltage texts, built on first
 * use.
 */
#include "records/value_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "decoder/iso_date_time.h"
#include "text/ascii_blocks.h"
#include "text/utf8.h"

namespace orvella::records {

using namespace text;
namespace {

constexpr bool isPlainJson(char16_t u)
{
    // One comparison covers 0x20 to 0x7F: below 0x20 the unsigned subtraction wraps to a huge
    // number and fails the test.
    return static_cast<unsigned>(u) - 0x20u < 0x60u && u != u'"' && u != u'\\';
}

// From the first character that needs more than a copy on.
[[gnu::noinline]] WriteCursor putJsonEscapedRest(WriteCursor p, std::u16string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // A high surrogate counts as a pair only with a low one right behind it; the size test
        // keeps text[i + 1] inside the view when the high one comes last.
        const bool pair = u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                          text[i + 1] <= 0xDFFF;
        if (isPlainJson(u)) {
            *p++ = static_cast<char>(u);
        } else if (u == u'"' || u == u'\\') {
            *p++ = '\\';
            *p++ = static_cast<char>(u);
        } else if (u == u'\n' || u == u'\r' || u == u'\t') {
            *p++ = '\\';
            *p++ = u == u'\n' ? 'n' : (u == u'\r' ? 'r' : 't');
        } else if (u < 0x20 || (u >= 0xD800 && u <= 0xDFFF && !pair)) {
            // Other control characters, and a lone surrogate, which has no UTF-8 form.
            *p++ = '\\';
            *p++ = 'u';
            // Four hex digits, highest first: 0xD83D gives d, 8, 3, d.
            for (int shift = 12; shift >= 0; shift -= 4)
                *p++ = hex[(u >> shift) & 0xF];
        } else if (pair) {
            // Each half brings ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            p = p.at(putCodePoint(p.take(4), 0x10000 + ((char32_t{u} - 0xD800) << 10) +
                                                 (char32_t{text[i + 1]} - 0xDC00)));
            // The low half is already written; without this step it would come round again as a
            // lone surrogate.
            ++i;
        } else {
            p = p.at(putCodePoint(p.take(4), u));
        }
    }
    return p;
}

}  // namespace

WriteCursor putJsonEscaped(WriteCursor p, std::u16string_view text, std::size_t readable)
{
    // Printable ASCII without quotes or backslashes, the usual case, is copied in blocks.
    char* blocks = p.take(text.size() + 8);  // the blocks may write 8 bytes behind the text
    std::size_t i = narrowPlainBlocks<0x7F, u'"', u'\\'>(blocks, text, readable);
    // take() does not move the cursor, so it is set here behind the blocks, and the loop goes on
    // from the first character they left.
    p = p.at(blocks);
    for (; i < text.size(); ++i) {
        // The first character needing more hands over the whole remainder, so this loop never
        // resumes after an escape.
        if (!isPlainJson(text[i]))
            return putJsonEscapedRest(p, text.substr(i));
        *p++ = static_cast<char>(text[i]);
    }
    return p;
}

// From the first byte that needs more than a copy on.
[[gnu::noinline]] WriteCursor putJsonEscapedUtf8Rest(WriteCursor p, std::string_view utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    // Bytes from 0x80 up take the last branch unchanged, which keeps multi-byte UTF-8 sequences
    // whole.
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            *p++ = '\\';
            *p++ = c;
        } else if (c == '\n' || c == '\r' || c == '\t') {
            *p++ = '\\';
            *p++ = c == '\n' ? 'n' : (c == '\r' ? 'r' : 't');
        } else if (u < 0x20) {
            p = put(p, "\\u00");
            *p++ = hex[u >> 4];
            *p++ = hex[u & 0xF];
        } else {
            *p++ = c;
        }
    }
    return p;
}

WriteCursor putJsonEscapedUtf8(WriteCursor p, std::string_view utf8)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time while none is a control character, a quote or a backslash.
    const auto plain = [&utf8](std::size_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(utf8.data() + at));
        // The unsigned maximum with 0x1F equals 0x1F exactly for bytes up to 0x1F. A signed
        // comparison would also take the bytes from 0x80 up for control characters.
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
        const __m128i bad = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                               _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
        return _mm_movemask_epi8(bad) == 0;
    };
    for (; i + 16 <= utf8.size() && plain(i); i += 16) {
        std::memcpy(p.take(16), utf8.data() + i, 16);
        p += 16;
    }
    // The last bytes lie within the last sixteen, which one more check covers.
    if (i < utf8.size() && i + 16 > utf8.size() && utf8.size() >= 16 && plain(utf8.size() - 16)) {
        std::memcpy(p.take(utf8.size() - i), utf8.data() + i, utf8.size() - i);
        return p + (utf8.size() - i);
    }
#endif
    for (; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\')
            return putJsonEscapedUtf8Rest(p, utf8.substr(i));
        *p++ = c;
    }
    return p;
}

void appendJsonString(std::string& out, std::string_view utf8)
{
    std::string escaped(6 * utf8.size() + 18, '\0');
    const WriteCursor room(escaped.data(), escaped.data() + escaped.size());
    escaped.resize(static_cast<std::size_t>(putJsonEscapedUtf8(room, utf8).get() - escaped.data()));
    out += '"';
    out += escaped;
    out += '"';
}

void appendJsonEscaped(std::string& out, std::u16string_view text)
{
    // For an empty text this still leaves the 8 bytes that putJsonEscaped takes for its blocks.
    std::string escaped(6 * text.size() + 8, '\0');
    const WriteCursor room(escaped.data(), escaped.data() + escaped.size());
    escaped.resize(static_cast<std::size_t>(putJsonEscaped(room, text).get() - escaped.data()));
    out += escaped;
}

namespace {

bool needsCsvQuotes(char c)
{
    return c == ',' || c == '"' || c == '\r' || c == '\n';
}

// Whether a field must be quoted: sixteen bytes a step where SSE2 is there, since most fields
// (the whole received line among them) need no quotes and are then copied as they are.
bool needsCsvQuotes(std::string_view utf8)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const auto hit = [&utf8](std::size_t at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(utf8.data() + at));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')),
                                                       _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'))),
                                          _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                                       _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
        return _mm_movemask_epi8(hits) != 0;
    };
    for (; i + 16 <= utf8.size(); i += 16)
        if (hit(i))
            return true;
    // With 20 bytes this tests 4 to 19; those seen twice had no hit, so they cannot change the
    // answer. Texts under 16 bytes go to the plain search below.
    if (i < utf8.size() && utf8.size() >= 16)
        return hit(utf8.size() - 16);  // the last bytes lie within the last sixteen
#endif
    return std::any_of(utf8.begin() + static_cast<std::ptrdiff_t>(i), utf8.end(),
                       [](char c) { return needsCsvQuotes(c); });
}

}  // namespace

WriteCursor putCsvField(WriteCursor p, std::string_view utf8)
{
    if (!needsCsvQuotes(utf8))
        return put(p, utf8);
    *p++ = '"';
    // A quote inside is doubled: a"b becomes "a""b".
    for (char c : utf8) {
        if (c == '"')
            *p++ = '"';
        *p++ = c;
    }
    *p++ = '"';
    return p;
}

void appendCsvField(std::string& out, std::string_view utf8)
{
    const std::size_t size = out.size();
    // Worst case: all quotes, each doubled, plus the outer two. The resize may move the buffer, so
    // the cursor is made after it, and `utf8` must not point into `out`.
    out.resize(size + 2 * utf8.size() + 2);
    const WriteCursor room(out.data() + size, out.data() + out.size());
    out.resize(static_cast<std::size_t>(putCsvField(room, utf8).get() - out.data()));
}

WriteCursor putLargeInteger(WriteCursor p, std::int64_t value)
{
    // The longest value, -9223372036854775808, fills all 20 bytes.
    char* first = p.take(20);
    return p.at(std::to_chars(first, first + 20, value).ptr);
}

WriteCursor putDouble(WriteCursor p, double value)
{
    char* first = p.take(24);
    return p.at(std::to_chars(first, first + 24, value).ptr);
}

// Example: 1.05 with 4 places is 10500 steps; divided by 10000 that is 1 and a fraction of 500,
// which is cut to 5 with 2 digits left, giving "1.05". `places` must be 0 to 9, or at() throws.
WriteCursor putRounded(WriteCursor p, double value, int places)
{
    constexpr std::array<double, 10> kSteps{1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    const double steps = value * kSteps.at(static_cast<std::size_t>(places));
    // Beyond 2^53 steps a double no longer holds every whole number: the conversion decides.
    if (!(std::fabs(steps) < 9007199254740992.0))
        return putPlainDouble(p, value);
    auto n = static_cast<std::int64_t>(std::llround(steps));
    // The sign is written apart because the whole part can lose it: -0.5 with 1 place is -5 steps,
    // and -5 / 10 is 0.
    if (n < 0) {
        *p++ = '-';
        n = -n;
    }
    const auto unit = static_cast<std::int64_t>(kSteps.at(static_cast<std::size_t>(places)));
    p = putInteger(p, n / unit);
    std::int64_t fraction = n % unit;
    // Besides saving the point, this keeps zero out of the loop below, which would never end on
    // it.
    if (fraction == 0)
        return p;
    int digits = places;
    while (fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    *p++ = '.';
    char* q = p.take(static_cast<std::size_t>(digits));
    // Filled from the last digit back, so leading zeros appear by themselves: 5 in 2 digits
    // becomes "05".
    for (int i = digits - 1; i >= 0; --i, fraction /= 10)
        q[i] = static_cast<char>('0' + fraction % 10);
    return p + static_cast<std::size_t>(digits);
}

WriteCursor putPlainDouble(WriteCursor p, double value)
{
    char* first = p.take(24);
    const std::to_chars_result fixed = std::to_chars(first, first + 24, value, std::chars_format::fixed);
    // The fixed form of 1e300 does not fit, so the shortest form is written over the same 24
    // bytes.
    return p.at(fixed.ec == std::errc{} ? fixed.ptr : std::to_chars(first, first + 24, value).ptr);
}

namespace {

// The shortest texts of the volts of every count that a 3-character field holds (-99 to 999),
// field by field: made once, for these are the costliest numbers to write. A text is used
// only for the very double it was made from.
struct VoltsText {
    double volts;
    std::uint8_t size;
    std::array<char, 24> text;
};
constexpr int kLowestCount = -99;
constexpr int kCounts = 999 - kLowestCount + 1;
using VoltsTable = std::array<VoltsText, kCounts>;
// Tables are indexed by slot minus this number; the assertion below ties the first and last of
// these slots to voltage fields.
constexpr int kFirstVoltageSlot = 12;
constexpr int kVoltages = 3;
static_assert(kFields[kFirstVoltageSlot].reading == Reading::Voltage &&
              kFields[kFirstVoltageSlot + kVoltages - 1].reading == Reading::Voltage);

const std::array<VoltsTable, kVoltages>& voltsTables()
{
    // A function-local static: the first call builds the tables, and concurrent first calls wait
    // for it.
    static const auto* tables = [] {
        auto* made = new std::array<VoltsTable, kVoltages>{};  // lives as long as the program
        for (int v = 0; v < kVoltages; ++v) {
            const Field& f = kFields[static_cast<std::size_t>(kFirstVoltageSlot + v)];
            for (int i = 0; i < kCounts; ++i) {
                VoltsText& entry = (*made)[static_cast<std::size_t>(v)][static_cast<std::size_t>(i)];
                // This must give the same double, bit for bit, as the field's computed value;
                // otherwise putVolts finds no match and converts afresh.
                entry.volts = static_cast<double>((kLowestCount + i) * f.scale.multiplier) / f.scale.divisor;
                char* first = entry.text.data();
                entry.size =
                    static_cast<std::uint8_t>(std::to_chars(first, first + 24, entry.volts).ptr - first);
            }
        }
        return made;
    }();
    return *tables;
}

}  // namespace

WriteCursor putVolts(WriteCursor p, const Field& field, const FieldValue& value)
{
    // Count -99 has index 0 and count 999 index 1098; anything outside is converted directly. The
    // field must be one of the voltage slots, as its slot picks the table.
    const int index = value.integer - kLowestCount;
    if (index >= 0 && index < kCounts) {
        const VoltsText& cached = voltsTables()[static_cast<std::size_t>(field.slot - kFirstVoltageSlot)]
                                               [static_cast<std::size_t>(index)];
        if (cached.volts == value.number) {
            // All 24 bytes are copied, a size known at compile time, so that much room is needed
            // even for a short text. The cursor moves only by the text's size, and the next write
            // covers the rest.
            std::memcpy(p.take(cached.text.size()), cached.text.data(), cached.text.size());
            return p + cached.size;
        }
    }
    return putDouble(p, value.number);
}

WriteCursor putUtc(WriteCursor p, std::chrono::sys_seconds instant)
{
    p = p.at(putIsoDateTime(p.take(kIsoDateTimeLength), instant, 'T'));
    *p++ = 'Z';
    return p;
}

}  // namespace orvella::records
