// Writes a few real-looking beacon lines, UTF-16LE, as the fuzzer's seed corpus.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/sample_frames.h"

int main(int argc, char** argv)
{
    int index = 0;
    const bool utf8 = argc == 3 && std::string(argv[2]) == "--utf8";
    if (argc != 2 && !utf8) {
        std::fprintf(stderr, "usage: write_seeds DIR [--utf8]\n");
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
    if (utf8) {
        // For the writers' target: a byte that chooses the file's name, then one log line, with
        // and without a reception time in front.
        const std::u16string lines[] = {
            fullFrame(),
            placeholderFrame(),
            makeFrame({.battery = u"BBB", .vregTemp = u"+1 2"}),
            makeFrame({.satellite = u"\u00e9", .mode = u"\""}),
            makeFrame({.x = u"1e5,\"\\ =x   "}),
            u"2011-01-27T00:01:18.250Z " + fullFrame(),
            u"1296086478 " + placeholderFrame(),
            u"not a frame, \"quoted\"",
        };
        for (const std::u16string& line : lines)
            for (const char first : {'\0', '\1'}) {
                std::ofstream out(std::string(argv[1]) + "/line" + std::to_string(index++), std::ios::binary);
                out.put(first);
                for (char16_t c : line) {
                    if (c < 0x80) {
                        out.put(static_cast<char>(c));
                    } else {  // two bytes of UTF-8 suffice for these
                        out.put(static_cast<char>(0xC0 | (c >> 6)));
                        out.put(static_cast<char>(0x80 | (c & 0x3F)));
                    }
                }
                if (!out)
                    return 1;
            }
        // The file's name and the station from the input (bit 4), each ended by a NUL byte:
        // names beyond ASCII whose UTF-8 holds bytes from 0x80 to 0x9F, then a frame.
        using namespace std::string_literals;  // "..."s keeps the NUL bytes
        const std::string names[] = {
            "\xC3\x85lesund-\xE6\x9D\xB1\xE4\xBA\xAC.log\0"s +
                "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\0"s,
            "\xC5\x81\xC3\xB3"
            "d\xC5\xBA\0"s +
                "\xF0\x9D\x84\x9E\0"s,
        };
        for (const std::string& name : names) {
            std::ofstream out(std::string(argv[1]) + "/line" + std::to_string(index++), std::ios::binary);
            out << '\4' << name << ascii(fullFrame());
            if (!out)
                return 1;
        }
        return 0;
    }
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
