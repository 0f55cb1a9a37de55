// Any bytes as a limits file: a limit set or an error, never both, never a crash or a hang;
// a limit set is in order, and an error names a place inside the text. The file is read on a
// thread with a small stack, so that whatever is read by recursion as deep as a file nests
// overflows it at a size the fuzzer reaches; and what toml++ itself makes of the bytes nests no
// deeper than the limits library lets through.
#include <pthread.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "limits/limits.h"

// As the limits library reads it.
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void checkTable(const orvella::limits::Table& table)
{
    for (const orvella::limits::Limit& limit : table) {
        const double sides[] = {limit.redLow, limit.yellowLow, limit.yellowHigh, limit.redHigh};
        double last = -INFINITY;
        for (const double side : sides) {
            if (std::isnan(side))
                continue;
            check(std::isfinite(side) && side >= last);
            last = side;
        }
    }
}

// A Windows program's main thread has as much. With the sanitizers, kMaxNesting levels of arrays
// and inline tables take some 450 KiB of it; a recursion over the parts of a dotted name, some
// 400 bytes a level, overflows it past 2,500 levels.
constexpr std::size_t kStack = 1024 * 1024;

struct Run {
    std::string_view text;
    orvella::limits::Loaded loaded;
};

void* parseOnThread(void* run)
{
    auto* r = static_cast<Run*>(run);
    r->loaded = orvella::limits::parse(r->text, "fuzz.toml");
    return nullptr;
}

// The deepest node of what toml++ read, the root at 0; counted without recursion.
std::size_t depthOf(const toml::table& root)
{
    std::size_t deepest = 0;
    std::vector<std::pair<const toml::node*, std::size_t>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        if (const toml::table* table = node->as_table())
            for (const auto& [key, child] : *table)
                pending.emplace_back(&child, depth + 1);
        else if (const toml::array* array = node->as_array())
            for (const toml::node& child : *array)
                pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Run run{std::string_view(reinterpret_cast<const char*>(data), size), {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kStack);
    pthread_t thread;
    check(pthread_create(&thread, &attributes, parseOnThread, &run) == 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);

    const orvella::limits::Loaded& loaded = run.loaded;
    check(loaded.limits.has_value() != loaded.error.has_value());
    if (loaded.error) {
        check(!loaded.error->reason.empty());
        check(loaded.error->message().starts_with("fuzz.toml:"));
    } else {
        checkTable(loaded.limits->common());
        for (const auto& satellite : loaded.limits->satellites())
            checkTable(satellite.table);
    }

    // A file that toml++ reads as nesting deeper than kMaxNesting was refused for that.
    const toml::parse_result toml = toml::parse(run.text);
    if (toml && depthOf(toml.table()) > orvella::limits::kMaxNesting)
        check(loaded.error && loaded.error->reason.find("levels of nested") != std::string::npos);
    return 0;
}
