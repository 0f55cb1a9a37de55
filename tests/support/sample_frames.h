#pragma once

#include <string>
#include <string_view>

// Beacon lines for tests, benchmarks and fuzz seeds, built from their fields.
namespace orvella::samples {

struct FrameParts {
    std::u16string_view satellite = u"1";
    std::u16string_view mode = u"A";
    std::u16string_view crosslink = u"1";
    std::u16string_view thruster = u"0";
    std::u16string_view week = u"1620";
    std::u16string_view seconds = u"345678.50000";
    std::u16string_view x = u"-2345678.901";
    std::u16string_view y = u"+4567890.123";
    std::u16string_view z = u"-3456789.012";
    std::u16string_view drX = u"00000012.345";
    std::u16string_view drY = u"-0000001.250";
    std::u16string_view drZ = u"00000000.000";
    std::u16string_view battery = u"255";
    std::u16string_view bus5v = u"255";
    std::u16string_view bus12v = u"100";
    std::u16string_view batteryTemp = u"0025";
    std::u16string_view avr1Temp = u"-012";
    std::u16string_view avr2Temp = u"0000";
    std::u16string_view commTemp = u"0100";
    std::u16string_view vregTemp = u"-999";
};

// "F" and the parts in frame order; 122 characters when every part has its field's width.
inline std::u16string makeFrame(const FrameParts& p)
{
    std::u16string line = u"F";
    for (std::u16string_view part :
         {p.satellite, p.mode,        p.crosslink, p.thruster, p.week,     p.seconds, p.x,
          p.y,         p.z,           p.drX,       p.drY,      p.drZ,      p.battery, p.bus5v,
          p.bus12v,    p.batteryTemp, p.avr1Temp,  p.avr2Temp, p.commTemp, p.vregTemp})
        line += part;
    return line;
}

inline std::u16string fullFrame()
{
    return makeFrame({});
}

// The housekeeping block as the placeholder: 28 "B" and one more character.
inline std::u16string placeholderFrame(char16_t last = u'B')
{
    std::u16string line = makeFrame({.week = u"1621", .seconds = u"000000000000", .x = u"+0000001.000"});
    line.replace(93, 29, std::u16string(28, u'B') + last);
    return line;
}

// For readable test messages; characters outside ASCII become "?".
inline std::string ascii(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

}  // namespace orvella::samples
