// The Windows input box's text model on Linux: its wrapped lines, clicks, caret moves, edits,
// undo and the first line shown. Every unit is 10 wide but W, which is 16, so that each
// expected line start and position below is counted by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "textbox/text_model.h"

namespace {

using orvella::textbox::History;
using orvella::textbox::Move;
using orvella::textbox::TextModel;

// Stands in for the font measurement that the model takes as a function. With these widths a box
// 50 wide holds five ordinary units or three W: three W take 48 and a fourth would take 64.
// Changing either number changes the expected positions in nearly all the tests below.
int tableWidth(char16_t unit)
{
    return unit == u'W' ? 16 : 10;
}

// Builds a laid-out model with the caret at 0. The view is set before the text, so the text is
// wrapped at the wanted width. The default of ten rows suits tests that look at lines and edits;
// those that page or scroll pass 2, because the number of rows decides how far a page goes and
// which line is shown first.
TextModel modelOf(const std::u16string& text, int width, std::size_t rows = 10)
{
    TextModel model(tableWidth);
    model.setView(width, rows);
    model.setText(text);
    return model;
}

// Reads the layout through the model's public calls alone, so one comparison checks both the
// number of lines and where they begin. Since an empty text still counts as one line, the result
// for it is {0}, not an empty vector.
std::vector<std::size_t> lineStarts(const TextModel& model)
{
    std::vector<std::size_t> starts;
    for (std::size_t line = 0; line < model.lineCount(); ++line)
        starts.push_back(model.lineStart(line));
    return starts;
}

// Makes texts too long to write out. Zero times gives an empty string.
std::u16string repeated(std::u16string_view piece, std::size_t times)
{
    std::u16string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// "abcd " five times over: 10,000 units, where the text still wraps at blanks.
const std::u16string kAtTheLimit = repeated(u"abcd ", 2000);

// Each row lays out a fresh text once and compares all its line starts; LaysOutAgainAfterAChange
// covers layouts that follow an edit.
TEST(TextModel, WrapsAtTheWidth)
{
    struct Row {
        const char* name;
        std::u16string text;
        int width;
        std::vector<std::size_t> starts;
    };
    // In "ab cd efg" the five units "ab cd" fill the 50, the blank at 5 hangs past the edge, and
    // the next line starts at 6. In "ab cdefghijk" the long word first moves to its own line at 3,
    // then breaks after the five units 3 to 7, which gives 8. In "WWWa" the three W take 48, so
    // the "a" would reach 58 and starts a line at 3.
    const Row rows[] = {
        {"a line that fits exactly is not wrapped", u"abcde", 50, {0}},
        {"one unit past the width wraps", u"abcdef", 50, {0, 5}},
        {"a second line that fits exactly ends the text", u"abcdefghij", 50, {0, 5}},
        {"a wider unit takes its own width", u"WWWa", 50, {0, 3}},
        {"three wide units fit in 48", u"WWW", 48, {0}},
        {"the line wraps after its last blank", u"ab cd efg", 50, {0, 6}},
        {"a blank hangs past the edge", u"abcde fgh", 50, {0, 6}},
        {"a word longer than a line breaks where it must", u"ab cdefghijk", 50, {0, 3, 8}},
        {"a unit wider than the box has a line of its own", u"abc", 5, {0, 1, 2}},
        {"CR LF ends a line", u"ab\r\ncd", 50, {0, 4}},
        {"a break at the end starts an empty line", u"ab\r\n", 50, {0, 4}},
        {"a lone CR or LF is a unit like any other", u"ab\rc\nd", 50, {0, 5}},
        {"an empty text is one line", u"", 50, {0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The model is a temporary that lives until the end of this full expression, long enough
        // for lineStarts to read it and return its own copy of the positions.
        EXPECT_EQ(row.starts, lineStarts(modelOf(row.text, row.width)));
    }
}

// Past 10,000 units the text wraps anywhere, blanks too.
TEST(TextModel, WrapsAnywherePastTenThousandUnits)
{
    // The number of lines and the second start stand for the whole layout here, as a list of up to
    // 2001 starts would be unreadable. A row with a single line gives 0 for the second start, and
    // that value is not compared.
    struct Row {
        const char* name;
        std::u16string text;
        int width;
        std::size_t lines;
        std::size_t secondLine;  // where the second line starts
    };
    // At width 80 two words of "abcd " need 90 without the last blank, so wrapping at blanks puts
    // one word on a line: 2000 lines, the second at 5. Wrapping anywhere puts 8 units on a line:
    // 10,001 units make 1250 full lines and one more. The blanks at width 50 go five to a line in
    // the same way: 2000 full lines and one more. Exactly 10,000 units still count as within the
    // limit.
    const Row rows[] = {
        {"10,000 units wrap at blanks", kAtTheLimit, 80, 2000, 5},
        {"10,001 units wrap anywhere", kAtTheLimit + u"a", 80, 1251, 8},
        {"10,000 blanks hang in one line", std::u16string(10000, u' '), 50, 1, 0},
        {"10,001 blanks wrap", std::u16string(10001, u' '), 50, 2001, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TextModel model = modelOf(row.text, row.width);
        EXPECT_EQ(row.lines, model.lineCount());
        // Both counts are checked because lineStart(1) needs a second line to exist. If the model
        // wrongly gave one line, the comparison above already reports it and this one is skipped.
        if (row.lines > 1 && model.lineCount() > 1) {
            EXPECT_EQ(row.secondLine, model.lineStart(1));
        }
    }
}

// A change lays out again from the line before it: the lines are those of the new text.
TEST(TextModel, LaysOutAgainAfterAChange)
{
    // The fields at, count and with are the arguments of replace: where the change begins, how
    // many units go and what comes in their place. The field lines is the total after the change,
    // while starts may list just the first few.
    struct Row {
        const char* name;
        std::u16string before;
        int width;
        std::size_t at;
        std::size_t count;
        std::u16string with;
        std::size_t lines;
        std::vector<std::size_t> starts;  // of the first lines
    };
    // Removing "efgh" leaves "abc d", which is exactly 50 wide, so the word returns to the first
    // line although the change was on the second. The break typed into "abcdefgh" gives "ab", CR
    // LF, "cdefgh": the second line starts at 4, holds five units and leaves "h" at 9. The last
    // two rows cross the 10,000 unit limit by one unit at the very end of the text, and still the
    // lines from the start on must change.
    const Row rows[] = {
        {"a shortened word goes back up to the line before", u"abc defgh", 50, 5, 4, u"", 1, {0}},
        {"a longer word goes down to the next line", u"abc d", 50, 5, 0, u"efgh", 2, {0, 4}},
        {"a break typed in a wrapped line", u"abcdefgh", 50, 2, 0, u"\r\n", 3, {0, 4, 9}},
        {"a break taken away joins the lines", u"ab\r\ncd", 50, 2, 2, u"", 1, {0}},
        {"past 10,000 units the lines before wrap anywhere too",
         kAtTheLimit,
         80,
         10000,
         0,
         u"a",
         1251,
         {0, 8, 16}},
        {"back at 10,000 units they wrap at blanks again",
         kAtTheLimit + u"a",
         80,
         10000,
         1,
         u"",
         2000,
         {0, 5, 10}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The model has already laid out the old text here, so the replace below works on existing
        // lines. Building a model from the changed text would not test that.
        TextModel model = modelOf(row.before, row.width);
        // replace tells whether it changed anything. A false here ends the test at once, since the
        // lines below would be those of the old text.
        ASSERT_TRUE(model.replace(row.at, row.count, row.with));
        std::vector<std::size_t> starts = lineStarts(model);
        EXPECT_EQ(row.lines, starts.size());
        // Cuts the lines down to as many as the row lists, because the long texts have 1251 or
        // 2000. The minimum matters when there are too few lines: resizing upwards would fill in
        // zeros and hide how many there really were.
        starts.resize(std::min(starts.size(), row.starts.size()));
        EXPECT_EQ(row.starts, starts);
    }
}

// A click on a line: the position nearest it, and never the start of the next line.
TEST(TextModel, ClickFindsThePosition)
{
    struct Row {
        const char* name;
        std::u16string text;
        int width;
        std::size_t line;
        int x;
        std::size_t position;
    };
    // With "abcdefg" at width 50, the unit at 4 spans 40 to 50. A click at 46 is past its middle
    // and would give 5, but 5 is the start of the next line, so the answer stays 4. On the second
    // line the unit at 5 spans 0 to 10: x of 4 gives 5 and x of 5 gives 6. In "WWW" the second
    // unit spans 16 to 32, so 24 is its middle and gives 2.
    const Row rows[] = {
        {"past a wrapped line's end: before its last unit", u"abcdefg", 50, 0, 1000, 4},
        {"on a wrapped line's last unit: before it", u"abcdefg", 50, 0, 46, 4},
        {"past a one-unit wrapped line: before its unit", u"abc", 5, 0, 1000, 0},
        {"past the last line's end: the text's end", u"abcdefg", 50, 1, 1000, 7},
        {"past a line's end before a break: before the break", u"ab\r\ncd", 50, 0, 1000, 2},
        {"on an empty last line", u"ab\r\n", 50, 1, 1000, 4},
        {"left of a unit's middle: before it", u"abcdefg", 50, 1, 4, 5},
        {"on a unit's middle: after it", u"abcdefg", 50, 1, 5, 6},
        {"left of the line: its start", u"abcdefg", 50, 1, -20, 5},
        {"below the last line: on the last line", u"abcdefg", 50, 9, 0, 5},
        {"past a wide unit's middle", u"WWW", 50, 0, 24, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextModel model = modelOf(row.text, row.width);
        EXPECT_EQ(row.position, model.positionAt(row.line, row.x));
    }
}

// Each row begins with a selection, makes a few moves and checks both ends. Checking the caret
// alone would miss a move that should have dropped the selection or kept its anchor.
TEST(TextModel, MovesTheCaret)
{
    // extend is what Shift does: the anchor stays and the caret moves away from it. Without it
    // both ends land on the same position.
    struct Step {
        Move move;
        bool extend = false;
    };
    // The anchor is where the selection began and the caret is the end that moves, so the anchor
    // may be the larger of the two. With both equal nothing is selected.
    struct Row {
        const char* name;
        std::u16string text;
        int width;
        std::size_t anchor;
        std::size_t caret;
        std::vector<Step> steps;
        std::size_t anchorAfter;
        std::size_t caretAfter;
    };
    // This text tests the remembered column. From 4, Down lands at 9, the end of "ab", and a
    // second Down returns to column 4 of the last line, 11 + 4 = 15. With a Left between them the
    // caret goes to 8, column 1, and Down then gives 11 + 1 = 12.
    const std::u16string shortMiddle = u"abcde\r\nab\r\nabcde";  // lines at 0, 7 and 11
    const std::u16string fiveLines = u"a\r\nb\r\nc\r\nd\r\ne";   // lines at 0, 3, 6, 9 and 12
    // A plain Left or Right with a selection goes to the selection's edge and not one unit beyond:
    // from 1 to 3, Left gives 1. Word moves start at the caret instead. A move that cannot go
    // further still drops the selection, as the last row shows with 2 to 5 becoming 5 and 5.
    const Row rows[] = {
        {"Right steps over CR LF whole", u"a\r\nb", 50, 1, 1, {{Move::Right}}, 3, 3},
        {"Left steps over CR LF whole", u"a\r\nb", 50, 3, 3, {{Move::Left}}, 1, 1},
        {"Left steps over a character beyond 16 bits whole", u"a\U0001F600", 50, 3, 3, {{Move::Left}}, 1, 1},
        {"Right steps over a character beyond 16 bits whole",
         u"\U0001F600a",
         50,
         0,
         0,
         {{Move::Right}},
         2,
         2},
        {"Left at the start stays", u"ab", 50, 0, 0, {{Move::Left}}, 0, 0},
        {"Right at the end stays", u"ab", 50, 2, 2, {{Move::Right}}, 2, 2},
        {"Left with a selection goes to its start", u"abcd", 50, 1, 3, {{Move::Left}}, 1, 1},
        {"Right with a selection goes to its end", u"abcd", 50, 3, 1, {{Move::Right}}, 3, 3},
        {"Shift+Left extends from the caret",
         u"abcd",
         50,
         3,
         3,
         {{Move::Left, true}, {Move::Left, true}},
         3,
         1},
        {"Shift+Right past a selection's end extends it", u"abcd", 50, 1, 3, {{Move::Right, true}}, 1, 4},
        {"Home goes to a wrapped line's start", u"abcdefg", 50, 6, 6, {{Move::LineStart}}, 5, 5},
        {"End stops before a line's break", u"ab\r\ncd", 50, 0, 0, {{Move::LineEnd}}, 2, 2},
        {"End on the last line goes to the text's end", u"ab\r\ncd", 50, 4, 4, {{Move::LineEnd}}, 6, 6},
        {"Ctrl+Home goes to the text's start", u"ab\r\ncd", 50, 5, 5, {{Move::TextStart}}, 0, 0},
        {"Shift+Ctrl+End selects to the text's end", u"ab\r\ncd", 50, 1, 1, {{Move::TextEnd, true}}, 1, 6},
        {"Down goes to the same column of the next line", u"abcdefghij", 50, 2, 2, {{Move::Down}}, 7, 7},
        {"Down keeps the column over a shorter line",
         shortMiddle,
         100,
         4,
         4,
         {{Move::Down}, {Move::Down}},
         15,
         15},
        {"a move sideways forgets the column",
         shortMiddle,
         100,
         4,
         4,
         {{Move::Down}, {Move::Left}, {Move::Down}},
         12,
         12},
        {"Up on the first line stays at its column", u"abcde", 50, 2, 2, {{Move::Up}}, 2, 2},
        {"Shift+Up selects up to the line before", shortMiddle, 100, 13, 13, {{Move::Up, true}}, 13, 9},
        {"Page Down goes as many lines as are shown", fiveLines, 50, 0, 0, {{Move::PageDown}}, 6, 6},
        {"Page Down stops on the last line",
         fiveLines,
         50,
         6,
         6,
         {{Move::PageDown}, {Move::PageDown}},
         12,
         12},
        {"Page Up goes back as many lines", fiveLines, 50, 12, 12, {{Move::PageUp}}, 6, 6},
        {"Ctrl+Right goes from the caret, not from a selection's end",
         u"ab cd ef",
         50,
         1,
         4,
         {{Move::WordRight}},
         6,
         6},
        {"Ctrl+Left goes from the caret at a selection's start",
         u"ab cd ef",
         100,
         4,
         1,
         {{Move::WordLeft}},
         0,
         0},
        {"Shift+Ctrl+Right extends from the caret", u"ab cd ef", 100, 1, 4, {{Move::WordRight, true}}, 1, 6},
        {"Shift+Ctrl+Left past the anchor turns the selection round",
         u"ab cd",
         100,
         5,
         5,
         {{Move::WordLeft, true}, {Move::WordLeft, true}, {Move::WordRight, true}},
         5,
         3},
        {"Ctrl+Right at the end takes a selection away", u"ab cd", 100, 2, 5, {{Move::WordRight}}, 5, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextModel model = modelOf(row.text, row.width, 2);
        model.select(row.anchor, row.caret);
        // The moves of a row share one model, because the column kept by Down lives from one move
        // to the next.
        for (const Step& step : row.steps)
            model.move(step.move, step.extend);
        EXPECT_EQ(row.anchorAfter, model.anchor());
        EXPECT_EQ(row.caretAfter, model.caret());
    }
}

// Ctrl+Right and Ctrl+Left, step by step through a text: the stops, counted by hand.
TEST(TextModel, MovesByWord)
{
    // The starting position is not among the stops. An empty list therefore means that the first
    // move already stayed where it was.
    struct Row {
        const char* name;
        std::u16string text;
        int width;
        Move move;
        std::size_t from;
        std::vector<std::size_t> stops;  // after each move, until it stays
    };
    // The units of CR LF take positions too: "ab cd" ends at 5 and its break covers 5 and 6, so
    // the next line starts at 7. The third line is empty, so its start and its end are the one
    // stop at 14.
    const std::u16string lines = u"ab cd\r\nef gh\r\n\r\nij";      // lines at 0, 7, 14 and 16
    // Eight letters and a blank are 90 wide, so each of the first two lines is filled exactly by a
    // word and its blank. The whole text is 26 units long.
    const std::u16string wrapped = u"abcdefgh ijklmnop qrstuvwx";  // at width 90: 0, 9 and 18
    // Eleven digits of 10 fill the width of 110, so the 40 digits break at 11, 22 and 33 with no
    // blank to break at.
    const std::u16string digits(40, u'7');                         // at width 110: 0, 11, 22, 33
    // In the first text the long word runs from 7 to 20 with its punctuation, the blank is at 21
    // and "op" starts at 22, so a single move goes from 7 to 22. Before a break the blanks are
    // passed and the line's end is a stop: in "ab  ", CR LF, "cd" the move from 1 goes to 4, then
    // over the break to 6.
    const Row rows[] = {
        {"blanks alone split words; punctuation is in them",
         u"ab cd  ef.gh,ij-kl/mn op",
         1000,
         Move::WordRight,
         0,
         {3, 7, 22, 24}},
        {"back to each word's start", u"ab cd  ef.gh,ij-kl/mn op", 1000, Move::WordLeft, 24, {22, 7, 3, 0}},
        {"from inside a word to the next word", u"ab cd", 1000, Move::WordRight, 1, {3, 5}},
        {"from inside a word to its start", u"ab cdef", 1000, Move::WordLeft, 5, {3, 0}},
        {"a tab splits words too", u"ab\tcd", 1000, Move::WordRight, 0, {3, 5}},
        {"over blanks at a line's start", u"  ab  ", 1000, Move::WordRight, 0, {2, 6}},
        {"back over blanks at a line's end", u"  ab  ", 1000, Move::WordLeft, 6, {2, 0}},
        {"a line's end is a stop, then the next line's start",
         lines,
         1000,
         Move::WordRight,
         0,
         {3, 5, 7, 10, 12, 14, 16, 18}},
        {"a line's start, then the line before's end",
         lines,
         1000,
         Move::WordLeft,
         18,
         {16, 14, 12, 10, 7, 5, 3, 0}},
        {"blanks before a break end at the line's end", u"ab  \r\ncd", 1000, Move::WordRight, 1, {4, 6, 8}},
        {"back from a break over blanks to the word", u"ab  \r\ncd", 1000, Move::WordLeft, 6, {4, 0}},
        {"each line a wrap starts is a stop", wrapped, 90, Move::WordRight, 0, {9, 18, 26}},
        {"back through lines a wrap starts", wrapped, 90, Move::WordLeft, 26, {18, 9, 0}},
        {"a word broken by the wrap stops at each line", digits, 110, Move::WordRight, 5, {11, 22, 33, 40}},
        {"back through a word broken by the wrap", digits, 110, Move::WordLeft, 40, {33, 22, 11, 0}},
        {"a beacon line is one word",
         u"F1A101620345678.50000-2345678.901+4567890.123",
         1000,
         Move::WordRight,
         0,
         {45}},
        {"an empty text has nowhere to go", u"", 1000, Move::WordRight, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextModel model = modelOf(row.text, row.width);
        model.select(row.from, row.from);
        std::vector<std::size_t> stops;
        // The loop has no condition of its own. It keeps the last position and ends at the first
        // move that leaves the caret there, which is how a move at the end of the text shows
        // itself.
        for (std::size_t caret = row.from;;) {
            model.move(row.move, false);
            // The cap on stops ends the loop should the caret ever go back and forth. The longest
            // expected list has eight, so a runaway shows up as a failed comparison instead of a
            // test that hangs.
            if (model.caret() == caret || stops.size() > 20)
                break;
            caret = model.caret();
            stops.push_back(caret);
        }
        EXPECT_EQ(row.stops, stops);
    }
}

// Typing, Backspace, Delete and undo, each row from a text and a selection.
TEST(TextModel, EditsAndUndoes)
{
    using Action = std::function<void(TextModel&)>;
    // The actions act through the same public calls as one another's, without keys or a window.
    // Typing is a replacement of the selection, which with nothing selected is an insertion at the
    // caret.
    const Action type = [](TextModel& model) { model.replaceSelection(u"x"); };
    // erase takes a direction of the same type as move, and takes the selection instead when there
    // is one. The word forms below differ from this one in the direction alone.
    const Action backspace = [](TextModel& model) { model.erase(Move::Left); };
    const Action deleteKey = [](TextModel& model) { model.erase(Move::Right); };
    const Action undo = [](TextModel& model) { model.undo(); };
    const Action wordBackspace = [](TextModel& model) { model.erase(Move::WordLeft); };
    const Action wordDelete = [](TextModel& model) { model.erase(Move::WordRight); };
    const Action left = [](TextModel& model) { model.move(Move::Left, false); };
    const Action right = [](TextModel& model) { model.move(Move::Right, false); };
    // Two units at once tell a paste apart from typing, so the rows can show that both join into
    // one undo step.
    const Action paste = [](TextModel& model) { model.replaceSelection(u"PQ"); };
    const Action enter = [](TextModel& model) { model.replaceSelection(u"\r\n"); };
    // canUndo is checked after the last action. It stays true after an undo, because undoing again
    // brings the change back.
    struct Row {
        const char* name;
        std::u16string text;
        std::size_t anchor;
        std::size_t caret;
        std::vector<Action> actions;
        std::u16string after;
        std::size_t anchorAfter;
        std::size_t caretAfter;
        bool canUndo;
    };
    // Whether an edit joins the step before it depends on where it lands. After typing "xx" on
    // "ab", a further "x" at 3 lies inside the typed text and is undone alone, leaving "abxx". An
    // undo can be joined too: once "xx" is taken back, typing "x" makes one step that turns "xx"
    // into "x", so the next undo gives "abxx" with 2 to 4 selected. Deletions join from both
    // sides: Backspace at 4 and then Delete in "abcdef" take "d" and "e", and one undo restores 3
    // to 5.
    const Row rows[] = {
        {"typing goes in at the caret", u"ab", 1, 1, {type}, u"axb", 2, 2, true},
        {"typing replaces the selection", u"abcd", 3, 1, {type}, u"axd", 2, 2, true},
        {"Backspace takes the unit before the caret", u"abc", 2, 2, {backspace}, u"ac", 1, 1, true},
        {"Backspace takes CR LF whole", u"a\r\nb", 3, 3, {backspace}, u"ab", 1, 1, true},
        {"Backspace takes a character beyond 16 bits whole",
         u"a\U0001F600",
         3,
         3,
         {backspace},
         u"a",
         1,
         1,
         true},
        {"Backspace at the start changes nothing", u"ab", 0, 0, {backspace}, u"ab", 0, 0, false},
        {"Backspace takes the selection", u"abcd", 3, 1, {backspace}, u"ad", 1, 1, true},
        {"Delete takes the unit after the caret", u"abc", 1, 1, {deleteKey}, u"ac", 1, 1, true},
        {"Delete takes CR LF whole", u"a\r\nb", 1, 1, {deleteKey}, u"ab", 1, 1, true},
        {"Delete at the end changes nothing", u"ab", 2, 2, {deleteKey}, u"ab", 2, 2, false},
        {"undo takes typing back", u"ab", 2, 2, {type, undo}, u"ab", 2, 2, true},
        {"undo brings deleted text back, selected", u"abcd", 1, 3, {backspace, undo}, u"abcd", 1, 3, true},
        {"undo brings replaced text back, selected", u"abcd", 1, 3, {type, undo}, u"abcd", 1, 3, true},
        {"undo again brings the change back", u"abcd", 1, 3, {backspace, undo, undo}, u"ad", 1, 1, true},
        {"Ctrl+Backspace takes the word before the caret",
         u"ab cd ef",
         5,
         5,
         {wordBackspace},
         u"ab  ef",
         3,
         3,
         true},
        {"Ctrl+Backspace from a word's start takes the word before and its blank",
         u"ab cd",
         3,
         3,
         {wordBackspace},
         u"cd",
         0,
         0,
         true},
        {"Ctrl+Backspace at a line's start takes the break",
         u"ab\r\ncd",
         4,
         4,
         {wordBackspace},
         u"abcd",
         2,
         2,
         true},
        {"Ctrl+Backspace takes the selection alone",
         u"ab cd ef",
         4,
         7,
         {wordBackspace},
         u"ab cf",
         4,
         4,
         true},
        {"Ctrl+Delete takes the rest of the word and its blanks",
         u"ab cd  ef",
         4,
         4,
         {wordDelete},
         u"ab cef",
         4,
         4,
         true},
        {"Ctrl+Delete at a line's end takes the break", u"ab\r\ncd", 2, 2, {wordDelete}, u"abcd", 2, 2, true},
        {"Ctrl+Delete takes punctuation as part of the word", u"F1.2-", 1, 1, {wordDelete}, u"F", 1, 1, true},
        {"Ctrl+Delete at the end changes nothing", u"ab", 2, 2, {wordDelete}, u"ab", 2, 2, false},
        {"undo takes back all that was typed on end",
         u"ab",
         2,
         2,
         {type, type, type, undo},
         u"ab",
         2,
         2,
         true},
        {"typing goes on after the caret went away and back",
         u"ab",
         2,
         2,
         {type, left, right, type, undo},
         u"ab",
         2,
         2,
         true},
        {"typing at its start goes on too", u"ab", 2, 2, {type, left, type, undo}, u"ab", 2, 2, true},
        {"typing elsewhere starts a step of its own",
         u"ab",
         2,
         2,
         {type, type, left, type, undo},
         u"abxx",
         3,
         3,
         true},
        {"a line break typed goes on with the typing",
         u"ab",
         2,
         2,
         {type, enter, type, undo},
         u"ab",
         2,
         2,
         true},
        {"a paste goes on with the typing", u"ab", 2, 2, {type, paste, undo}, u"ab", 2, 2, true},
        {"typing goes on with a paste", u"ab", 2, 2, {paste, type, undo}, u"ab", 2, 2, true},
        {"Backspace after Backspace: undo brings both back, selected",
         u"abcdef",
         6,
         6,
         {backspace, backspace, backspace, undo},
         u"abcdef",
         3,
         6,
         true},
        {"Delete after Delete",
         u"abcdef",
         1,
         1,
         {deleteKey, deleteKey, deleteKey, undo},
         u"abcdef",
         1,
         4,
         true},
        {"Delete after Backspace", u"abcdef", 4, 4, {backspace, deleteKey, undo}, u"abcdef", 3, 5, true},
        {"Backspace after Delete", u"abcdef", 4, 4, {deleteKey, backspace, undo}, u"abcdef", 3, 5, true},
        {"Delete after a selection taken",
         u"abcdef",
         2,
         4,
         {deleteKey, deleteKey, undo},
         u"abcdef",
         2,
         5,
         true},
        {"typing after Backspace: undo takes the typing out and brings the text back",
         u"abcdef",
         6,
         6,
         {backspace, backspace, type, type, undo},
         u"abcdef",
         4,
         6,
         true},
        {"Backspace after typing starts anew: undo brings back the last unit alone",
         u"ab",
         2,
         2,
         {type, paste, backspace, undo},
         u"abxPQ",
         4,
         5,
         true},
        {"typing over a selection: undo brings back the selection",
         u"abcdef",
         1,
         3,
         {type, type, undo},
         u"abcdef",
         1,
         3,
         true},
        {"typing after undo goes on with what it brought back",
         u"ab",
         2,
         2,
         {type, type, undo, type, undo},
         u"abxx",
         2,
         4,
         true},
        {"nothing to undo at first", u"ab", 1, 1, {undo}, u"ab", 1, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextModel model = modelOf(row.text, 50);
        model.select(row.anchor, row.caret);
        // The actions run in order on one model, since the joining of steps depends on what went
        // before. Even the moves of the caret between two edits count.
        for (const Action& action : row.actions)
            action(model);
        EXPECT_EQ(row.after, model.text());
        EXPECT_EQ(row.anchorAfter, model.anchor());
        EXPECT_EQ(row.caretAfter, model.caret());
        EXPECT_EQ(row.canUndo, model.canUndo());
    }
}

// One model goes through the whole test, so each statement relies on the text and the undo step
// left by those before it. The order of the lines must be kept.
TEST(TextModel, ClampsChangesAndRecordsTheirSteps)
{
    TextModel model = modelOf(u"ab cd", 50);
    // Makes an undo step, so that the check after setText shows it being forgotten. Without this
    // change there would be nothing to forget and the check would prove nothing.
    model.replace(5, 0, u"e");
    model.setText(u"xy");
    EXPECT_FALSE(model.canUndo()) << "a new text has nothing to undo";
    EXPECT_EQ(0u, model.caret());

    model.replace(2, 0, u"z", History::Untracked);
    EXPECT_FALSE(model.canUndo()) << "an untracked change makes no step";
    EXPECT_EQ(u"xyz", model.text());
    // Makes a step again, with "w" put in at 3. The untracked "v" at the start then shifts that
    // "w" to 4, so the position in the step would no longer fit the text.
    model.replace(3, 0, u"w");
    model.replace(0, 0, u"v", History::Untracked);
    EXPECT_FALSE(model.canUndo()) << "an untracked change forgets the step, as an EDIT box does";
    EXPECT_EQ(u"vxyzw", model.text());
    // Takes out the "x" and leaves "vyzw", four units long. The calls below at position 9 are
    // therefore past the end and count as 4.
    model.replace(1, 1, u"");

    // The result says whether the text changed, not whether the position was in range: the same
    // position and count give false with nothing to put in and true with "!".
    EXPECT_FALSE(model.replace(1, 0, u"")) << "nothing removed and nothing put in";
    EXPECT_FALSE(model.replace(9, 3, u"")) << "past the end there is nothing to remove";
    EXPECT_TRUE(model.replace(9, 3, u"!")) << "past the end is the end";
    EXPECT_EQ(u"vyzw!", model.text());
}

// Selects from a single position, as the place of a click would be. The position may be inside a
// word, at its edge, between blanks or beyond the text.
TEST(TextModel, SelectsAWord)
{
    struct Row {
        const char* name;
        std::u16string text;
        std::size_t at;
        std::size_t start;
        std::size_t end;
    };
    // In "ab cd ef" the word "cd" covers 3 to 5, and 5 still belongs to it although a blank
    // follows. In "ab  cd" position 3 has a blank on both sides, so the selection is empty at 3.
    // Position 99 counts as the end, 5, and finds the last word.
    const Row rows[] = {
        {"the word around the position", u"ab cd ef", 4, 3, 5},
        {"at a word's end", u"ab cd ef", 5, 3, 5},
        {"a tab and a break end a word", u"ab\tcd\r\nef", 4, 3, 5},
        {"on a blank between two: nothing", u"ab  cd", 3, 3, 3},
        {"past the end: the last word", u"ab cd", 99, 3, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextModel model = modelOf(row.text, 100);
        model.selectWordAt(row.at);
        // Compares the ordered ends, not anchor and caret, so the test does not fix the direction
        // in which the word gets selected.
        EXPECT_EQ(row.start, model.selectionStart());
        EXPECT_EQ(row.end, model.selectionEnd());
    }
}

// Two rows shown of "a" to "e" on five lines: the first line shown follows the caret, and the
// wheel scrolls within the lines.
TEST(TextModel, KeepsTheCaretInView)
{
    using Action = std::function<void(TextModel&)>;
    // top is the number of the first line shown, counted from 0, while caret is a position in the
    // text. The lines start at 0, 3, 6, 9 and 12.
    struct Row {
        const char* name;
        std::vector<Action> actions;
        std::size_t top;
        std::size_t caret;
    };
    const Row rows[] = {
        {"the caret at the end shows the last two lines", {[](TextModel& m) { m.select(12, 12); }}, 3, 12},
        {"the caret back at the start shows the first line",
         {[](TextModel& m) { m.select(12, 12); }, [](TextModel& m) { m.select(0, 0); }},
         0,
         0},
        {"a move within the lines shown keeps them", {[](TextModel& m) { m.move(Move::Down, false); }}, 0, 3},
        {"the wheel scrolls and leaves the caret", {[](TextModel& m) { m.scroll(2); }}, 2, 0},
        {"the wheel stops at the last line", {[](TextModel& m) { m.scroll(100); }}, 4, 0},
        {"the wheel stops at the first line", {[](TextModel& m) { m.scroll(-100); }}, 0, 0},
        {"a new text shows its start",
         {[](TextModel& m) { m.select(12, 12); }, [](TextModel& m) { m.setText(u"a\r\nb\r\nc"); }},
         0,
         0},
        {"a shorter view scrolls to the caret's line",
         {[](TextModel& m) { m.select(9, 9); }, [](TextModel& m) { m.setView(50, 1); }},
         3,
         9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextModel model = modelOf(u"a\r\nb\r\nc\r\nd\r\ne", 50, 2);
        for (const Action& action : row.actions)
            action(model);
        EXPECT_EQ(row.top, model.top());
        EXPECT_EQ(row.caret, model.caret());
    }
}

// Another font: every unit is measured again, and the lines follow.
TEST(TextModel, MeasuresAgainAfterForgettingWidths)
{
    // The model's function reads this variable by reference, so changing it acts as a change of
    // font. It is declared before the model so that it outlives the function held there.
    int unitWidth = 10;
    TextModel model([&](char16_t) { return unitWidth; });
    model.setView(50, 2);
    model.setText(u"abcdefgh");
    EXPECT_EQ((std::vector<std::size_t>{0, 5}), lineStarts(model));
    // Laying out again does not measure a known unit again: the lines still hold five units of 10,
    // although the function would now answer 20.
    unitWidth = 20;
    model.setView(50, 2);
    EXPECT_EQ((std::vector<std::size_t>{0, 5}), lineStarts(model)) << "measured once until forgotten";
    // Forgetting the widths is followed by setView, which lays the text out with the new ones. At
    // 20 a unit two fit in 50, which gives the starts 0, 2, 4 and 6.
    model.forgetWidths();
    model.setView(50, 2);
    EXPECT_EQ((std::vector<std::size_t>{0, 2, 4, 6}), lineStarts(model));
    // Zero is the edge case for a measured width. Taken as it is, all eight units would fit on one
    // line of width 1; counted as 1 each, they need eight lines.
    unitWidth = 0;
    model.forgetWidths();
    model.setView(1, 2);
    EXPECT_EQ(8u, model.lineCount()) << "a unit measured as 0 still takes 1";
}

}  // namespace
