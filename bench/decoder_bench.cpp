// One decoder run into an in-memory slot set, for the texts a user produces.
#include <benchmark/benchmark.h>

#include "decoder/beacon_decoder.h"
#include "decoder/memory_display.h"
#include "tests/support/sample_frames.h"

namespace {

// The display, text and decoder are set up once, before the loop, so the timed part is
// decoder.run() on an unchanged input, repeated over the same slots.
void runDecoder(benchmark::State& state, std::u16string text)
{
    orvella::MemoryDisplay display;
    const orvella::IsoFormat format;
    display.input = std::move(text);
    orvella::BeaconDecoder decoder{display, format};
    for (auto _ : state) {
        decoder.run();
        // The slots' address is handed out and memory is declared clobbered, so the compiler must
        // assume the slots are read and cannot drop a run's stores.
        benchmark::DoNotOptimize(display.fields.data());
        benchmark::ClobberMemory();
    }
}

void FullFrame(benchmark::State& state)
{
    runDecoder(state, orvella::samples::fullFrame());
}
void PlaceholderFrame(benchmark::State& state)
{
    runDecoder(state, orvella::samples::placeholderFrame());
}
void NotAFrameWhileTyping(benchmark::State& state)
{
    // The first 60 characters of the full frame, a line about half typed.
    runDecoder(state, orvella::samples::fullFrame().substr(0, 60));
}
void NotAFrameOneShort(benchmark::State& state)
{
    runDecoder(state, orvella::samples::fullFrame().substr(0, 121));
}

BENCHMARK(FullFrame);
BENCHMARK(PlaceholderFrame);
BENCHMARK(NotAFrameWhileTyping);
BENCHMARK(NotAFrameOneShort);

}  // namespace

BENCHMARK_MAIN();
