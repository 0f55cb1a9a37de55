#pragma once

#include <array>

#include "form/form1_controls.h"

// Where every control of Form1 lies in pixels, at 96 and at 144 dpi, written out by hand from
// the window's tables in twips (15 twips to a pixel at 96 dpi, 10 at 144). The window's own
// table is not read here: a wrong entry there shows up as a difference from these figures.
// At 144 dpi an edge that falls on a half pixel is rounded up, each edge on its own, so that
// controls that meet in twips meet in pixels.
namespace orvella::expected {

using form::ControlId;
using form::Kind;

// A rectangle by its edges: right and bottom lie just outside it, as in a Windows RECT.
struct Edges {
    int left;
    int top;
    int right;
    int bottom;
};

struct ControlPixels {
    ControlId id;
    const char* name;
    Edges at96;
    Edges at144;
};

struct Point {
    int x;
    int y;
};

struct LinePixels {
    int number;  // Line1 to Line3
    Point from96;
    Point to96;
    Point from144;
    Point to144;
};

struct Size {
    int width;
    int height;
};

inline constexpr Size kClient96{622, 277};
inline constexpr Size kClient144{933, 416};  // 415.5 rounded up

// clang-format off
inline constexpr std::array<ControlPixels, 64> kControls{{
    //                                   at 96 dpi               at 144 dpi
    //                                   left top right bottom   left top right bottom
    {{Kind::Text2, 0},  "Text2",     {  8,   8, 609,  43}, {  12,  12,  914,  65}},
    {{Kind::Text3, 0},  "Text3",     {240, 160, 425, 179}, { 360, 240,  638, 269}},
    {{Kind::Label3, 0}, "Label3",    {  8, 192, 201, 209}, {  12, 288,  302, 314}},
    {{Kind::Label4, 0}, "Label4",    {240, 192, 433, 209}, { 360, 288,  650, 314}},

    {{Kind::Label1, 0},  "Label1(0)",  {  8,  56, 105,  73}, {  12,  84,  158, 110}},
    {{Kind::Label1, 1},  "Label1(1)",  {  8,  72, 105,  89}, {  12, 108,  158, 134}},
    {{Kind::Label1, 2},  "Label1(2)",  {  8,  88, 105, 105}, {  12, 132,  158, 158}},
    {{Kind::Label1, 3},  "Label1(3)",  {  8, 104, 105, 121}, {  12, 156,  158, 182}},
    {{Kind::Label1, 4},  "Label1(4)",  {  8, 144, 105, 161}, {  12, 216,  158, 242}},
    {{Kind::Label1, 5},  "Label1(5)",  {  8, 160, 105, 177}, {  12, 240,  158, 266}},
    {{Kind::Label1, 6},  "Label1(6)",  {  8, 216, 105, 233}, {  12, 324,  158, 350}},
    {{Kind::Label1, 7},  "Label1(7)",  {  8, 232, 105, 249}, {  12, 348,  158, 374}},
    {{Kind::Label1, 8},  "Label1(8)",  {  8, 248, 105, 265}, {  12, 372,  158, 398}},
    {{Kind::Label1, 9},  "Label1(9)",  {240, 216, 337, 233}, { 360, 324,  506, 350}},
    {{Kind::Label1, 10}, "Label1(10)", {240, 232, 337, 249}, { 360, 348,  506, 374}},
    {{Kind::Label1, 11}, "Label1(11)", {240, 248, 337, 265}, { 360, 372,  506, 398}},
    {{Kind::Label1, 12}, "Label1(12)", {240,  56, 337,  73}, { 360,  84,  506, 110}},
    {{Kind::Label1, 13}, "Label1(13)", {240,  72, 337,  89}, { 360, 108,  506, 134}},
    {{Kind::Label1, 14}, "Label1(14)", {240,  88, 337, 105}, { 360, 132,  506, 158}},
    {{Kind::Label1, 15}, "Label1(15)", {456,  56, 553,  73}, { 684,  84,  830, 110}},
    {{Kind::Label1, 16}, "Label1(16)", {456,  72, 553,  89}, { 684, 108,  830, 134}},
    {{Kind::Label1, 17}, "Label1(17)", {456,  88, 553, 105}, { 684, 132,  830, 158}},
    {{Kind::Label1, 18}, "Label1(18)", {456, 104, 553, 121}, { 684, 156,  830, 182}},
    {{Kind::Label1, 19}, "Label1(19)", {456, 120, 553, 137}, { 684, 180,  830, 206}},

    {{Kind::Text1, 0},  "Text1(0)",  {112,  56, 161,  75}, { 168,  84,  242, 113}},
    {{Kind::Text1, 1},  "Text1(1)",  {112,  72, 161,  91}, { 168, 108,  242, 137}},
    {{Kind::Text1, 2},  "Text1(2)",  {112,  88, 161, 107}, { 168, 132,  242, 161}},
    {{Kind::Text1, 3},  "Text1(3)",  {112, 104, 161, 123}, { 168, 156,  242, 185}},
    {{Kind::Text1, 4},  "Text1(4)",  {112, 144, 193, 163}, { 168, 216,  290, 245}},
    {{Kind::Text1, 5},  "Text1(5)",  {112, 160, 193, 179}, { 168, 240,  290, 269}},
    {{Kind::Text1, 6},  "Text1(6)",  {112, 216, 193, 235}, { 168, 324,  290, 353}},
    {{Kind::Text1, 7},  "Text1(7)",  {112, 232, 193, 251}, { 168, 348,  290, 377}},
    {{Kind::Text1, 8},  "Text1(8)",  {112, 248, 193, 267}, { 168, 372,  290, 401}},
    {{Kind::Text1, 9},  "Text1(9)",  {344, 216, 425, 235}, { 516, 324,  638, 353}},
    {{Kind::Text1, 10}, "Text1(10)", {344, 232, 425, 251}, { 516, 348,  638, 377}},
    {{Kind::Text1, 11}, "Text1(11)", {344, 248, 425, 267}, { 516, 372,  638, 401}},
    {{Kind::Text1, 12}, "Text1(12)", {344,  56, 385,  75}, { 516,  84,  578, 113}},
    {{Kind::Text1, 13}, "Text1(13)", {344,  72, 385,  91}, { 516, 108,  578, 137}},
    {{Kind::Text1, 14}, "Text1(14)", {344,  88, 385, 107}, { 516, 132,  578, 161}},
    {{Kind::Text1, 15}, "Text1(15)", {560,  56, 593,  75}, { 840,  84,  890, 113}},
    {{Kind::Text1, 16}, "Text1(16)", {560,  72, 593,  91}, { 840, 108,  890, 137}},
    {{Kind::Text1, 17}, "Text1(17)", {560,  88, 593, 107}, { 840, 132,  890, 161}},
    {{Kind::Text1, 18}, "Text1(18)", {560, 104, 593, 123}, { 840, 156,  890, 185}},
    {{Kind::Text1, 19}, "Text1(19)", {560, 120, 593, 139}, { 840, 180,  890, 209}},

    {{Kind::Label2, 0},  "Label2(0)",  {840, 224, 873, 241}, {1260, 336, 1310, 362}},
    {{Kind::Label2, 1},  "Label2(1)",  {840, 240, 873, 257}, {1260, 360, 1310, 386}},
    {{Kind::Label2, 2},  "Label2(2)",  {840, 264, 873, 281}, {1260, 396, 1310, 422}},
    {{Kind::Label2, 3},  "Label2(3)",  {840, 288, 873, 305}, {1260, 432, 1310, 458}},
    {{Kind::Label2, 4},  "Label2(4)",  {200, 144, 233, 161}, { 300, 216,  350, 242}},
    {{Kind::Label2, 5},  "Label2(5)",  {200, 160, 233, 177}, { 300, 240,  350, 266}},
    {{Kind::Label2, 6},  "Label2(6)",  {200, 216, 233, 233}, { 300, 324,  350, 350}},
    {{Kind::Label2, 7},  "Label2(7)",  {200, 232, 233, 249}, { 300, 348,  350, 374}},
    {{Kind::Label2, 8},  "Label2(8)",  {200, 248, 233, 265}, { 300, 372,  350, 398}},
    {{Kind::Label2, 9},  "Label2(9)",  {432, 216, 465, 233}, { 648, 324,  698, 350}},
    {{Kind::Label2, 10}, "Label2(10)", {432, 232, 465, 249}, { 648, 348,  698, 374}},
    {{Kind::Label2, 11}, "Label2(11)", {432, 248, 465, 265}, { 648, 372,  698, 398}},
    {{Kind::Label2, 12}, "Label2(12)", {392,  56, 425,  73}, { 588,  84,  638, 110}},
    {{Kind::Label2, 13}, "Label2(13)", {392,  72, 425,  89}, { 588, 108,  638, 134}},
    {{Kind::Label2, 14}, "Label2(14)", {392,  88, 425, 105}, { 588, 132,  638, 158}},
    {{Kind::Label2, 15}, "Label2(15)", {600,  56, 633,  73}, { 900,  84,  950, 110}},
    {{Kind::Label2, 16}, "Label2(16)", {600,  72, 633,  89}, { 900, 108,  950, 134}},
    {{Kind::Label2, 17}, "Label2(17)", {600,  88, 633, 105}, { 900, 132,  950, 158}},
    {{Kind::Label2, 18}, "Label2(18)", {600, 104, 633, 121}, { 900, 156,  950, 182}},
    {{Kind::Label2, 19}, "Label2(19)", {600, 120, 633, 137}, { 900, 180,  950, 206}},
}};

// The arrow: both end points are drawn.
inline constexpr std::array<LinePixels, 3> kLines{{
    //     at 96 dpi              at 144 dpi
    //     from        to         from        to
    {1, {216, 168}, {232, 168}, {324, 252}, {348, 252}},
    {2, {232, 168}, {224, 160}, {348, 252}, {336, 240}},
    {3, {232, 168}, {224, 176}, {348, 252}, {336, 264}},
}};
// clang-format on

}  // namespace orvella::expected
