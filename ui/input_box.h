#pragma once

#include <QPlainTextEdit>
#include <QString>

namespace orvella::ui {

// The multi-line input box: wraps anywhere at its width, has no scroll bars, leaves Tab and
// Shift+Tab to move the focus, and has the frame of the single-line boxes, focus included.
class InputBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit InputBox(QWidget* parent = nullptr);

    // The whole text exactly as the user left it, every line break as CR LF.
    [[nodiscard]] QString beaconText() const;
    // The length of beaconText(), known without building it.
    [[nodiscard]] qsizetype beaconLength() const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace orvella::ui
