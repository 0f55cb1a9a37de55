#pragma once

#include <optional>
#include <utility>

#include <QBasicTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>

#include "form/limit_colours.h"

namespace orvella::ui {

// A read-only text box that looks editable: it takes the focus, shows a caret that blinks
// like the input box's, lets the user select and copy, and keeps exactly the text the
// program sets.
class FieldBox : public QLineEdit {
    Q_OBJECT
public:
    explicit FieldBox(QWidget* parent = nullptr);

    // Where the text is drawn: inside the frame and Qt's fixed text margins.
    [[nodiscard]] QRect textRect() const;
    // Where the character at `offset` of the text is drawn, in bidi order; empty for an
    // offset outside the text.
    [[nodiscard]] QRect characterRect(int offset) const;

    // Shows a limit's colours and sign (form/limit_colours.h), or with nullopt the box's own
    // look again, exactly as before the first limit.
    void showLimitSign(std::optional<form::LimitSign> sign);

    // Which ends of the text lie beyond the text's room, as the box now shows it: those show
    // three dots, and the tool tip gives the whole text.
    struct CutEnds {
        bool start = false;
        bool end = false;
    };
    [[nodiscard]] CutEnds cutEnds() const;
    // What the tool tip shows: the whole text where it is cut, then the tool tip set (a
    // limit's reason); empty where there is neither.
    [[nodiscard]] QString toolTipShown() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Shows the caret while the box has the focus and starts it blinking anew, as a line edit
    // does after every move of its cursor.
    void restartBlinking();
    // Drops the selection without telling assistive technology.
    void deselectQuietly();

    QBasicTimer m_blink;
    bool m_caretShown = false;
    // The line edit's horizontal placement of its text: the text's left end in the box's
    // coordinates, and its width.
    [[nodiscard]] std::pair<qreal, qreal> textSpan() const;
    void paintLimitSign(QPainter& painter, const form::LimitSign& sign) const;
    void paintCutMarks(QPainter& painter, CutEnds cut) const;

    std::optional<QPalette> m_ownPalette;  // a palette set before the first limit's colours
    std::optional<form::LimitSign> m_limitSign;
};

}  // namespace orvella::ui
