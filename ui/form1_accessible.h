#pragma once

namespace orvella::ui {

// Lets assistive technology see Form1 as a window named by its caption, whose children are
// the boxes and the labels that show a caption (the arrow's lines and the unit labels without
// caption are drawing only), and the field boxes as read-only texts. Installing it twice does
// no harm.
void installForm1Accessibility();

}  // namespace orvella::ui
