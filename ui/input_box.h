#pragma once

#include <QPlainTextEdit>
#include <QString>

namespace orvella::ui {

// The multi-line input box: wraps anywhere at its width, has no scroll bars, and leaves
// Tab and Shift+Tab to move the focus.
class InputBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit InputBox(QWidget* parent = nullptr);

    // The whole text exactly as the user left it, every line break as CR LF.
    [[nodiscard]] QString beaconText() const;
    // The length of beaconText(), known without building it.
    [[nodiscard]] qsizetype beaconLength() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace orvella::ui
