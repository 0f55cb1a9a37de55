#include "ui/form1_accessible.h"

#include <QAccessibleWidget>
#include <QLabel>

#include "ui/field_box.h"
#include "ui/line_widget.h"
#include "ui/main_window.h"

namespace orvella::ui {
namespace {

// A field box as a text that can be read, selected and copied but not edited; Qt's own line
// edit interface calls every line edit editable, read-only or not.
class FieldBoxAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit FieldBoxAccessible(FieldBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.selectableText = true;
        return state;
    }
    [[nodiscard]] QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Value ? box()->text() : QAccessibleWidget::text(kind);
    }

    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        if (index == 0 && box()->hasSelectedText()) {
            *start = box()->selectionStart();
            *end = *start + box()->selectionLength();
        }
    }
    [[nodiscard]] int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { box()->setSelection(start, end - start); }
    void removeSelection(int index) override
    {
        if (index == 0)
            box()->deselect();
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0)
            box()->setSelection(start, end - start);
    }
    [[nodiscard]] int cursorPosition() const override { return box()->cursorPosition(); }
    void setCursorPosition(int position) override { box()->setCursorPosition(position); }
    [[nodiscard]] QString text(int start, int end) const override
    {
        return box()->text().mid(start, end - start);
    }
    [[nodiscard]] int characterCount() const override { return static_cast<int>(box()->text().size()); }
    [[nodiscard]] QRect characterRect(int offset) const override
    {
        const QRect rect = box()->characterRect(offset);
        return rect.isEmpty() ? rect : rect.translated(box()->mapToGlobal(QPoint(0, 0)));
    }
    [[nodiscard]] int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = box()->mapFromGlobal(point);
        return box()->rect().contains(local) ? box()->cursorPositionAt(local) : -1;
    }
    void scrollToSubstring(int, int) override {}
    [[nodiscard]] QString attributes(int, int* start, int* end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    [[nodiscard]] FieldBox* box() const { return static_cast<FieldBox*>(widget()); }
};

class Form1Accessible final : public QAccessibleWidget {
public:
    explicit Form1Accessible(QWidget* form) : QAccessibleWidget(form, QAccessible::Window) {}

    [[nodiscard]] int childCount() const override { return static_cast<int>(announced().size()); }
    [[nodiscard]] QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> children = announced();
        return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children[index])
                                                     : nullptr;
    }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return static_cast<int>(announced().indexOf(static_cast<QWidget*>(child->object())));
    }

private:
    // The child widgets in the order of the window's children, the mere drawings left out.
    [[nodiscard]] QList<QWidget*> announced() const
    {
        QList<QWidget*> children;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (!child || child->isWindow() || qobject_cast<LineWidget*>(child))
                continue;
            if (auto* label = qobject_cast<QLabel*>(child); label && label->text().isEmpty())
                continue;
            children << child;
        }
        return children;
    }
};

QAccessibleInterface* form1Accessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(Form1::staticMetaObject.className()) && object && object->isWidgetType())
        return new Form1Accessible(static_cast<QWidget*>(object));
    if (className == QLatin1String(FieldBox::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new FieldBoxAccessible(static_cast<FieldBox*>(object));
    return nullptr;
}

}  // namespace

void installForm1Accessibility()
{
    QAccessible::installFactory(form1Accessible);
}

}  // namespace orvella::ui
