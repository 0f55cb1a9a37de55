#include "ui/field_box.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include <QContextMenuEvent>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <QToolTip>

#include "ui/context_menu.h"
#include "ui/control_table.h"

namespace orvella::ui {

FieldBox::FieldBox(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setMaxLength(std::numeric_limits<int>::max());  // no length limit of its own
    setContextMenuPolicy(Qt::DefaultContextMenu);
    connect(this, &QLineEdit::cursorPositionChanged, this, &FieldBox::restartBlinking);
    connect(this, &QLineEdit::selectionChanged, this, qOverload<>(&QWidget::update));
    connect(QGuiApplication::styleHints(), &QStyleHints::cursorFlashTimeChanged, this,
            &FieldBox::restartBlinking);
}

QRect FieldBox::textRect() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    // QLineEdit keeps 2 pixels left and right and 1 above and below the text.
    constexpr int horizontalMargin = 2;
    constexpr int verticalMargin = 1;
    return style()
        ->subElementRect(QStyle::SE_LineEditContents, &option, this)
        .marginsRemoved(textMargins())
        .adjusted(horizontalMargin, verticalMargin, -horizontalMargin, -verticalMargin);
}

QRect FieldBox::characterRect(int offset) const
{
    const QString shown = displayText();
    if (offset < 0 || offset >= shown.size())
        return {};
    // The line edit lays its text out as one line in its font, in the direction of the text.
    // The same layout here tells where each character lies, and the caret, which the line
    // edit places itself, tells where the line edit put that layout.
    QTextLayout layout(shown, font());
    QTextOption option = layout.textOption();
    option.setTextDirection(Qt::LayoutDirectionAuto);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const QRect caret = cursorRect();
    const int origin = caret.left() + caret.width() / 2 - qRound(line.cursorToX(cursorPosition()));
    QRectF glyphs;
    for (const QGlyphRun& run : line.glyphRuns(offset, 1))
        glyphs |= run.boundingRect();
    if (glyphs.isEmpty()) {
        // A character without glyphs of its own (inside a cluster): the caret's place there.
        const qreal x = line.cursorToX(offset);
        glyphs = QRectF(x, 0, 0, 0);
    }
    const QRect area = textRect();
    const int left = origin + qRound(glyphs.left());
    return {left, area.top(), std::max(1, origin + qRound(glyphs.right()) - left), area.height()};
}

void FieldBox::showLimitSign(std::optional<form::LimitSign> sign)
{
    const auto same = [](const form::LimitSign& a, const form::LimitSign& b) {
        const auto rgb = [](form::Rgb c) { return std::tuple(c.red, c.green, c.blue); };
        return rgb(a.colours.background) == rgb(b.colours.background) &&
               rgb(a.colours.text) == rgb(b.colours.text) && a.above == b.above && a.triangles == b.triangles;
    };
    if (sign.has_value() == m_limitSign.has_value() && (!sign || same(*sign, *m_limitSign)))
        return;        // a new palette costs a repaint and a round of Qt's palette propagation
    if (!m_limitSign)  // the box's own look, before the first limit's colours
        m_ownPalette = testAttribute(Qt::WA_SetPalette) ? std::optional(palette()) : std::nullopt;
    m_limitSign = sign;
    if (!sign) {
        // A box without a palette of its own follows the window's again.
        setPalette(m_ownPalette.value_or(QPalette()));
        m_ownPalette.reset();
        return;
    }
    QPalette marked = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        marked.setColor(group, QPalette::Base, toQColor(sign->colours.background));
        marked.setColor(group, QPalette::Text, toQColor(sign->colours.text));
    }
    setPalette(marked);
    update();
}

std::pair<qreal, qreal> FieldBox::textSpan() const
{
    // Laid out as the line edit lays out its one line; the caret, which the line edit places
    // itself, tells where it put that layout.
    QTextLayout layout(displayText(), font());
    QTextOption option = layout.textOption();
    option.setTextDirection(Qt::LayoutDirectionAuto);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const QRect caret = cursorRect();
    const qreal origin = caret.left() + caret.width() / 2 - std::round(line.cursorToX(cursorPosition()));
    return {origin + line.naturalTextRect().left(), line.naturalTextWidth()};
}

FieldBox::CutEnds FieldBox::cutEnds() const
{
    if (text().isEmpty())
        return {};
    const QRect area = textRect();
    const auto [left, width] = textSpan();
    if (width <= area.width())
        return {};  // a text that fits is shown whole
    // Half a pixel either way is rounding, not a cut.
    const bool leftCut = left < area.left() - 0.5;
    const bool rightCut = left + width > area.right() + 1.5;
    const bool rightToLeft = text().isRightToLeft();
    return {rightToLeft ? rightCut : leftCut, rightToLeft ? leftCut : rightCut};
}

QString FieldBox::toolTipShown() const
{
    const CutEnds cut = cutEnds();
    QStringList parts;
    if (cut.start || cut.end)
        parts << text();
    if (!toolTip().isEmpty())
        parts << toolTip();
    return parts.join(u'\n');
}

void FieldBox::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    const CutEnds cut = cutEnds();
    if (cut.start || cut.end)
        paintCutMarks(painter, cut);
    if (m_limitSign)
        paintLimitSign(painter, *m_limitSign);
    // Qt hides the caret of a read-only line edit; draw it where Qt would draw it.
    if (!hasFocus() || !m_caretShown)
        return;
    // Qt's cursor rectangle reaches 5 pixels left and 4 right of the caret's column, and the
    // column is the first free one after the glyph before it; its centre rounded down would
    // lie on that glyph.
    const QRect cursor = cursorRect();
    const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    painter.fillRect(QRect(cursor.left() + cursor.width() / 2, cursor.top(), width, cursor.height()),
                     palette().text());
}

void FieldBox::paintLimitSign(QPainter& painter, const form::LimitSign& sign) const
{
    const QColor border = toQColor(form::kSignBorderColour);
    const QRect box = rect();
    constexpr int thick = form::kSignBorder;
    painter.fillRect(QRect(box.left(), box.top(), box.width(), thick), border);
    painter.fillRect(QRect(box.left(), box.bottom() - thick + 1, box.width(), thick), border);
    painter.fillRect(QRect(box.left(), box.top(), thick, box.height()), border);
    painter.fillRect(QRect(box.right() - thick + 1, box.top(), thick, box.height()), border);

    // Below the top border at the right end, above the line of text.
    constexpr qreal w = form::kSignWidth;
    constexpr qreal h = form::kSignHeight;
    const qreal top = box.top() + thick;
    const qreal base = sign.above ? top + h : top;
    const qreal apex = sign.above ? top : top + h;
    qreal right = box.right() + 1 - thick - form::kSignInset;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(toQColor(sign.colours.text));
    for (int i = 0; i < sign.triangles; ++i, right -= w + form::kSignGap) {
        const QPointF corners[] = {{right - w, base}, {right, base}, {right - w / 2, apex}};
        painter.drawPolygon(corners, 3);
    }
    painter.restore();
}

void FieldBox::paintCutMarks(QPainter& painter, CutEnds cut) const
{
    // Three dots on the text's baseline at each end where the text goes on, as the Windows
    // build marks a cut text: drawn, since at this size the faces run the dots of U+2026
    // together into a bar.
    const QRect area = textRect();
    const QFontMetrics metrics(font());
    const int dot = font().bold() ? 2 : 1;
    const int width = 7 * dot;  // a gap, then dot, gap, dot, gap, dot, gap
    const int baseline = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
    const bool rightToLeft = text().isRightToLeft();
    for (const bool atStart : {true, false}) {
        if (atStart ? !cut.start : !cut.end)
            continue;
        const bool left = atStart != rightToLeft;
        const QRect cell(left ? area.left() : area.right() + 1 - width, area.top(), width, area.height());
        painter.fillRect(cell, palette().base());
        for (int i = 0; i < 3; ++i)
            painter.fillRect(QRect(cell.left() + dot + 2 * i * dot, baseline - dot, dot, dot),
                             palette().text());
    }
}

bool FieldBox::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const QString shown = toolTipShown();
        if (shown.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), shown, this);
        return true;
    }
    return QLineEdit::event(event);
}

void FieldBox::focusInEvent(QFocusEvent* event)
{
    // A line edit reached by Tab selects its text in this handler, and Qt tells assistive
    // technology of the new focus only after it: a screen reader would read the selection,
    // then the box with its value again. Selected once Qt has told of the focus, the text is
    // read once, with the box.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason &&
        reason != Qt::ShortcutFocusReason) {
        QLineEdit::focusInEvent(event);
    } else {
        QFocusEvent unselecting(event->type(), Qt::OtherFocusReason);
        QLineEdit::focusInEvent(&unselecting);
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (hasFocus() && !hasSelectedText())
                    selectAll();
                // From the keyboard, the tool tip shows as the mouse would show it: a limit's
                // reason, the whole of a cut text.
                if (hasFocus() && !toolTipShown().isEmpty())
                    QToolTip::showText(mapToGlobal(QPoint(0, height())), toolTipShown(), this);
            },
            Qt::QueuedConnection);
    }
    restartBlinking();
}

void FieldBox::focusOutEvent(QFocusEvent* event)
{
    if (QToolTip::isVisible() && !underMouse())
        QToolTip::hideText();
    // A line edit drops its selection as the focus leaves, and a screen reader would say
    // "Text unselected" of the box being left before it reads the next one. The selection is
    // dropped without telling: the box is read afresh, selection and all, when it next has
    // the focus.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || !hasSelectedText()) {
        QLineEdit::focusOutEvent(event);
    } else {
        QFocusEvent keeping(event->type(), Qt::ActiveWindowFocusReason);
        QLineEdit::focusOutEvent(&keeping);
        deselectQuietly();
    }
    restartBlinking();
}

void FieldBox::deselectQuietly()
{
    // The line edit's text control, a child of its own, tells of every change of the
    // selection; where Qt keeps it elsewhere the deselection is told as usual.
    QObject* control = nullptr;
    for (QObject* child : children()) {
        if (qstrcmp(child->metaObject()->className(), "QWidgetLineControl") == 0)
            control = child;
    }
    const QSignalBlocker quiet(control);
    deselect();
    update();
}

void FieldBox::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_blink.timerId()) {
        QLineEdit::timerEvent(event);
        return;
    }
    m_caretShown = !m_caretShown;
    update();
}

void FieldBox::contextMenuEvent(QContextMenuEvent* event)
{
    popUpInWindowFont(createStandardContextMenu(), this, event->globalPos(),
                      event->reason() == QContextMenuEvent::Keyboard);
}

void FieldBox::keyPressEvent(QKeyEvent* event)
{
    if (!isContextMenuKey(*event)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QPoint caret = cursorRect().center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, caret, mapToGlobal(caret), event->modifiers());
    contextMenuEvent(&menu);
}

void FieldBox::restartBlinking()
{
    m_blink.stop();
    m_caretShown = hasFocus();
    // Half the flash time visible, half hidden; below 2 ms the platform wants no blinking.
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    if (m_caretShown && flashTime >= 2)
        m_blink.start(flashTime / 2, this);
    update();
}

}  // namespace orvella::ui
