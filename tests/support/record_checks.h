#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// Small strict readers of orvella-decode's records, written apart from the writers, for the
// tests and the fuzz target: whether a record parses as its format says.
namespace orvella::checks {

// The length of the UTF-8 sequence of two to four bytes at `at` (shortest form, no surrogates,
// at most U+10FFFF), its code point in `c`; 0 where the bytes there are no such sequence.
inline std::size_t utf8SequenceAt(std::string_view text, std::size_t at, char32_t& c)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t size = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
    if (size == 0 || at + size > text.size())
        return 0;
    c = lead & (0x7F >> size);
    for (std::size_t i = 1; i < size; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (next & 0x3F);
    }
    const char32_t lowest = size == 2 ? 0x80 : size == 3 ? 0x800 : 0x10000;
    if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return size;
}

// Text a terminal shows as it stands: valid UTF-8 without control characters (C0, DEL, C1)
// but the line feed.
inline bool isTerminalText(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = static_cast<unsigned char>(text[at]);
        const std::size_t size = c < 0x80 ? 1 : utf8SequenceAt(text, at, c);
        if (size == 0 || (c < 0x20 && c != '\n') || (c >= 0x7F && c <= 0x9F))
            return false;
        at += size;
    }
    return true;
}

// One JSON value (RFC 8259), strictly: valid UTF-8, no control characters in strings, no
// leading zeros, nothing but blanks around it.
class JsonReader {
public:
    static bool isValue(std::string_view text)
    {
        JsonReader reader{text};
        reader.blanks();
        if (!reader.value(0))
            return false;
        reader.blanks();
        return reader.m_at == text.size();
    }

private:
    explicit JsonReader(std::string_view text) : m_text(text) {}
    [[nodiscard]] bool more() const { return m_at < m_text.size(); }
    [[nodiscard]] char peek() const { return more() ? m_text[m_at] : '\0'; }
    bool eat(char c) { return peek() == c && more() ? (++m_at, true) : false; }
    void blanks()
    {
        while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_at;
    }
    bool word(std::string_view w)
    {
        if (m_text.substr(m_at, w.size()) != w)
            return false;
        m_at += w.size();
        return true;
    }
    bool digits()
    {
        const std::size_t from = m_at;
        while (more() && peek() >= '0' && peek() <= '9')
            ++m_at;
        return m_at > from;
    }
    bool number()
    {
        eat('-');
        if (!eat('0') && !(peek() >= '1' && peek() <= '9' && digits()))
            return false;
        if (eat('.') && !digits())
            return false;
        if (eat('e') || eat('E')) {
            if (!eat('+'))
                eat('-');
            if (!digits())
                return false;
        }
        return true;
    }
    static bool isHex(char c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    // One UTF-8 sequence of two to four bytes, shortest form, no surrogates.
    bool utf8()
    {
        char32_t c = 0;
        const std::size_t size = utf8SequenceAt(m_text, m_at, c);
        m_at += size;
        return size > 0;
    }
    bool string()
    {
        if (!eat('"'))
            return false;
        while (more()) {
            const auto c = static_cast<unsigned char>(peek());
            if (c == '"')
                return ++m_at, true;
            if (c < 0x20)
                return false;
            if (c == '\\') {
                ++m_at;
                const char e = peek();
                ++m_at;
                if (e == 'u') {
                    for (int i = 0; i < 4; ++i, ++m_at)
                        if (!more() || !isHex(peek()))
                            return false;
                } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos || e == '\0') {
                    return false;
                }
            } else if (c >= 0x80) {
                if (!utf8())
                    return false;
            } else {
                ++m_at;
            }
        }
        return false;
    }
    bool value(int depth)
    {
        if (depth > 64)
            return false;
        switch (peek()) {
        case '{':
            ++m_at;
            blanks();
            if (eat('}'))
                return true;
            do {
                blanks();
                if (!string())
                    return false;
                blanks();
                if (!eat(':'))
                    return false;
                blanks();
                if (!value(depth + 1))
                    return false;
                blanks();
            } while (eat(','));
            return eat('}');
        case '[':
            ++m_at;
            blanks();
            if (eat(']'))
                return true;
            do {
                blanks();
                if (!value(depth + 1))
                    return false;
                blanks();
            } while (eat(','));
            return eat(']');
        case '"':
            return string();
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return number();
        }
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

// The cells of the first CSV record (RFC 4180) in `text`, which must end in CR LF; sets
// `size` to the record's bytes. nullopt: not a record.
inline std::optional<std::size_t> csvRecordCells(std::string_view text, std::size_t& size)
{
    std::size_t cells = 1;
    std::size_t i = 0;
    for (;;) {
        if (i < text.size() && text[i] == '"') {
            ++i;
            for (;;) {
                if (i >= text.size())
                    return std::nullopt;
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '\r') {
                if (text[i] == '"' || text[i] == '\n')
                    return std::nullopt;
                ++i;
            }
        }
        if (i < text.size() && text[i] == ',') {
            ++cells;
            ++i;
            continue;
        }
        if (text.substr(i, 2) != "\r\n")
            return std::nullopt;
        size = i + 2;
        return cells;
    }
}

// One point of InfluxDB line protocol, without its line feed, as orvella-decode writes it:
// the measurement `measurement`, the one tag `tag`, at least one field, a timestamp.
inline bool isLinePoint(std::string_view line, std::string_view measurement, std::string_view tag)
{
    std::size_t i = 0;
    // An unquoted key or tag value: escaped commas, equal signs and blanks; not empty.
    const auto name = [&] {
        const std::size_t from = i;
        while (i < line.size() && line[i] != ',' && line[i] != '=' && line[i] != ' ') {
            if (line[i] == '\n' || line[i] == '\r')
                return false;
            if (line[i] == '\\') {
                if (i + 1 >= line.size())
                    return false;
                const char next = line[i + 1];
                if (next == ',' || next == '=' || next == ' ')
                    ++i;
            }
            ++i;
        }
        return i > from;
    };
    if (!line.starts_with(measurement) || line.substr(measurement.size(), 1) != ",")
        return false;
    i = measurement.size() + 1;
    if (line.substr(i, tag.size() + 1) != std::string(tag) + "=")
        return false;
    i += tag.size() + 1;
    if (!name())
        return false;
    // Further tags, each "key=value".
    while (i < line.size() && line[i] == ',') {
        ++i;
        if (!name() || i >= line.size() || line[i] != '=')
            return false;
        ++i;
        if (!name())
            return false;
    }
    if (i >= line.size() || line[i] != ' ')
        return false;
    ++i;
    for (bool first = true; first || (i < line.size() && line[i] == ','); first = false) {
        if (!first)
            ++i;
        if (!name() || i >= line.size() || line[i] != '=')
            return false;
        ++i;
        if (i < line.size() && line[i] == '"') {
            for (++i;; ++i) {
                if (i >= line.size())
                    return false;
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\'))
                    ++i;
                else if (line[i] == '"')
                    break;
            }
            ++i;
        } else if (line.substr(i, 4) == "true") {
            i += 4;
        } else if (line.substr(i, 5) == "false") {
            i += 5;
        } else {
            // An integer with "i", or a float.
            std::size_t j = i;
            if (j < line.size() && line[j] == '-')
                ++j;
            const std::size_t digitsFrom = j;
            while (j < line.size() && ((line[j] >= '0' && line[j] <= '9') || line[j] == '.' ||
                                       line[j] == 'e' || line[j] == 'E' || line[j] == '+' || line[j] == '-'))
                ++j;
            if (j == digitsFrom)
                return false;
            if (j < line.size() && line[j] == 'i')
                ++j;
            i = j;
        }
    }
    if (i >= line.size() || line[i] != ' ')
        return false;
    ++i;
    if (i < line.size() && line[i] == '-')
        ++i;
    const std::size_t digitsFrom = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9')
        ++i;
    return i > digitsFrom && i == line.size();
}

}  // namespace orvella::checks
