#include "terminal_text.h"

#include "utf8.h"

namespace orvella::cli {
namespace {

constexpr bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

void appendTerminalSafe(std::string& out, std::string_view bytes)
{
    const std::string valid = sanitizeUtf8(bytes);
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const auto b = static_cast<unsigned char>(valid[i]);
        // C1 controls are U+0080 to U+009F: the two bytes C2 80 to C2 9F.
        const bool c1 = b == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) <= 0x9F;
        if (isControl(b) || c1) {
            appendCodePoint(out, 0xFFFD);
            i += c1 ? 1 : 0;
        } else {
            out += valid[i];
        }
    }
}

void appendTerminalSafe(std::string& out, std::u16string_view text)
{
    std::u16string clean(text);
    for (char16_t& c : clean)
        if (isControl(c))
            c = 0xFFFD;
    appendUtf8(out, clean);  // a lone surrogate becomes U+FFFD there
}

std::string terminalSafe(std::string_view bytes)
{
    std::string out;
    appendTerminalSafe(out, bytes);
    return out;
}

}  // namespace orvella::cli
