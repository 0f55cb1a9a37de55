#pragma once

#include <array>
#include <string_view>

#include <QColor>

#include "beacon_frame.h"
#include "twips.h"

// Every control of the main window, in twips, as one table.
namespace orvella::ui {

inline constexpr std::u16string_view kCaption = u"Tamrik - Orvella Beacon Message Converter  V. 1.1";
inline constexpr int kClientWidth = 9330;
inline constexpr int kClientHeight = 4155;
inline constexpr QColor kBackground{224, 224, 224};
inline constexpr QColor kSatelliteTextColor{0, 0, 192};

// The bold font of the input, time and satellite boxes and of the two headings.
inline constexpr char kBoldFace[] = "MS Sans Serif";
inline constexpr double kBoldPointSize = 8.25;
// Stands in for the bold face where it is missing, and is the face of all other controls.
inline constexpr char kRegularFace[] = "Liberation Sans";
inline constexpr double kRegularPointSize = 8.25;

inline constexpr int kNameWidth = 1455;
inline constexpr int kUnitWidth = 495;
inline constexpr int kLabelHeight = 255;
inline constexpr int kBoxHeight = 285;

// Row i: the name label Label1(i), the field box Text1(i), the unit label Label2(i); their
// captions are the field's label and unit.
struct FieldRow {
    int nameLeft;
    int boxLeft;
    int boxWidth;
    int top;  // of the name label and the box
    int unitLeft;
    int unitTop;
    int nameTab;
    int boxTab;
    int unitTab;
};

// clang-format off
inline constexpr std::array<FieldRow, 20> kFieldRows{{
    // name  box    box    top    unit   unit   tab index
    // left  left   width         left   top    name box unit
    {  120,  1680,   735,   840,  12600,  3360,   2,   0,  41},
    {  120,  1680,   735,  1080,  12600,  3600,   4,   3,  42},
    {  120,  1680,   735,  1320,  12600,  3960,   6,   5,  43},
    {  120,  1680,   735,  1560,  12600,  4320,   8,   7,  44},
    {  120,  1680,  1215,  2160,   3000,  2160,  10,   9,  45},
    {  120,  1680,  1215,  2400,   3000,  2400,  12,  11,  46},
    {  120,  1680,  1215,  3240,   3000,  3240,  14,  13,  47},
    {  120,  1680,  1215,  3480,   3000,  3480,  16,  15,  48},
    {  120,  1680,  1215,  3720,   3000,  3720,  18,  17,  49},
    { 3600,  5160,  1215,  3240,   6480,  3240,  20,  19,  50},
    { 3600,  5160,  1215,  3480,   6480,  3480,  22,  21,  51},
    { 3600,  5160,  1215,  3720,   6480,  3720,  24,  23,  52},
    { 3600,  5160,   615,   840,   5880,   840,  26,  25,  53},
    { 3600,  5160,   615,  1080,   5880,  1080,  28,  27,  54},
    { 3600,  5160,   615,  1320,   5880,  1320,  30,  29,  55},
    { 6840,  8400,   495,   840,   9000,   840,  32,  31,  56},
    { 6840,  8400,   495,  1080,   9000,  1080,  34,  33,  57},
    { 6840,  8400,   495,  1320,   9000,  1320,  36,  35,  58},
    { 6840,  8400,   495,  1560,   9000,  1560,  38,  37,  59},
    { 6840,  8400,   495,  1800,   9000,  1800,  40,  39,  60},
}};
// clang-format on

struct SingleControl {
    TwipsRect rect;
    std::u16string_view caption;  // labels only
    int tab;
};

inline constexpr SingleControl kText2{{120, 120, 9015, 525}, u"", 1};
inline constexpr SingleControl kText3{{3600, 2400, 2775, 285}, u"", 63};
inline constexpr SingleControl kLabel3{{120, 2880, 2895, 255}, u"World Geodetic System", 61};
inline constexpr SingleControl kLabel4{{3600, 2880, 2895, 255}, u"Cartesian coordinate (ECEF)", 62};

struct LineSpec {
    TwipsPoint from;
    TwipsPoint to;
};

// The arrow from the GPS rows to the time box: shaft, upper stroke, lower stroke.
inline constexpr std::array<LineSpec, 3> kLines{{
    {{3240, 2520}, {3480, 2520}},
    {{3480, 2520}, {3360, 2400}},
    {{3480, 2520}, {3360, 2640}},
}};

constexpr TwipsRect nameRect(const FieldRow& row)
{
    return {row.nameLeft, row.top, kNameWidth, kLabelHeight};
}
constexpr TwipsRect boxRect(const FieldRow& row)
{
    return {row.boxLeft, row.top, row.boxWidth, kBoxHeight};
}
constexpr TwipsRect unitRect(const FieldRow& row)
{
    return {row.unitLeft, row.unitTop, kUnitWidth, kLabelHeight};
}

}  // namespace orvella::ui
