// What assistive technology learns of the window through Qt's accessibility interfaces.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "tests/support/sample_frames.h"
#include "ui/line_widget.h"
#include "ui/main_window.h"

using namespace orvella;
using namespace orvella::ui;

class AccessibilityTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Form1> m_form;

    Form1& form() { return *m_form; }

    // -1 stands for Text2, -2 for Text3.
    QWidget* box(int index) const
    {
        if (index == -1)
            return m_form->Text2();
        if (index == -2)
            return m_form->Text3();
        return m_form->Text1(index);
    }

private slots:
    void init()
    {
        m_form = std::make_unique<Form1>(std::make_unique<IsoFormat>());
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }
    void cleanup() { m_form.reset(); }

    void windowIsAWindowNamedByItsCaption()
    {
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form());
        QVERIFY(window);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name),
                 QString("Tamrik - Orvella Beacon Message Converter  V. 1.1"));
    }

    void everyBoxHasANameAndItsUnit_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("unit");
        const QList<std::pair<const char*, const char*>> rows{
            {"Satellite", ""},
            {"Satellite Mode", ""},
            {"Crosslink Enabled", ""},
            {"Thruster Enabled", ""},
            {"GPS Week", ""},
            {"GPS sec of week", "seconds"},
            {"x (WGS84)", "metres"},
            {"y (WGS84)", "metres"},
            {"z (WGS84)", "metres"},
            {"dr_x (ECEF)", "metres"},
            {"dr_y (ECEF)", "metres"},
            {"dr_z (ECEF)", "metres"},
            {"Battery Voltage", "volts"},
            {"5V Bus Voltage", "volts"},
            {"12V Bus Voltage", "volts"},
            {"Battery Temp", "degrees Celsius"},
            {"AVR1 Temp", "degrees Celsius"},
            {"AVR2 Temp", "degrees Celsius"},
            {"COMM Box Temp", "degrees Celsius"},
            {"VREG Box Temp", "degrees Celsius"},
        };
        for (int i = 0; i < kSlotCount; ++i)
            QTest::newRow(qPrintable(QString("Text1(%1)").arg(i)))
                << i << QString(rows[i].first) << QString(rows[i].second);
        QTest::newRow("Text2") << -1 << "Beacon line"
                               << "";
        QTest::newRow("Text3") << -2 << "GPS time (UTC)"
                               << "";
    }
    void everyBoxHasANameAndItsUnit()
    {
        QFETCH(int, box);
        QFETCH(QString, name);
        QFETCH(QString, unit);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(this->box(box));
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(iface->text(QAccessible::Description), unit);
        const bool input = box == -1;
        QCOMPARE(bool(iface->state().readOnly), !input);
        QCOMPARE(bool(iface->state().editable), input);
        QVERIFY(iface->state().focusable);
        QVERIFY(iface->textInterface());
        // Reached from the window, and the window from it.
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form());
        QCOMPARE(iface->parent(), window);
        const int index = window->indexOfChild(iface);
        QVERIFY(index >= 0);
        QCOMPARE(window->child(index), iface);
        if (box >= 0) {
            const auto labels = iface->relations(QAccessible::Label);
            QCOMPARE(labels.size(), 1);
            QCOMPARE(labels.front().first->object(), form().Label1(box));
        }
    }

    void fieldBoxReadsItsTextAndSelection()
    {
        QApplication::clipboard()->setText(QString::fromStdU16String(samples::fullFrame()));
        form().Text2()->setFocus();
        QTest::keyClick(form().Text2(), Qt::Key_V, Qt::ControlModifier);
        QAccessibleTextInterface* text =
            QAccessible::queryAccessibleInterface(form().Text1(5))->textInterface();
        QCOMPARE(text->characterCount(), 12);
        QCOMPARE(text->text(0, 12), QString("345678.50000"));
        QCOMPARE(text->text(7, 12), QString("50000"));
        text->setSelection(0, 2, 6);
        QCOMPARE(form().Text1(5)->selectedText(), QString("5678"));
        int start = -1;
        int end = -1;
        text->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(2, 6));
        // The characters lie in the box, left to right, and a point finds its character again.
        const QRect first = text->characterRect(0);
        const QRect last = text->characterRect(11);
        const QRect box(form().Text1(5)->mapToGlobal(QPoint(0, 0)), form().Text1(5)->size());
        QVERIFY(box.contains(first) && box.contains(last) && first.left() < last.left());
        QCOMPARE(text->offsetAtPoint(last.center()), 11);
        QCOMPARE(text->text(0, 12), form().Text1(5)->text());  // reading changed nothing
    }

    void drawingsAreNoObjects()
    {
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form());
        int boxes = 0;
        for (int i = 0; i < window->childCount(); ++i) {
            QObject* object = window->child(i)->object();
            QVERIFY2(!qobject_cast<LineWidget*>(object), "a line of the arrow");
            if (auto* label = qobject_cast<QLabel*>(object))
                QVERIFY2(!label->text().isEmpty(), "a unit label without caption");
            if (window->child(i)->role() == QAccessible::EditableText)
                ++boxes;
        }
        QCOMPARE(boxes, kSlotCount + 2);
        QVERIFY(window->indexOfChild(QAccessible::queryAccessibleInterface(form().Line(1))) < 0);
        QVERIFY(window->indexOfChild(QAccessible::queryAccessibleInterface(form().Label2(0))) < 0);
        QVERIFY(window->indexOfChild(QAccessible::queryAccessibleInterface(form().Label2(5))) >= 0);
    }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
