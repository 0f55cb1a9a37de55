#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "decoder/beacon_frame.h"
#include "form/twips.h"

// Every control of the main window Form1, in twips, as one table that every front end reads.
namespace orvella::form {

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

struct FontSpec {
    std::u16string_view face;
    double pointSize;
    int weight;  // 400 regular, 700 bold
};

inline constexpr std::u16string_view kCaption = u"Tamrik - Orvella Beacon Message Converter  V. 1.1";
inline constexpr int kClientWidth = 9330;
inline constexpr int kClientHeight = 4155;
inline constexpr Rgb kBackground{224, 224, 224};

// The bold font; the controls without it use the toolkit's default font.
inline constexpr FontSpec kBoldFont{u"MS Sans Serif", 8.25, 700};

// How a control draws its text; the front ends read it rather than deciding per control.
struct TextStyle {
    bool bold = false;          // kBoldFont, else the default font
    bool rightAligned = false;  // else left-aligned
    std::optional<Rgb> color;   // else the system's colour for the control's kind
};

inline constexpr TextStyle kPlain{false, false, std::nullopt};
inline constexpr TextStyle kBold{true, false, std::nullopt};
inline constexpr TextStyle kBoldRight{true, true, std::nullopt};
inline constexpr TextStyle kBoldDarkBlue{true, false, Rgb{0, 0, 192}};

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
    TextStyle boxStyle;  // the name and unit labels are plain
};

// clang-format off
inline constexpr std::array<FieldRow, kSlotCount> kFieldRows{{
    // name  box    box    top    unit   unit   tab index       box
    // left  left   width         left   top    name box unit   style
    {  120,  1680,   735,   840,  12600,  3360,   2,   0,  41, kBoldDarkBlue},
    {  120,  1680,   735,  1080,  12600,  3600,   4,   3,  42, kPlain},
    {  120,  1680,   735,  1320,  12600,  3960,   6,   5,  43, kPlain},
    {  120,  1680,   735,  1560,  12600,  4320,   8,   7,  44, kPlain},
    {  120,  1680,  1215,  2160,   3000,  2160,  10,   9,  45, kPlain},
    {  120,  1680,  1215,  2400,   3000,  2400,  12,  11,  46, kPlain},
    {  120,  1680,  1215,  3240,   3000,  3240,  14,  13,  47, kPlain},
    {  120,  1680,  1215,  3480,   3000,  3480,  16,  15,  48, kPlain},
    {  120,  1680,  1215,  3720,   3000,  3720,  18,  17,  49, kPlain},
    { 3600,  5160,  1215,  3240,   6480,  3240,  20,  19,  50, kPlain},
    { 3600,  5160,  1215,  3480,   6480,  3480,  22,  21,  51, kPlain},
    { 3600,  5160,  1215,  3720,   6480,  3720,  24,  23,  52, kPlain},
    { 3600,  5160,   615,   840,   5880,   840,  26,  25,  53, kPlain},
    { 3600,  5160,   615,  1080,   5880,  1080,  28,  27,  54, kPlain},
    { 3600,  5160,   615,  1320,   5880,  1320,  30,  29,  55, kPlain},
    { 6840,  8400,   495,   840,   9000,   840,  32,  31,  56, kPlain},
    { 6840,  8400,   495,  1080,   9000,  1080,  34,  33,  57, kPlain},
    { 6840,  8400,   495,  1320,   9000,  1320,  36,  35,  58, kPlain},
    { 6840,  8400,   495,  1560,   9000,  1560,  38,  37,  59, kPlain},
    { 6840,  8400,   495,  1800,   9000,  1800,  40,  39,  60, kPlain},
}};
// clang-format on

struct SingleControl {
    TwipsRect rect;
    std::u16string_view caption;  // labels only
    int tab;
    TextStyle style;
};

inline constexpr SingleControl kText2{{120, 120, 9015, 525}, u"", 1, kBold};
inline constexpr SingleControl kText3{{3600, 2400, 2775, 285}, u"", 63, kBoldRight};
inline constexpr SingleControl kLabel3{{120, 2880, 2895, 255}, u"World Geodetic System", 61, kBold};
inline constexpr SingleControl kLabel4{{3600, 2880, 2895, 255}, u"Cartesian coordinate (ECEF)", 62, kBold};

struct LineSpec {
    TwipsPoint from;
    TwipsPoint to;
};

// The arrow from the GPS rows to the time box: shaft Line1, upper stroke Line2, lower stroke
// Line3.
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

// The controls by kind; an index is the array index, or the line's number 1 to 3.
enum class Kind : std::uint8_t { Label1, Label2, Label3, Label4, Line, Text1, Text2, Text3 };

struct ControlId {
    Kind kind;
    int index;

    friend constexpr bool operator==(ControlId, ControlId) = default;
};

// A run of one kind's indices, from `first` to `last` in either direction.
struct StackRun {
    Kind kind;
    int first;
    int last;
};

// Stacking order, topmost first: where two controls overlap, the earlier one lies on top.
inline constexpr std::array<StackRun, 9> kStackingOrder{{
    {Kind::Text3, 0, 0},
    {Kind::Text1, 19, 1},
    {Kind::Text2, 0, 0},
    {Kind::Text1, 0, 0},
    {Kind::Line, 3, 1},
    {Kind::Label4, 0, 0},
    {Kind::Label3, 0, 0},
    {Kind::Label2, 19, 0},
    {Kind::Label1, 19, 0},
}};

inline constexpr int kControlCount = 3 * kSlotCount + 4 + 3;

// Every control once, from the bottom of the stacking order to the top.
constexpr std::array<ControlId, kControlCount> bottomToTop()
{
    std::array<ControlId, kControlCount> order{};
    std::size_t n = order.size();
    for (const StackRun& run : kStackingOrder) {
        const int step = run.first <= run.last ? 1 : -1;
        for (int i = run.first;; i += step) {
            order[--n] = {run.kind, i};
            if (i == run.last)
                break;
        }
    }
    return order;
}

// The tab index of a control; -1 for the lines, which have none.
constexpr int tabIndex(ControlId id)
{
    const auto row = [&] { return kFieldRows[static_cast<std::size_t>(id.index)]; };
    switch (id.kind) {
    case Kind::Label1:
        return row().nameTab;
    case Kind::Label2:
        return row().unitTab;
    case Kind::Text1:
        return row().boxTab;
    case Kind::Label3:
        return kLabel3.tab;
    case Kind::Label4:
        return kLabel4.tab;
    case Kind::Text2:
        return kText2.tab;
    case Kind::Text3:
        return kText3.tab;
    case Kind::Line:
        return -1;
    }
    return -1;
}

constexpr bool isTextBox(Kind kind)
{
    return kind == Kind::Text1 || kind == Kind::Text2 || kind == Kind::Text3;
}

// How a control draws its text; the lines have none and come out plain.
constexpr TextStyle styleOf(ControlId id)
{
    switch (id.kind) {
    case Kind::Text1:
        return kFieldRows[static_cast<std::size_t>(id.index)].boxStyle;
    case Kind::Text2:
        return kText2.style;
    case Kind::Text3:
        return kText3.style;
    case Kind::Label3:
        return kLabel3.style;
    case Kind::Label4:
        return kLabel4.style;
    case Kind::Label1:
    case Kind::Label2:
    case Kind::Line:
        break;
    }
    return kPlain;
}

inline constexpr int kTextBoxCount = kSlotCount + 2;

// The focus cycle: the text boxes in tab-index order, Text1(0) first.
constexpr std::array<ControlId, kTextBoxCount> focusCycle()
{
    std::array<ControlId, kTextBoxCount> cycle{};
    std::size_t n = 0;
    for (int tab = 0; tab < kControlCount; ++tab)
        for (const ControlId id : bottomToTop())
            if (isTextBox(id.kind) && tabIndex(id) == tab)
                cycle[n++] = id;
    return cycle;
}

namespace detail {
// Every tab index from 0 to 63 given exactly once, and the stacking order names every control.
constexpr bool tabIndicesArePermutation()
{
    std::array<int, kControlCount - 3> seen{};
    for (const ControlId id : bottomToTop()) {
        if (id.kind == Kind::Line)
            continue;
        const int tab = tabIndex(id);
        if (tab < 0 || tab >= static_cast<int>(seen.size()) || seen[static_cast<std::size_t>(tab)]++ != 0)
            return false;
    }
    return true;
}

// Labels keep the button-text colour and the left alignment, and only the single-line boxes
// (not the multi-line Text2) can be right-aligned: what the windows can give each kind.
constexpr bool stylesFitTheirKinds()
{
    for (const ControlId id : bottomToTop()) {
        const TextStyle style = styleOf(id);
        if (!isTextBox(id.kind) && (style.color || style.rightAligned))
            return false;
        if (id.kind == Kind::Text2 && style.rightAligned)
            return false;
    }
    return true;
}
}  // namespace detail
static_assert(detail::tabIndicesArePermutation());
static_assert(detail::stylesFitTheirKinds());
static_assert(focusCycle()[0] == ControlId{Kind::Text1, 0} && focusCycle()[1] == ControlId{Kind::Text2, 0});

}  // namespace orvella::form
