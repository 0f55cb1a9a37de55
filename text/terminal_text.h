#pragma once

#include <string>
#include <string_view>

namespace orvella::text {

// Text that comes from outside (file names, line contents), made safe for a terminal: malformed
// UTF-8, lone surrogates and the control characters (C0, DEL and C1, which some terminals read
// as the escape CSI) each become U+FFFD, so that nothing written can send an escape sequence,
// ring the bell or split a line. Used by the text report and by every message.
void appendTerminalSafe(std::string& out, std::string_view bytes);
void appendTerminalSafe(std::string& out, std::u16string_view text);
[[nodiscard]] std::string terminalSafe(std::string_view bytes);
// The same into room the caller reserved, returning the end: at most 3 bytes per UTF-16 unit,
// and up to 8 bytes more may be written behind the end. `readable`: how many units from
// text.data() may be read, which lets a short text be narrowed in blocks of eight.
char* putTerminalSafe(char* p, std::u16string_view text, std::size_t readable = 0);

}  // namespace orvella::text
