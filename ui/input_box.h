#pragma once

#include <QPlainTextEdit>
#include <QString>

namespace orvella::ui {

// Qt's word wrap looks for the end of a word before it breaks a word longer than a line, so
// a text without blanks costs it time that grows with the square of its length: an hour for
// ten million characters. Beyond this length the input box breaks lines anywhere, which
// shows a text without blanks exactly as word wrap does.
inline constexpr qsizetype kWordWrapLimit = 10'000;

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

signals:
    // After each paste or drop, once the change it made has been handled.
    void pasted();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void chooseWrapMode();
};

}  // namespace orvella::ui
