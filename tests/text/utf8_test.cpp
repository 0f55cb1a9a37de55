#include "text/utf8.h"

#include <gtest/gtest.h>

#include "text/terminal_text.h"

namespace orvella::text {
namespace {

TEST(DecodeUtf8, AcceptsOnlyWellFormedText)
{
    const struct {
        const char* name;
        std::string_view bytes;
        bool valid;
        std::u16string expected;
    } cases[] = {
        {"ASCII", "F1A1", true, u"F1A1"},
        {"two bytes",
         "\xC2\xB0"
         "C",
         true, u"\u00b0C"},
        {"three bytes", "\xE2\x80\xA8", true, u"\u2028"},
        {"four bytes become a surrogate pair", "\xF0\x9F\x9B\xB0", true, u"\U0001F6F0"},
        {"largest code point", "\xF4\x8F\xBF\xBF", true, u"\U0010FFFF"},
        {"empty", "", true, u""},
        {"overlong slash", "\xC0\xAF", false, u""},
        {"overlong three bytes", "\xE0\x80\xAF", false, u""},
        {"encoded surrogate", "\xED\xA0\x80", false, u""},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, u""},
        {"cut sequence at the end", "ab\xE2\x80", false, u""},
        {"lone continuation byte",
         "a\x80"
         "b",
         false, u""},
        {"invalid lead byte", "\xFF", false, u""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::u16string out;
        ASSERT_EQ(decodeUtf8(row.bytes, out), row.valid);
        if (row.valid) {
            EXPECT_EQ(out, row.expected);
        }
    }
}

// The blocks of sixteen bytes against the character-by-character meaning, at every length and
// with a character beyond ASCII, or a malformed byte, at every position; the output string
// reused from a longer line, as the log decoder reuses it.
TEST(DecodeUtf8, BlocksAgreeAtEveryLengthAndPosition)
{
    std::u16string out(200, u'x');
    for (std::size_t size = 0; size <= 70; ++size) {
        std::string ascii;
        std::u16string widened;
        for (std::size_t i = 0; i < size; ++i) {
            ascii += static_cast<char>(0x20 + (i * 7) % 0x5F);
            widened += static_cast<char16_t>(0x20 + (i * 7) % 0x5F);
        }
        SCOPED_TRACE(size);
        ASSERT_TRUE(decodeUtf8(ascii, out));
        EXPECT_EQ(out, widened);
        for (std::size_t at = 0; at <= size; ++at) {
            SCOPED_TRACE(at);
            std::string wide = ascii;
            wide.insert(at, "\xC3\xA9");
            std::u16string expected = widened;
            expected.insert(at, 1, u'\u00e9');
            ASSERT_TRUE(decodeUtf8(wide, out));
            EXPECT_EQ(out, expected);
            std::string malformed = ascii;
            malformed.insert(at, 1, '\xFF');
            EXPECT_FALSE(decodeUtf8(malformed, out));
        }
    }
}

TEST(AppendUtf8, LoneSurrogateBecomesReplacement)
{
    std::string out;
    appendUtf8(out, std::u16string(u"a") + char16_t(0xD83D) + u"b");
    EXPECT_EQ(out, "a\xEF\xBF\xBD"
                   "b");
}

TEST(SanitizeUtf8, ReplacesEachMalformedByte)
{
    EXPECT_EQ(sanitizeUtf8("log\xFF.txt"), "log\xEF\xBF\xBD.txt");
    EXPECT_EQ(sanitizeUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
}

// The printable ASCII shortcut ends at U+001F and U+007F: one character on each side of both
// boundaries, from the bytes and from the UTF-16 form, alone and after plain text.
TEST(AppendTerminalSafe, ControlsAroundThePrintableRangeBecomeReplacements)
{
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    const struct {
        char16_t c;
        std::string_view utf8;  // the character in UTF-8
        bool safe;
    } rows[] = {
        {0x1F, "\x1F", false},    {0x20, " ", true},         {0x7E, "~", true},
        {0x7F, "\x7F", false},    {0x80, "\xC2\x80", false}, {0x9F, "\xC2\x9F", false},
        {0xA0, "\xC2\xA0", true}, {0xE9, "\xC3\xA9", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.c));
        const std::string expected = "ab" + std::string(row.safe ? row.utf8 : kReplacement);
        std::string fromBytes;
        appendTerminalSafe(fromBytes, "ab" + std::string(row.utf8));
        EXPECT_EQ(fromBytes, expected);
        std::string fromText;
        appendTerminalSafe(fromText, std::u16string(u"ab") + row.c);
        EXPECT_EQ(fromText, expected);
    }
}

// Names as stations and logs have them: every character beyond ASCII is kept, from the bytes
// and from the UTF-16 form, whatever its continuation bytes (0x9C in "М", 0x81 in "Ł", 0x9D
// in "東"); controls between them and malformed bytes still become one U+FFFD each.
TEST(AppendTerminalSafe, KeepsNamesBeyondAsciiAndReplacesWhatIsNotText)
{
    const struct {
        const char* name;
        std::string_view bytes;
        std::string_view shown;
    } rows[] = {
        {"Cyrillic", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
         "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},
        {"Latin Extended-A",
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA"},
        {"Latin-1 and CJK", "\xC3\x85lesund-\xE6\x9D\xB1\xE4\xBA\xAC.log",
         "\xC3\x85lesund-\xE6\x9D\xB1\xE4\xBA\xAC.log"},
        {"four bytes", "\xF0\x9D\x84\x9E", "\xF0\x9D\x84\x9E"},
        {"the last code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"an escape between Cyrillic letters", "\xD0\x9C\x1B[2J\xD0\xBE", "\xD0\x9C\xEF\xBF\xBD[2J\xD0\xBE"},
        {"CSI (U+009B) after a CJK character", "\xE6\x9D\xB1\xC2\x9B", "\xE6\x9D\xB1\xEF\xBF\xBD"},
        {"a lone continuation byte", "a\x9C", "a\xEF\xBF\xBD"},
        {"a lead byte without its continuation", "\xD0z", "\xEF\xBF\xBDz"},
        {"a cut CJK character, each byte", "\xE6\x9D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"an overlong C1 control", "\xE0\x82\x9B", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(terminalSafe(row.bytes), row.shown);
        std::u16string text;
        if (decodeUtf8(row.bytes, text)) {
            std::string fromText;
            appendTerminalSafe(fromText, text);
            EXPECT_EQ(fromText, row.shown);
        }
    }
}

// The narrowing eight units at a time stops at the first unit that is not printable ASCII:
// such a unit (or a surrogate pair) at every position of a text, read with and without room
// for whole blocks, gives what the general rule gives.
TEST(PutTerminalSafe, AgreesWithTheGeneralRuleAtEveryPosition)
{
    const std::u16string_view specials[] = {u"\x1f",   u"\x7f",       u"\x80", u"\u00e9", u"\ufffd",
                                            u"\xd83d", u"\U0001F600", u" ",    u"~"};
    for (std::u16string_view special : specials) {
        for (std::size_t at = 0; at <= 20; ++at) {
            std::u16string text = u"abcdefghijklmnopqrst";
            text.insert(at, special);
            std::string expected;
            appendTerminalSafe(expected, text);
            std::u16string padded = text + std::u16string(32, u'x');  // whole blocks may be read
            for (const std::size_t readable : {std::size_t{0}, padded.size()}) {
                SCOPED_TRACE(testing::Message() << "unit " << static_cast<int>(special[0]) << " at " << at
                                                << ", readable " << readable);
                std::string out(3 * text.size() + 8, '\0');
                const char* end =
                    putTerminalSafe(out.data(), std::u16string_view(padded).substr(0, text.size()), readable);
                EXPECT_EQ(std::string(out.data(), static_cast<std::size_t>(end - out.data())), expected);
            }
        }
    }
}

}  // namespace
}  // namespace orvella::text
