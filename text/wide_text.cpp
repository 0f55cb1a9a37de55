/*
 * Carries text across the Windows API boundary, using the system's converter towards UTF-16 and
 * appendUtf8 on the way back.
 */
#include "text/wide_text.h"

#include <windows.h>

#include "text/utf8.h"

namespace orvella::text {

std::wstring wideFromUtf8(std::string_view text)
{
    // MultiByteToWideChar fails on a length of 0.
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // Without a buffer the call only returns the units needed.
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), units);
    return wide;
}

std::string utf8FromWide(std::wstring_view text)
{
    // wchar_t is 16 bits on Windows: the units are UTF-16 as they stand.
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    // Copied because appendUtf8 takes char16_t, a type distinct from wchar_t.
    std::u16string units(text.begin(), text.end());
    std::string utf8;
    appendUtf8(utf8, units);
    return utf8;
}

}  // namespace orvella::text
