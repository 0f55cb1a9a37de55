#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "serve/http_server.h"
#include "serve/request_target.h"

// Who may ask the console what: the token, the origin of a request and the methods that change
// state. Decided for every request before it is routed.
namespace orvella::serve {

struct AccessPolicy {
    // With --token-file: every request carries it, as "Authorization: Bearer TOKEN" (scripts)
    // or the cookie that a page's "?token=TOKEN" sets once (browsers). Without one the console
    // answers only requests made to a loopback name, so that a page elsewhere cannot reach it
    // through a name of its own that resolves to this machine.
    std::optional<std::string> token;
    // A random text made at start that a request which changes state carries in
    // X-Orvella-Form-Token, besides coming from the console's own origin.
    std::string formToken;
};

inline constexpr std::string_view kTokenCookie = "orvella_token";
inline constexpr std::string_view kFormTokenHeader = "X-Orvella-Form-Token";

// A refusal (401, 403, 421, 303 to set the cookie), or nullopt where the request may go on.
[[nodiscard]] std::optional<Response> checkAccess(const Request& request, const Target& target,
                                                  const AccessPolicy& policy);

// Equal texts, compared in a time that does not depend on where they differ.
[[nodiscard]] bool sameSecret(std::string_view a, std::string_view b);

// The token of a token file: its first line without the line end. Empty with the reason where
// it cannot be read, or is shorter than 16 characters, or holds a blank or a control character.
[[nodiscard]] std::string readToken(const std::string& file, std::string& why);

// 32 random bytes as 64 hexadecimal digits (the kernel's random source).
[[nodiscard]] std::string randomToken();

}  // namespace orvella::serve
