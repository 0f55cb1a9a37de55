#pragma once

#include <QLineEdit>

namespace orvella::ui {

// A read-only text box that looks editable: it takes the focus, shows the caret, lets the
// user select and copy, and keeps exactly the text the program sets.
class FieldBox : public QLineEdit {
    Q_OBJECT
public:
    explicit FieldBox(QWidget* parent = nullptr);

    // Where the text is drawn: inside the frame and Qt's fixed text margins.
    [[nodiscard]] QRect textRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvella::ui
