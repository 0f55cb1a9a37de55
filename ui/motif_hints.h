#pragma once

#include <QWidget>

namespace orvella::ui {

// Takes the resize function and the resize handle out of the Motif window-manager hints of a
// top-level window on X11, where Qt offers both to every framed window, fixed size or not.
// Does nothing on other platforms or before the window has its native window.
void dropResizeFromMotifHints(QWidget* window);

}  // namespace orvella::ui
