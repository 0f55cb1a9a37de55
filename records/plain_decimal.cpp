#include "records/plain_decimal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvella::records {

bool plainDecimal(std::u16string_view text, bool whole, DecimalText& out)
{
    out.first = out.size = 0;
    if (text.size() > 30)
        return false;
    const char16_t* c = text.data();
    const char16_t* end = c + text.size();
    while (c != end && (*c == u' ' || *c == u'\t'))
        ++c;
    const bool negative = c != end && *c == u'-';
    if (c != end && (*c == u'-' || *c == u'+'))
        ++c;
    // One pass: the digits and the point are copied from position 2 on, leaving room for a
    // sign and a zero in front; then the leading and trailing zeros are cut off.
    char* const begin = out.chars.data() + 2;
    char* p = begin;
    char* point = nullptr;
    char* significantEnd = nullptr;  // behind the last digit that is not a trailing zero
    char* wholeStart = nullptr;      // the first whole digit that is not a leading zero
    for (; c != end; ++c) {
        const unsigned digit = static_cast<unsigned>(*c) - u'0';
        if (digit <= 9) {
            if (!point && !wholeStart && digit != 0)
                wholeStart = p;
            *p++ = static_cast<char>(*c);
            if (!point || digit != 0)
                significantEnd = p;
        } else if (*c == u'.' && !point) {
            point = p;
            *p++ = '.';
        } else {
            break;
        }
    }
    const bool none = p == begin || (p == begin + 1 && point);
    if (whole) {
        while (c != end && (*c == u' ' || *c == u'\t'))
            ++c;
        if (none || c != end)
            return false;
    }
    if (none) {
        out.chars[0] = '0';  // no number: the parse gives 0
        out.size = 1;
        return true;
    }
    if (!point)
        point = p;
    char* first = wholeStart ? wholeStart : point;
    if (first == point)
        *--first = '0';
    if (negative)
        *--first = '-';
    // A fraction of only zeros goes with its point.
    char* last = significantEnd && significantEnd > point ? significantEnd : point;
    out.first = static_cast<std::size_t>(first - out.chars.data());
    out.size = static_cast<std::size_t>(last - first);
    return true;
}

#if defined(__SSE2__)
namespace {

// The text stored from out.chars[2] on, cut in place: from the first significant whole digit
// (else a zero put before the point) to the last significant fraction digit (else the point's
// place, so that a fraction of only zeros goes with its point), the sign in front. A mask has
// a bit per character.
void cutInPlace(DecimalText& out, unsigned wholeSignificant, unsigned fractionSignificant, unsigned pointAt,
                bool negative)
{
    const unsigned first =
        wholeSignificant ? static_cast<unsigned>(__builtin_ctz(wholeSignificant)) : pointAt;
    const unsigned last =
        fractionSignificant ? 32u - static_cast<unsigned>(__builtin_clz(fractionSignificant)) : pointAt;
    std::size_t start = 2 + first;
    if (first == pointAt)
        out.chars[--start] = '0';
    if (negative)
        out.chars[--start] = '-';
    out.first = start;
    out.size = 2 + last - start;
}

// plainDecimal of a whole text of at most 16 characters, with 16 readable: each character's
// class as one bit of a mask, for sixteen characters at once, then the same rules as above on
// the masks.
bool plainDecimal16(const char16_t* text, std::size_t size, DecimalText& out)
{
    out.first = out.size = 0;
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 8));
    // Units above 0xFF become 0xFF (or 0 for those read as negative): no class of their own.
    const __m128i bytes = _mm_packus_epi16(low, high);
    const auto mask = [&](__m128i hits) { return static_cast<unsigned>(_mm_movemask_epi8(hits)); };
    const unsigned inText = (1u << size) - 1;
    const __m128i fromZero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const unsigned digit = mask(_mm_cmpeq_epi8(_mm_min_epu8(fromZero, _mm_set1_epi8(9)), fromZero)) & inText;
    const unsigned zero = mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('0'))) & inText;
    const unsigned point = mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))) & inText;
    const unsigned blank = mask(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                             _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')))) &
                           inText;
    const unsigned sign = mask(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('+')),
                                            _mm_cmpeq_epi8(bytes, _mm_set1_epi8('-')))) &
                          inText;

    // The body: from the first character that is no blank to the last, without a leading sign.
    const unsigned filled = inText & ~blank;
    if (filled == 0)
        return false;
    unsigned begin = static_cast<unsigned>(__builtin_ctz(filled));
    const unsigned end = 32u - static_cast<unsigned>(__builtin_clz(filled));  // behind the last
    const bool negative = (sign >> begin & 1u) != 0 && text[begin] == u'-';
    begin += sign >> begin & 1u;
    const unsigned body = begin < end ? ((1u << end) - 1) & ~((1u << begin) - 1) : 0;
    const unsigned points = body & point;
    if ((body & digit) == 0 || (body & ~(digit | point)) != 0 || (points & (points - 1)) != 0)
        return false;  // no digit, another character, or a second point

    // The characters go to out.chars from position 2 on, so that the text is cut from them in
    // place, with room in front for a zero and a sign.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.chars.data() + 2), bytes);
    const unsigned pointAt = (body & point) ? static_cast<unsigned>(__builtin_ctz(body & point)) : end;
    const unsigned wholeDigits = body & digit & ((1u << pointAt) - 1);
    const unsigned fractionDigits = body & digit & ~((1u << (pointAt + 1)) - 1);
    cutInPlace(out, wholeDigits & ~zero, fractionDigits & ~zero, pointAt, negative);
    return true;
}

// plainDecimal16 of the usual coordinate and seconds texts: only digits with at most one point,
// and a sign in front, no blank. Fewer classes to tell apart, so about half the work; false for
// any other text, which plainDecimal16 then reads.
bool plainDecimalDense(const char16_t* text, std::size_t size, DecimalText& out)
{
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 8));
    const __m128i bytes = _mm_packus_epi16(low, high);  // units above 0xFF: no digit, no point
    const unsigned inText = (1u << size) - 1;
    const __m128i fromZero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const unsigned digit = static_cast<unsigned>(_mm_movemask_epi8(
                               _mm_cmpeq_epi8(_mm_min_epu8(fromZero, _mm_set1_epi8(9)), fromZero))) &
                           inText;
    const unsigned point =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')))) & inText;
    const bool negative = text[0] == u'-';
    const unsigned sign = negative || text[0] == u'+' ? 1u : 0u;
    if ((digit | point) != (inText & ~sign) || digit == 0 || (point & (point - 1)) != 0)
        return false;
    const unsigned zero =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(fromZero, _mm_setzero_si128())));

    // As plainDecimal16: the characters from position 2 on, the text cut from them in place.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.chars.data() + 2), bytes);
    const unsigned pointAt =
        point ? static_cast<unsigned>(__builtin_ctz(point)) : static_cast<unsigned>(size);
    const unsigned significant = digit & ~zero;
    cutInPlace(out, significant & ((1u << pointAt) - 1), significant & ~((2u << pointAt) - 1), pointAt,
               negative);
    return true;
}

}  // namespace
#endif

bool plainDecimal(std::u16string_view text, bool whole, DecimalText& out, std::size_t readable)
{
#if defined(__SSE2__)
    // A whole text that is a plain decimal is also its own leading number.
    if (text.size() <= 16 && text.size() > 0 && readable >= 16 &&
        plainDecimalDense(text.data(), text.size(), out))
        return true;
    if (text.size() <= 16 && readable >= 16 && (plainDecimal16(text.data(), text.size(), out) || whole))
        return out.size > 0;
#else
    (void)readable;
#endif
    return plainDecimal(text, whole, out);
}

}  // namespace orvella::records
