#pragma once

#include <optional>

#include <QBasicTimer>
#include <QLineEdit>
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

    // Paints the box in a limit's colours, or with nullopt in its own colours again, exactly
    // as before the first limit.
    void showLimitColours(std::optional<form::LimitColours> colours);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Shows the caret while the box has the focus and starts it blinking anew, as a line edit
    // does after every move of its cursor.
    void restartBlinking();
    // Drops the selection without telling assistive technology.
    void deselectQuietly();

    QBasicTimer m_blink;
    bool m_caretShown = false;
    std::optional<QPalette> m_ownPalette;  // a palette set before the first limit's colours
    std::optional<form::LimitColours> m_limitColours;
};

}  // namespace orvella::ui
