#include "textbox/text_model.h"

#include <algorithm>
#include <utility>

namespace orvella::textbox {
namespace {

// Past this length the text wraps anywhere.
constexpr std::size_t kWrapAnywherePast = 10000;

bool isBreak(std::u16string_view text, std::size_t at)
{
    return at + 1 < text.size() && text[at] == u'\r' && text[at + 1] == u'\n';
}

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xd800 && unit <= 0xdbff;
}

bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xdc00 && unit <= 0xdfff;
}

// A line break and a character beyond 16 bits each take two units, which the caret, Backspace
// and Delete never split.
bool isPair(std::u16string_view text, std::size_t at)
{
    return isBreak(text, at) ||
           (at + 1 < text.size() && isHighSurrogate(text[at]) && isLowSurrogate(text[at + 1]));
}

std::size_t unitsBefore(std::u16string_view text, std::size_t at)
{
    return at >= 2 && isPair(text, at - 2) ? 2 : 1;
}

std::size_t unitsAfter(std::u16string_view text, std::size_t at)
{
    return isPair(text, at) ? 2 : 1;
}

bool isWordUnit(char16_t unit)
{
    return unit != u' ' && unit != u'\r' && unit != u'\n' && unit != u'\t';
}

bool startsWord(std::u16string_view text, std::size_t at)
{
    return at > 0 && at < text.size() && isWordUnit(text[at]) && !isWordUnit(text[at - 1]);
}

}  // namespace

TextModel::TextModel(Measure measure) : m_measure(std::move(measure)), m_widths(65536, -1)
{
}

std::size_t TextModel::selectionStart() const
{
    return std::min(m_anchor, m_caret);
}

std::size_t TextModel::selectionEnd() const
{
    return std::max(m_anchor, m_caret);
}

int TextModel::width(char16_t unit)
{
    int& width = m_widths[unit];
    if (width < 0)
        width = std::max(1, m_measure(unit));
    return width;
}

void TextModel::forgetWidths()
{
    std::fill(m_widths.begin(), m_widths.end(), -1);
}

void TextModel::setView(int width, std::size_t rows)
{
    m_width = width;
    m_rows = std::max<std::size_t>(1, rows);
    layoutFrom(0);
    show(m_anchor, m_caret);
}

void TextModel::layoutFrom(std::size_t line)
{
    line = std::min(line, m_lines.size() - 1);
    m_lines.resize(line + 1);
    const bool anywhere = m_text.size() > kWrapAnywherePast;
    const std::size_t n = m_text.size();
    std::size_t start = m_lines.back();
    std::size_t afterBlank = 0;  // just past the last blank of the line, 0 for none
    int x = 0;
    // Each unit is measured once, but for a word carried to the next line whole.
    for (std::size_t i = start; i < n;) {
        if (isBreak(m_text, i)) {
            i += 2;
            m_lines.push_back(i);
            start = i;
            afterBlank = 0;
            x = 0;
            continue;
        }
        const char16_t c = m_text[i];
        const int advance = width(c);
        // A blank may hang past the edge while lines break at words; past the length that
        // wraps anywhere it wraps too, so that no line on screen is wider than the box.
        if (x + advance > m_width && i > start && (anywhere || c != u' ')) {
            const std::size_t at = !anywhere && afterBlank > start ? afterBlank : i;
            m_lines.push_back(at);
            start = i = at;
            afterBlank = 0;
            x = 0;
            continue;
        }
        x += advance;
        if (c == u' ')
            afterBlank = i + 1;
        ++i;
    }
}

std::size_t TextModel::lineOf(std::size_t position) const
{
    const auto after = std::upper_bound(m_lines.begin(), m_lines.end(), position);
    return static_cast<std::size_t>(after - m_lines.begin()) - 1;
}

std::size_t TextModel::lineEnd(std::size_t line) const
{
    if (line + 1 >= m_lines.size())
        return m_text.size();
    const std::size_t next = m_lines[line + 1];
    return next >= 2 && isBreak(m_text, next - 2) ? next - 2 : next;
}

int TextModel::xOf(std::size_t position)
{
    position = std::min(position, m_text.size());
    int x = 0;
    for (std::size_t i = m_lines[lineOf(position)]; i < position; ++i)
        x += width(m_text[i]);
    return x;
}

std::size_t TextModel::positionAt(std::size_t line, int x)
{
    line = std::min(line, m_lines.size() - 1);
    const std::size_t end = lineEnd(line);
    const bool wrapped = line + 1 < m_lines.size() && end == m_lines[line + 1];
    std::size_t i = m_lines[line];
    int left = 0;
    for (; i < end; ++i) {
        const int advance = width(m_text[i]);
        if (x < left + advance / 2)
            return i;
        left += advance;
    }
    // The start of the next line is shown there, not here: stop before the last unit.
    return wrapped && i > m_lines[line] ? i - 1 : i;
}

void TextModel::show(std::size_t anchor, std::size_t caret)
{
    m_anchor = std::min(anchor, m_text.size());
    m_caret = std::min(caret, m_text.size());
    const std::size_t line = lineOf(m_caret);
    if (line < m_top)
        m_top = line;
    else if (line >= m_top + m_rows)
        m_top = line - m_rows + 1;
    m_top = std::min(m_top, m_lines.size() - 1);
}

void TextModel::scroll(long lines)
{
    const long top = std::clamp(static_cast<long>(m_top) + lines, 0L, static_cast<long>(m_lines.size()) - 1);
    m_top = static_cast<std::size_t>(top);
}

void TextModel::setText(std::u16string text)
{
    m_text = std::move(text);
    m_undo.clear();
    m_top = 0;
    layoutFrom(0);
    show(0, 0);
}

bool TextModel::replace(std::size_t at, std::size_t count, std::u16string_view with, History history)
{
    at = std::min(at, m_text.size());
    count = std::min(count, m_text.size() - at);
    if (count == 0 && with.empty())
        return false;
    if (history == History::Step)
        record(at, count, with.size());
    else
        m_undo.clear();
    const std::size_t line = lineOf(at);
    const bool wrapChanged =
        (m_text.size() > kWrapAnywherePast) != (m_text.size() - count + with.size() > kWrapAnywherePast);
    m_text.replace(at, count, with);
    // Lines that end before the one with the change keep their breaks; the one before it may
    // take up the start of a shortened word.
    layoutFrom(wrapChanged || line == 0 ? 0 : line - 1);
    m_column = -1;
    show(at + with.size(), at + with.size());
    return true;
}

void TextModel::record(std::size_t at, std::size_t count, std::size_t inserted)
{
    Edit* last = m_undo.empty() ? nullptr : &m_undo.back();
    if (count > 0) {
        const bool removing = last && last->inserted == 0 && !last->removed.empty();
        if (removing && at == last->at) {  // Delete after Delete
            last->removed.append(m_text, at, count);
        } else if (removing && at + count == last->at) {  // Backspace after Backspace
            last->removed.insert(0, m_text, at, count);
            last->at = at;
        } else {
            m_undo.assign(1, Edit{at, 0, m_text.substr(at, count)});
            last = &m_undo.back();
        }
    }
    if (inserted == 0)
        return;
    if (last && (at == last->at || (last->inserted > 0 && at == last->at + last->inserted)))
        last->inserted += inserted;
    else
        m_undo.assign(1, Edit{at, inserted, {}});
}

bool TextModel::replaceSelection(std::u16string_view with, History history)
{
    return replace(selectionStart(), selectionEnd() - selectionStart(), with, history);
}

bool TextModel::erase(Move towards)
{
    if (hasSelection())
        return replaceSelection({});
    const std::size_t to = target(towards);
    return replace(std::min(to, m_caret), std::max(to, m_caret) - std::min(to, m_caret), {});
}

bool TextModel::undo()
{
    if (m_undo.empty())
        return false;
    std::vector<Edit> step;
    step.swap(m_undo);
    // Each edit taken back is recorded as its own reverse, so that undo again brings it back.
    // A step that no longer fits the text stays as it was (none should: an untracked change
    // forgets the step).
    std::vector<Edit> reverse;
    for (auto edit = step.rbegin(); edit != step.rend(); ++edit) {
        m_undo.clear();  // each reverse apart, joined to none of the others
        if (replace(edit->at, edit->inserted, edit->removed))
            reverse.push_back(std::move(m_undo.front()));
    }
    const std::size_t at = step.front().at;
    const std::size_t restored = step.front().removed.size();
    const bool changed = !reverse.empty();
    m_undo = changed ? std::move(reverse) : std::move(step);
    show(at, at + restored);
    return changed;
}

void TextModel::select(std::size_t anchor, std::size_t caret)
{
    show(anchor, caret);
    m_column = -1;
}

void TextModel::extendTo(std::size_t caret)
{
    moveCaret(caret, true);
}

void TextModel::selectAll()
{
    show(0, m_text.size());
}

void TextModel::selectWordAt(std::size_t position)
{
    std::size_t start = std::min(position, m_text.size());
    std::size_t end = start;
    while (start > 0 && isWordUnit(m_text[start - 1]))
        --start;
    while (end < m_text.size() && isWordUnit(m_text[end]))
        ++end;
    show(start, end);
}

// Where a move other than Up, Down and the pages takes the caret.
std::size_t TextModel::target(Move to) const
{
    const std::size_t line = lineOf(m_caret);
    switch (to) {
    case Move::Left:
        return m_caret > 0 ? m_caret - unitsBefore(m_text, m_caret) : 0;
    case Move::Right:
        return m_caret < m_text.size() ? m_caret + unitsAfter(m_text, m_caret) : m_caret;
    case Move::WordLeft:
        return wordStopBefore(m_caret);
    case Move::WordRight:
        return wordStopAfter(m_caret);
    case Move::LineStart:
        return m_lines[line];
    case Move::LineEnd:
        return lineEnd(line);
    case Move::TextStart:
        return 0;
    case Move::TextEnd:
        return m_text.size();
    case Move::Up:
    case Move::Down:
    case Move::PageUp:
    case Move::PageDown:
        break;
    }
    return m_caret;
}

std::size_t TextModel::wordStopAfter(std::size_t position) const
{
    const std::size_t line = lineOf(position);
    const std::size_t end = lineEnd(line);
    for (std::size_t i = position + 1; i < end; ++i)
        if (startsWord(m_text, i))
            return i;
    if (position < end)
        return end;
    return line + 1 < m_lines.size() ? m_lines[line + 1] : position;
}

std::size_t TextModel::wordStopBefore(std::size_t position) const
{
    // Within the line, then, from a line's start, in the line before: its end before a break,
    // or, where a wrap ends it, its last stop.
    for (std::size_t line = lineOf(position);; --line) {
        const std::size_t start = m_lines[line];
        const std::size_t end = lineEnd(line);
        if (end < position)
            return end;
        for (std::size_t i = position; i > start + 1;)
            if (startsWord(m_text, --i))
                return i;
        if (start < position || line == 0)
            return start;
    }
}

void TextModel::moveLines(long lines, bool extend)
{
    if (m_column < 0)
        m_column = xOf(m_caret);
    const long last = static_cast<long>(m_lines.size()) - 1;
    const long line = std::clamp(static_cast<long>(lineOf(m_caret)) + lines, 0L, last);
    moveCaret(positionAt(static_cast<std::size_t>(line), m_column), extend);
}

void TextModel::move(Move to, bool extend)
{
    const auto page = static_cast<long>(m_rows);
    switch (to) {
    case Move::Up:
        return moveLines(-1, extend);
    case Move::Down:
        return moveLines(1, extend);
    case Move::PageUp:
        return moveLines(-page, extend);
    case Move::PageDown:
        return moveLines(page, extend);
    case Move::Left:
    case Move::Right:
    case Move::WordLeft:
    case Move::WordRight:
    case Move::LineStart:
    case Move::LineEnd:
    case Move::TextStart:
    case Move::TextEnd:
        break;
    }
    m_column = -1;
    const bool sideways = to == Move::Left || to == Move::Right;
    if (sideways && hasSelection() && !extend) {
        moveCaret(to == Move::Left ? selectionStart() : selectionEnd(), false);
        return;
    }
    // At either end of the text Left and Right have nowhere to go, and leave the view as it is.
    const std::size_t position = target(to);
    if (!sideways || position != m_caret)
        moveCaret(position, extend);
}

}  // namespace orvella::textbox
