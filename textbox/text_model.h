#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvella::textbox {

// A unit's advance, in the box's units (pixels); a result below 1 counts as 1, so that every
// unit takes room and every line ends.
using Measure = std::function<int(char16_t)>;

// Where the caret goes. Left and Right step over a line break (CR LF) and a character beyond
// 16 bits whole; with a selection and without extending, they go to its start or end. Up,
// Down and the pages keep aiming at the column where the first of them started.
//
// WordLeft and WordRight (Ctrl+Left, Ctrl+Right) go from the caret, also with a selection, to
// the stop before or after it, as an EDIT box's default word-break procedure finds them:
// words are split at blanks (space, tab) alone, so "ef.gh,ij-kl/mn" and a beacon line are one
// word each; the stops are the start of each word, the start of each line on screen (also of
// one that a wrap starts inside a word) and the end of each line before its break, so that a
// line break is a stop of its own, and the text's ends.
enum class Move {
    Left,
    Right,
    WordLeft,
    WordRight,
    Up,
    Down,
    PageUp,
    PageDown,
    LineStart,
    LineEnd,
    TextStart,
    TextEnd
};

// How a change enters the undo history: as part of the one step that undo takes back, or not
// at all, which also forgets the step, as an EDIT box does.
//
// The step grows as an EDIT box's does: an insertion joins it where it goes on from the text
// the step put in or took out (typing on, the text typed over a selection, a paste right after
// typing, the typing that follows Backspace), a removal where it adjoins the text the step
// took out (Backspace after Backspace, Delete after Delete, either after the other); anything
// else, a removal after typing among it, starts the step anew. Moving the caret away and back
// does not end it.
enum class History { Step, Untracked };

// The text of a multi-line input box and all that follows from it, without a toolkit: the
// lines it wraps into at the view's width, the caret and the selection and their moves, the
// first line shown, and the step that undo takes back. The text is UTF-16, a line break is
// CR LF, and positions count UTF-16 units from the start; a position past the end is taken as
// the end. It wraps at blanks, where a blank may hang past the edge, and anywhere, blanks too,
// once the text is longer than 10,000 units: a beacon line has no blanks, and a line of
// millions is not worth breaking at words. Each unit is measured once until forgetWidths(),
// and a change lays out again from the line before it, so that a paste of millions of units
// is one linear pass.
class TextModel {
public:
    explicit TextModel(Measure measure);

    [[nodiscard]] const std::u16string& text() const { return m_text; }
    // The whole text anew: the caret at the start, the first line shown, nothing to undo.
    void setText(std::u16string text);
    // The one way the text is edited: `count` units at `at` become `with`, and the caret goes
    // after them. False, changing nothing, where there is nothing to remove or put in.
    bool replace(std::size_t at, std::size_t count, std::u16string_view with,
                 History history = History::Step);
    bool replaceSelection(std::u16string_view with, History history = History::Step);
    // Backspace (Move::Left), Delete (Move::Right) and their word forms (Move::WordLeft,
    // Move::WordRight): the selection, else what lies between the caret and where the move
    // would take it.
    bool erase(Move towards);

    [[nodiscard]] bool canUndo() const { return !m_undo.empty(); }
    // Takes the last step back and selects the text it brought back; undoing again brings
    // the step back, as an EDIT box does. True where the text changed.
    bool undo();
    void forgetUndo() { m_undo.clear(); }

    [[nodiscard]] std::size_t anchor() const { return m_anchor; }
    [[nodiscard]] std::size_t caret() const { return m_caret; }
    [[nodiscard]] std::size_t selectionStart() const;
    [[nodiscard]] std::size_t selectionEnd() const;
    [[nodiscard]] bool hasSelection() const { return m_anchor != m_caret; }
    // The selection from `anchor` to the caret, the caret's line brought into view. select()
    // forgets the column that Up and Down aim at; the others keep it.
    void select(std::size_t anchor, std::size_t caret);
    void extendTo(std::size_t caret);
    void selectAll();
    // The word at a position: the run around it of units that are no blank, tab or break.
    void selectWordAt(std::size_t position);
    // Moves the caret; `extend` keeps the anchor where it is (Shift).
    void move(Move to, bool extend);
    // The next Up or Down aims at the caret's own column.
    void forgetColumn() { m_column = -1; }

    // The text's width in the box and the number of lines it shows; lays the text out anew.
    void setView(int width, std::size_t rows);
    // The measure's answers change (another font): each unit is measured again at the next
    // setView().
    void forgetWidths();

    // Lines, as they are on screen: a line break or a wrap ends one.
    [[nodiscard]] std::size_t lineCount() const { return m_lines.size(); }
    [[nodiscard]] std::size_t lineStart(std::size_t line) const { return m_lines[line]; }
    // Where a line's text ends: before its CR LF, or at the next line's start.
    [[nodiscard]] std::size_t lineEnd(std::size_t line) const;
    [[nodiscard]] std::size_t lineOf(std::size_t position) const;
    [[nodiscard]] int width(char16_t unit);
    // A position's distance from its line's start.
    [[nodiscard]] int xOf(std::size_t position);
    // The position nearest `x` on a line (the last one for a line past it). On a wrapped line
    // that is at most the unit before the wrap: the position after it shows on the next line.
    [[nodiscard]] std::size_t positionAt(std::size_t line, int x);

    [[nodiscard]] std::size_t top() const { return m_top; }
    [[nodiscard]] std::size_t rows() const { return m_rows; }
    // Shows `lines` further down (up for fewer than 0), the caret where it is.
    void scroll(long lines);

private:
    // One change: `inserted` units at `at` took the place of `removed`.
    struct Edit {
        std::size_t at = 0;
        std::size_t inserted = 0;
        std::u16string removed;
    };

    void layoutFrom(std::size_t line);
    // Adds the change of `count` units at `at` for `inserted` to the undo step, or starts it anew.
    void record(std::size_t at, std::size_t count, std::size_t inserted);
    [[nodiscard]] std::size_t wordStopBefore(std::size_t position) const;
    [[nodiscard]] std::size_t wordStopAfter(std::size_t position) const;
    void moveCaret(std::size_t to, bool extend) { show(extend ? m_anchor : to, to); }
    void moveLines(long lines, bool extend);
    [[nodiscard]] std::size_t target(Move to) const;
    void show(std::size_t anchor, std::size_t caret);  // the selection, the caret's line in view

    Measure m_measure;
    std::u16string m_text;
    std::vector<std::size_t> m_lines{0};  // the first unit of every line
    std::vector<int> m_widths;            // per UTF-16 unit, -1 until measured
    int m_width = 1;
    std::size_t m_rows = 1;
    std::size_t m_top = 0;
    std::size_t m_anchor = 0;
    std::size_t m_caret = 0;
    int m_column = -1;  // where Up and Down aim, kept over lines shorter than it; -1 for none
    // The edits that one undo takes back, in the order they were made: the step, whose changes
    // join its last edit (History).
    std::vector<Edit> m_undo;
};

}  // namespace orvella::textbox
