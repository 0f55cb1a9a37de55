// Runs the decoder N times on one text into in-memory slots, for counting its instructions
// with callgrind: the difference of two values of N is the runs' own, start-up dropped out.
//   decoder_calls full|placeholder|not-a-frame N
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "decoder/beacon_decoder.h"
#include "decoder/memory_display.h"
#include "tests/support/sample_frames.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: decoder_calls full|placeholder|not-a-frame N\n");
        return 2;
    }
    const std::string_view kind = argv[1];
    const long runs = std::atol(argv[2]);
    orvella::MemoryDisplay display;
    if (kind == "full")
        display.input = orvella::samples::fullFrame();
    else if (kind == "placeholder")
        display.input = orvella::samples::placeholderFrame();
    else if (kind == "not-a-frame")
        display.input = orvella::samples::fullFrame().substr(0, 121);  // one short, as while typing
    else
        return 2;
    const orvella::IsoFormat format;
    orvella::BeaconDecoder decoder{display, format};
    for (long i = 0; i < runs; ++i) {
        decoder.run();
        asm volatile("" : : "r"(display.fields.data()) : "memory");  // the slots are read
    }
    return display.fields[0].text().empty() && kind != "not-a-frame" ? 1 : 0;
}
