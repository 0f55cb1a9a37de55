/*
 * Decides from a request's headers, method and target whether it may go on, and makes and compares
 * the secrets which that decision rests on. checkAccess runs its tests in a fixed order: the Host,
 * the browser's site and origin headers, the access token, and for methods other than GET and HEAD
 * the form token. The first test that fails gives the response. Both secrets are compared through
 * sameSecret, and readToken and randomToken each produce a text that can serve as one. Nothing
 * here keeps state between calls.
 */
#include "serve/access.h"

#include <fstream>
#include <random>

#include <boost/beast/http/field.hpp>

namespace orvella::serve {

namespace http = boost::beast::http;

namespace {

bool isLoopbackHost(std::string_view host)
{
    // The name up to its port; an IPv6 literal in brackets.
    std::string_view name = host;
    if (name.starts_with('[')) {
        // Without a ']' find gives npos, and npos + 1 wraps to 0, so the name becomes empty and is
        // refused. "[::1]:8080" becomes "[::1]".
        name = name.substr(0, name.find(']') + 1);
        return name == "[::1]";
    }
    name = name.substr(0, name.find(':'));
    if (name == "localhost")
        return true;
    // 127.0.0.0/8, written as four decimal numbers.
    if (!name.starts_with("127."))
        return false;
    int dots = 0;
    // Letters are refused so that a DNS name such as "127.0.0.1.example.org", which may resolve to
    // another machine, does not pass for an address.
    for (const char c : name)
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    return dots == 3;
}

// Cuts `cookies` down pair by pair. The result is a view into that text and lives no longer than
// it; it is empty both for a missing cookie and for one without a value.
std::string_view cookieValue(std::string_view cookies, std::string_view name)
{
    while (!cookies.empty()) {
        const std::size_t semicolon = cookies.find(';');
        std::string_view pair = cookies.substr(0, semicolon);
        cookies = semicolon == std::string_view::npos ? std::string_view() : cookies.substr(semicolon + 1);
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        // The '=' must follow at once, or a longer cookie name that begins with `name` would
        // match. The size test comes first because it makes that index valid.
        if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=')
            return pair.substr(name.size() + 1);
    }
    return {};
}

bool hasToken(const Request& request, const std::string& token)
{
    const std::string_view authorization = request[http::field::authorization];
    // A wrong bearer text is not final: the cookie is still tried.
    if (authorization.starts_with("Bearer ") && sameSecret(authorization.substr(7), token))
        return true;
    const std::string_view cookie = cookieValue(request[http::field::cookie], kTokenCookie);
    return !cookie.empty() && sameSecret(cookie, token);
}

// The target without its token parameter, for the address bar after the cookie is set.
std::string withoutToken(const Target& target)
{
    std::string location = target.path;
    // The first kept parameter takes '?', the later ones '&': the parameters token=T and
    // satellite=A leave "?satellite=A".
    char separator = '?';
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto encode = [&](std::string_view text) {
        for (const char c : text) {
            // Unsigned, since a signed char of 0x80 or more would give a negative index into kHex.
            // A blank (0x20) becomes "%20".
            const auto u = static_cast<unsigned char>(c);
            if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '-' ||
                c == '.' || c == '_' || c == '~' || c == ',' || c == ':')
                location += c;
            else {
                location += '%';
                location += kHex[u >> 4];
                location += kHex[u & 15];
            }
        }
    };
    for (const auto& [name, value] : target.query) {
        if (name == "token")
            continue;
        location += separator;
        separator = '&';
        encode(name);
        location += '=';
        encode(value);
    }
    return location;
}

bool safeMethod(const Request& request)
{
    return request.method() == http::verb::get || request.method() == http::verb::head;
}

}  // namespace

// Differing bits gather in `difference` and the loop has no early way out. Its length follows `a`,
// which the callers here fill with the request's text, so the time does not tell the secret's
// length.
bool sameSecret(std::string_view a, std::string_view b)
{
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const unsigned x = static_cast<unsigned char>(a[i]);
        // Past the end of `b` a zero stands in to keep the read in bounds; the lengths have
        // already decided the result.
        const unsigned y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
        difference |= x ^ y;
    }
    return difference == 0;
}

std::optional<Response> checkAccess(const Request& request, const Target& target, const AccessPolicy& policy)
{
    const std::string_view host = request[http::field::host];
    if (host.empty())
        return errorResponse(400, "the request has no Host header");
    if (!policy.token && !isLoopbackHost(host))
        return errorResponse(421, "this console answers only to a loopback name without a token");

    // A page of another site may link to the console (a navigation), never read or change it.
    const std::string_view site = request["Sec-Fetch-Site"];
    const bool navigation =
        request["Sec-Fetch-Mode"] == "navigate" && safeMethod(request) && !target.path.starts_with("/api/");
    // A missing Sec-Fetch-Site passes, since scripts do not send it. "none" is what a browser
    // sends for an address the user typed.
    if (!site.empty() && site != "same-origin" && site != "none" && !navigation)
        return errorResponse(403, "a cross-site request");
    const std::string_view origin = request[http::field::origin];
    const bool sameOrigin = !origin.empty() && origin == "http://" + std::string(host);
    if (!origin.empty() && !sameOrigin)
        return errorResponse(403, "a request from another origin");

    if (policy.token && !hasToken(request, *policy.token)) {
        // The query's token is looked at after header and cookie have failed, and for pages alone:
        // an /api/ path with it still gets 401.
        for (const auto& [name, value] : target.query)
            if (name == "token" && safeMethod(request) && !target.path.starts_with("/api/") &&
                sameSecret(value, *policy.token)) {
                Response redirect;
                redirect.status = 303;
                redirect.contentType.clear();
                redirect.headers = {{"Location", withoutToken(target)},
                                    {"Set-Cookie", std::string(kTokenCookie) + "=" + *policy.token +
                                                       "; Path=/; HttpOnly; SameSite=Strict"}};
                return redirect;
            }
        Response refused = errorResponse(401, "this console needs its token");
        refused.headers = {{"WWW-Authenticate", "Bearer realm=\"orvella-serve\""}};
        return refused;
    }

    if (!safeMethod(request)) {
        if (!sameOrigin && site != "same-origin")
            return errorResponse(403, "a request that changes state must come from the console's own pages");
        if (!sameSecret(request[kFormTokenHeader], policy.formToken))
            return errorResponse(403, "a request that changes state needs the console's form token");
    }
    return std::nullopt;
}

std::string readToken(const std::string& file, std::string& why)
{
    std::ifstream in(file, std::ios::binary);
    std::string token;
    if (!in || !std::getline(in, token)) {
        why = file + ": the token file cannot be read";
        return {};
    }
    // getline takes off the '\n' alone, so a file with CRLF line ends leaves a '\r' that the loop
    // below would refuse.
    if (!token.empty() && token.back() == '\r')
        token.pop_back();
    // checkAccess writes the token into Set-Cookie as it stands, where a ';' would end the value.
    for (const char c : token)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f || c == ';' || c == ',') {
            why = file + ": the token holds a blank, a control character, ';' or ','";
            return {};
        }
    if (token.size() < 16) {
        why = file + ": the token is shorter than 16 characters";
        return {};
    }
    return token;
}

std::string randomToken()
{
    std::random_device device;  // /dev/urandom on Linux
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 32; ++i) {
        // One draw gives one byte, its low 8 bits; 0xa7 is written as "a7".
        const unsigned byte = device() & 0xffu;
        token += kHex[byte >> 4];
        token += kHex[byte & 15];
    }
    return token;
}

}  // namespace orvella::serve
