#pragma once

#include <string>
#include <string_view>

namespace orvella {

// The four operations of the window that the decoder uses, and nothing else.
class BeaconDisplay {
public:
    virtual ~BeaconDisplay() = default;
    // The whole text of the input box Text2, or the empty text where its length alone rules
    // out a frame (a window spares itself copying a huge paste); the view lives until Text2
    // changes or the next call of text2(), so setting the other boxes leaves it valid.
    [[nodiscard]] virtual std::u16string_view text2() = 0;
    // Replaces the text of the field box Text1(index), index 0 to 19.
    virtual void setText1(int index, std::u16string_view text) = 0;
    // Exactly the text last set into Text1(index); the view lives until that box is set or
    // read again.
    [[nodiscard]] virtual std::u16string_view text1(int index) = 0;
    // Replaces the text of the time box Text3.
    virtual void setText3(std::u16string_view text) = 0;
};

}  // namespace orvella
