/*
 * Rewrites the _MOTIF_WM_HINTS property of a window in place, over the XCB connection that Qt
 * itself uses: it reads the five words, clears the two resize bits and writes all five back. Any
 * check that fails returns early and leaves the property as it was. Without ORVELLA_HAVE_XCB the
 * same function is an empty stub, so callers need no condition of their own.
 */
#include "ui/motif_hints.h"

#ifdef ORVELLA_HAVE_XCB
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include <QGuiApplication>
#include <xcb/xcb.h>
#endif

namespace orvella::ui {

#ifdef ORVELLA_HAVE_XCB
namespace {

// The property's five 32-bit words: flags, functions, decorations, input mode, status.
constexpr std::uint32_t kFunctionResize = 1U << 1;    // in the functions word
constexpr std::uint32_t kDecorationResize = 1U << 2;  // the resize handle, in the decorations word

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

}  // namespace

void dropResizeFromMotifHints(QWidget* window)
{
    // Qt's offscreen platform answers as X11 too, without a connection.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    // The attribute is tested before winId(), which would otherwise create the native window as a
    // side effect.
    if (!connection || QGuiApplication::platformName() != QLatin1String("xcb") ||
        !window->testAttribute(Qt::WA_WState_Created))
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    static constexpr char kName[] = "_MOTIF_WM_HINTS";
    // The 1 asks for an existing atom only, and sizeof less one leaves out the terminator: 15
    // characters.
    const ReplyPtr<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof kName - 1, kName), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return;  // no hints were set
    const ReplyPtr<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, atom->atom, atom->atom, 0, 5), nullptr));
    std::array<std::uint32_t, 5> hints{};
    // A missing property comes back with format 0; a complete one is 20 bytes long.
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) != sizeof hints)
        return;
    std::memcpy(hints.data(), xcb_get_property_value(property.get()), sizeof hints);
    // Only one bit goes: a functions word of 0x2E becomes 0x2C.
    hints[1] &= ~kFunctionResize;
    hints[2] &= ~kDecorationResize;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom->atom, atom->atom, 32, hints.size(),
                        hints.data());
    // The change is merely queued until the flush sends it.
    xcb_flush(connection);
}
#else
void dropResizeFromMotifHints(QWidget*)
{
}
#endif

}  // namespace orvella::ui
