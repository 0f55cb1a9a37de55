#pragma once

#include <QString>
#include <QWidget>

namespace orvella::qtstart {

// Tells a screen reader a message at once, wherever the focus is. Qt 6.4 has no announcement
// of its own, and tells of a changed description without its new text, which Orca 43 then
// cannot say; an object of the notification role that becomes visible it says at once. The
// object draws nothing, takes no focus and lies outside the window's client area. Both the
// window and the chart tell through it; the first one made gives the class its role.
class Announcer : public QWidget {
    Q_OBJECT
public:
    explicit Announcer(QWidget* parent);

    // Says `message`; an empty message says nothing.
    void announce(const QString& message);
    // The message last announced.
    [[nodiscard]] QString message() const { return m_message; }

private:
    QString m_message;
};

}  // namespace orvella::qtstart
