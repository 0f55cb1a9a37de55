#pragma once

#include <string>
#include <string_view>

namespace orvella::text {

// Between the UTF-8 used inside every program and the UTF-16 of the Windows API. Malformed
// input becomes U+FFFD, a lone surrogate too.
[[nodiscard]] std::wstring wideFromUtf8(std::string_view text);
[[nodiscard]] std::string utf8FromWide(std::wstring_view text);

}  // namespace orvella::text
