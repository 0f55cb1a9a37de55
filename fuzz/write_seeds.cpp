// Writes a few real-looking beacon lines, UTF-16LE, as the fuzzer's seed corpus.
#include <cstdio>
#include <fstream>
#include <string>

#include "sample_frames.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_seeds DIR\n");
        return 2;
    }
    using namespace orvella::samples;
    // The fuzzer puts "F" in front for its framed run, so the seeds also come without it.
    const std::u16string seeds[] = {
        fullFrame(),
        fullFrame().substr(1),
        placeholderFrame(),
        placeholderFrame().substr(1),
        makeFrame({.crosslink = u"x"}).substr(1),
        makeFrame({.week = u"3550", .seconds = u"443647.49999"}).substr(1),
        makeFrame({.battery = u"BBB", .vregTemp = u"+1 2"}).substr(1),
        fullFrame() + u"\r\n",
    };
    int index = 0;
    for (const std::u16string& seed : seeds) {
        std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(index++), std::ios::binary);
        for (char16_t c : seed) {
            out.put(static_cast<char>(c & 0xff));
            out.put(static_cast<char>(c >> 8));
        }
        if (!out)
            return 1;
    }
    return 0;
}
