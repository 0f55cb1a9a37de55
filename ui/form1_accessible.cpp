/*
 * Gives assistive technology its view of the form and of its two kinds of text box. Qt calls the
 * factory at the end with a class name and an object, and the factory picks the matching
 * interface. The form's interface lists its children and asks Qt for their interfaces, which leads
 * back to the factory for the boxes. The interfaces store no text, selection or child list of
 * their own but ask the widget afresh on each call. The factory has to be installed before Qt is
 * first asked about these widgets, since Qt keeps an interface once it has made one.
 */
#include "ui/form1_accessible.h"

#include <algorithm>

#include <QAccessibleWidget>
#include <QLabel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "qtstart/announcer.h"
#include "ui/field_box.h"
#include "ui/input_box.h"
#include "ui/line_widget.h"
#include "ui/main_window.h"

namespace orvella::ui {
namespace {

// A field box as a text that can be read, selected and copied but not edited; Qt's own line
// edit interface calls every line edit editable, read-only or not.
class FieldBoxAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit FieldBoxAccessible(FieldBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast is needed because the result is a void pointer: the text interface is the
        // second base class, so its address differs from that of `this`, and the caller could not
        // correct it.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // The role alone says editable text; this flag is what tells a screen reader that the box
        // takes no typing.
        state.readOnly = true;
        state.selectableText = true;
        return state;
    }
    [[nodiscard]] QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return box()->text();
        // Qt would fall back on the tool tip, which repeats the value of a cut text.
        if (kind == QAccessible::Description)
            return box()->accessibleDescription();
        return QAccessibleWidget::text(kind);
    }

    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        // A box has at most one selection, so only index 0 can name one. Without it both offsets
        // stay 0, an empty range.
        if (index == 0 && box()->hasSelectedText()) {
            *start = box()->selectionStart();
            *end = *start + box()->selectionLength();
        }
    }
    [[nodiscard]] int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
    // The box holds a single selection, so adding one replaces the old. The interface speaks of an
    // end and the box of a length: 3 to 8 becomes 5 characters from 3.
    void addSelection(int start, int end) override { box()->setSelection(start, end - start); }
    void removeSelection(int index) override
    {
        if (index == 0)
            box()->deselect();
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0)
            box()->setSelection(start, end - start);
    }
    [[nodiscard]] int cursorPosition() const override { return box()->cursorPosition(); }
    void setCursorPosition(int position) override { box()->setCursorPosition(position); }
    [[nodiscard]] QString text(int start, int end) const override
    {
        return box()->text().mid(start, end - start);
    }
    [[nodiscard]] int characterCount() const override { return static_cast<int>(box()->text().size()); }
    [[nodiscard]] QRect characterRect(int offset) const override
    {
        const QRect rect = box()->characterRect(offset);
        // The box answers in its own coordinates and the interface wants the screen's. An empty
        // rectangle is handed on unmoved, since it marks no place.
        return rect.isEmpty() ? rect : rect.translated(box()->mapToGlobal(QPoint(0, 0)));
    }
    [[nodiscard]] int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = box()->mapFromGlobal(point);
        // The rectangle is tested first so that a point beside the box gives -1 and not some
        // position in the text.
        return box()->rect().contains(local) ? box()->cursorPositionAt(local) : -1;
    }
    void scrollToSubstring(int, int) override {}
    // Reports the whole text as one run without attributes, so a reader that steps from run to run
    // is done after one step.
    [[nodiscard]] QString attributes(int, int* start, int* end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    // The cast is unchecked and relies on the factory, which makes this interface only under the
    // class name of FieldBox.
    [[nodiscard]] FieldBox* box() const { return static_cast<FieldBox*>(widget()); }
};

// The input box as a multi-line editable text whose lines are its lines of text, not the lines
// its wrapping shows: Qt's own interface gives a screen reader the wrapped line at the caret,
// so that Tab into a beacon line read only its last part. A line longer than kWholeLineLimit
// is given by its wrapped lines, as Qt does, so that no screen reader is sent megabytes.
class InputBoxAccessible final : public QAccessibleWidget,
                                 public QAccessibleTextInterface,
                                 public QAccessibleEditableTextInterface {
public:
    // Counted in characters without the line break; a line of exactly 1000 is still given whole.
    static constexpr int kWholeLineLimit = 1000;

    explicit InputBoxAccessible(InputBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.multiLine = true;
        // Set by hand, as the plain widget interface knows nothing of the text in the box.
        state.editable = true;
        state.selectableText = true;
        return state;
    }
    [[nodiscard]] QString text(QAccessible::Text kind) const override
    {
        // Not the tool tip in its place: it tells why the limits are not in effect.
        if (kind == QAccessible::Description)
            return box()->accessibleDescription();
        return QAccessibleWidget::text(kind);
    }

    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        const QTextCursor cursor = box()->textCursor();
        // The cursor gives the lesser offset as the start, whichever way the user dragged.
        if (index == 0 && cursor.hasSelection()) {
            *start = cursor.selectionStart();
            *end = cursor.selectionEnd();
        }
    }
    [[nodiscard]] int selectionCount() const override { return box()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { select(start, end); }
    void removeSelection(int index) override
    {
        if (index != 0)
            return;
        // textCursor() returns a copy, so the change takes effect only once it is set back. The
        // caret stays where it was.
        QTextCursor cursor = box()->textCursor();
        cursor.clearSelection();
        box()->setTextCursor(cursor);
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0)
            select(start, end);
    }
    [[nodiscard]] int cursorPosition() const override { return box()->textCursor().position(); }
    // An empty range moves the caret and drops any selection.
    void setCursorPosition(int position) override { select(position, position); }
    [[nodiscard]] QString text(int start, int end) const override
    {
        QTextCursor cursor = range(start, end);
        // Qt separates paragraphs by a character of its own. One character replaces one, so
        // offsets into the result still match those of the document.
        return cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n');
    }
    [[nodiscard]] QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                                       int* end) const override
    {
        if (boundary != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAtOffset(offset, boundary, start, end);
        const int count = characterCount();
        offset = std::clamp(offset, 0, count);
        // A block's length counts its separator, even after the last block, where characterCount()
        // leaves it out; hence the minimum. In "ab\ncd", with 5 characters, offset 1 gives 0 to 3,
        // "ab\n", and offset 4 gives 3 to min(5, 6) = 5, "cd".
        const QTextBlock block = box()->document()->findBlock(offset);
        // A line of text with its line break, as a screen reader expects lines.
        *start = block.position();
        *end = std::min(count, block.position() + block.length());
        if (block.length() - 1 > kWholeLineLimit) {
            QTextCursor cursor(box()->document());
            cursor.setPosition(offset);
            cursor.movePosition(QTextCursor::StartOfLine);
            *start = cursor.position();
            // The last wrapped line of a paragraph keeps the end found above, so that it takes in
            // the line break; an earlier one ends where the cursor stops.
            cursor.movePosition(QTextCursor::EndOfLine);
            *end = cursor.position() == block.position() + block.length() - 1 ? *end : cursor.position();
        }
        return text(*start, *end);
    }
    [[nodiscard]] QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                                           int* end) const override
    {
        if (boundary != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textBeforeOffset(offset, boundary, start, end);
        (void)textAtOffset(offset, boundary, start, end);
        if (*start == 0) {
            *end = 0;
            return {};
        }
        // The character before a line's start belongs to the line before. In "ab\ncd", offset 4
        // lies in the line that starts at 3, and offset 2, the line break, yields "ab\n".
        return textAtOffset(*start - 1, boundary, start, end);
    }
    [[nodiscard]] QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                                          int* end) const override
    {
        if (boundary != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAfterOffset(offset, boundary, start, end);
        (void)textAtOffset(offset, boundary, start, end);
        if (*end >= characterCount()) {
            *start = *end = characterCount();
            return {};
        }
        // A line's end is exclusive, so it is also the first offset of the next line: 3 for the
        // first line of "ab\ncd".
        return textAtOffset(*end, boundary, start, end);
    }
    // Leaves out the separator that the document counts after its last paragraph, so an empty box
    // gives 0. A line break counts as one character here, but as two in beaconLength().
    [[nodiscard]] int characterCount() const override { return box()->document()->characterCount() - 1; }
    [[nodiscard]] QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset >= characterCount())
            return {};
        QTextCursor cursor(box()->document());
        cursor.setPosition(offset);
        const QRect before = box()->cursorRect(cursor);
        cursor.setPosition(offset + 1);
        const QRect after = box()->cursorRect(cursor);
        // The width is the distance between the carets on either side: 40 and 47 give 7. At a line
        // break or a wrap the second caret is on another line, so an average width stands in.
        const int width = after.top() == before.top() && after.left() > before.left()
                              ? after.left() - before.left()
                              : box()->fontMetrics().averageCharWidth();
        // cursorRect() speaks in the viewport's coordinates, not the box's.
        const QPoint origin = box()->viewport()->mapToGlobal(before.topLeft());
        return {origin, QSize(width, before.height())};
    }
    [[nodiscard]] int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = box()->viewport()->mapFromGlobal(point);
        // cursorForPosition() finds a nearest position even for a point outside, so the viewport
        // is tested first.
        return box()->viewport()->rect().contains(local) ? box()->cursorForPosition(local).position() : -1;
    }
    void scrollToSubstring(int, int) override {}
    [[nodiscard]] QString attributes(int, int* start, int* end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }

    void deleteText(int start, int end) override { replaceText(start, end, {}); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override
    {
        // One edit, so one change of the text and one decoder run.
        QTextCursor cursor = range(start, end);
        // Inserting replaces the selected range, so an empty text deletes it and an empty range
        // makes this a plain insertion; deleteText() and insertText() rest on that.
        cursor.insertText(text);
        box()->setTextCursor(cursor);
    }

private:
    [[nodiscard]] InputBox* box() const { return static_cast<InputBox*>(widget()); }
    // The start becomes the anchor and the end the caret. Qt refuses a position outside the
    // document and leaves the cursor where it was, hence the clamping: in 5 characters, 3 to 9
    // selects 3 to 5.
    [[nodiscard]] QTextCursor range(int start, int end) const
    {
        const int count = characterCount();
        QTextCursor cursor(box()->document());
        cursor.setPosition(std::clamp(start, 0, count));
        cursor.setPosition(std::clamp(end, 0, count), QTextCursor::KeepAnchor);
        return cursor;
    }
    void select(int start, int end)
    {
        QTextCursor cursor = range(start, end);
        box()->setTextCursor(cursor);
    }
};

// Count, child and index all come from announced(), so they agree as long as the form's children
// do not change between calls.
class Form1Accessible final : public QAccessibleWidget {
public:
    explicit Form1Accessible(QWidget* form) : QAccessibleWidget(form, QAccessible::Window) {}

    [[nodiscard]] int childCount() const override { return static_cast<int>(announced().size()); }
    [[nodiscard]] QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> children = announced();
        return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children[index])
                                                     : nullptr;
    }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override
    {
        // An interface need not stand for a widget, so this is checked before the cast. A widget
        // that announced() leaves out gives -1 as well.
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return static_cast<int>(announced().indexOf(static_cast<QWidget*>(child->object())));
    }

private:
    // The child widgets in the order of the window's children, the mere drawings left out.
    [[nodiscard]] QList<QWidget*> announced() const
    {
        QList<QWidget*> children;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            // The form's actions are children but not widgets, and its menu of recent lines is a
            // window of its own.
            if (!child || child->isWindow() || qobject_cast<LineWidget*>(child))
                continue;
            // Tested on each call, so a label counts as soon as it has a text.
            if (auto* label = qobject_cast<QLabel*>(child); label && label->text().isEmpty())
                continue;
            if (qobject_cast<qtstart::Announcer*>(child) && child->isHidden())
                continue;
            children << child;
        }
        return children;
    }
};

// Qt tries the name of the object's own class and then those of its base classes, so a subclass is
// matched too. Null tells Qt to go on looking. Qt takes ownership of the interface returned.
QAccessibleInterface* form1Accessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(Form1::staticMetaObject.className()) && object && object->isWidgetType())
        return new Form1Accessible(static_cast<QWidget*>(object));
    if (className == QLatin1String(FieldBox::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new FieldBoxAccessible(static_cast<FieldBox*>(object));
    if (className == QLatin1String(InputBox::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new InputBoxAccessible(static_cast<InputBox*>(object));
    return nullptr;
}

}  // namespace

void installForm1Accessibility()
{
    // Qt skips a factory that it already has, so a second call adds nothing.
    QAccessible::installFactory(form1Accessible);
}

}  // namespace orvella::ui
