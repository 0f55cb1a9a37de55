#pragma once

#include <string>
#include <string_view>

namespace orvella::cli {

// Text that comes from outside (file names, line contents), made safe for a terminal: malformed
// UTF-8, lone surrogates and the control characters (C0, DEL and C1, which some terminals read
// as the escape CSI) each become U+FFFD, so that nothing written can send an escape sequence,
// ring the bell or split a line. Used by the text report and by every message.
void appendTerminalSafe(std::string& out, std::string_view bytes);
void appendTerminalSafe(std::string& out, std::u16string_view text);
[[nodiscard]] std::string terminalSafe(std::string_view bytes);

}  // namespace orvella::cli
