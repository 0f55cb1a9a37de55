// What assistive technology learns of the window through Qt's accessibility interfaces.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "tests/support/sample_frames.h"
#include "ui/line_widget.h"
#include "ui/main_window.h"

using namespace orvella;
using namespace orvella::ui;

// Each test asks Qt for the accessible interface of a widget in a real, shown Form1 and compares
// what it reports with the widget itself. Qt Test runs init() and cleanup() around every test
// function and every data row, so each starts with a new window and no text or selection carries
// over. Functions ending in _data supply the rows for the function of the same name.
class AccessibilityTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Form1> m_form;

    Form1& form() { return *m_form; }

    // -1 stands for Text2, -2 for Text3.
    QWidget* box(int index) const
    {
        // Text2 and Text3 are single boxes outside the Text1 array, so the data rows reach them by
        // negative numbers; from 0 on, the number is the Text1 index.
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
        // setFocus() gives a widget the keyboard focus only in an active window, so the tests wait
        // for that. A failure here makes Qt Test skip the test function.
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }
    // Qt owns the interfaces that queryAccessibleInterface() returns and drops them with their
    // widgets, so the tests neither delete them nor keep them beyond one run.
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
        // The position in this list is the index of the Text1 box, so the order matters: entry 5,
        // "GPS sec of week", belongs to Text1(5). An empty unit means that the box must report no
        // description.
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
        // Reads rows[i] for each slot, so a new slot needs its entry in the list above.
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
        // The fetched variable `box` hides the method of that name, hence this->box.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(this->box(box));
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(iface->text(QAccessible::Description), unit);
        // Only Text2 takes input. The other boxes have the same role, EditableText, and differ
        // from it by their state: read-only, yet still focusable so that the keyboard can reach
        // their values.
        const bool input = box == -1;
        QCOMPARE(bool(iface->state().readOnly), !input);
        QCOMPARE(bool(iface->state().editable), input);
        QVERIFY(iface->state().focusable);
        QVERIFY(iface->textInterface());
        // Reached from the window, and the window from it.
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form());
        QCOMPARE(iface->parent(), window);
        // indexOfChild() gives −1 for an interface that is not a child, so this and the next check
        // prove the link in both directions.
        const int index = window->indexOfChild(iface);
        QVERIFY(index >= 0);
        QCOMPARE(window->child(index), iface);
        if (box >= 0) {
            // In a Label relation the first object of the pair is the label, so the box must point
            // to the Label1 with its own index, and to no second one.
            const auto labels = iface->relations(QAccessible::Label);
            QCOMPARE(labels.size(), 1);
            QCOMPARE(labels.front().first->object(), form().Label1(box));
        }
    }

    void fieldBoxReadsItsTextAndSelection()
    {
        // The frame goes in by clipboard and Ctrl+V, as a user would paste it, and the decoder
        // then fills the field boxes.
        QApplication::clipboard()->setText(QString::fromStdU16String(samples::fullFrame()));
        form().Text2()->setFocus();
        QTest::keyClick(form().Text2(), Qt::Key_V, Qt::ControlModifier);
        QAccessibleTextInterface* text =
            QAccessible::queryAccessibleInterface(form().Text1(5))->textInterface();
        QCOMPARE(text->characterCount(), 12);
        QCOMPARE(text->text(0, 12), QString("345678.50000"));
        // The end offset is exclusive: 7 to 12 are the five characters after the point.
        QCOMPARE(text->text(7, 12), QString("50000"));
        // The first argument is the number of the selection, and a line box has just one, 0.
        // Offsets 2 to 6 of "345678.50000" are "5678".
        text->setSelection(0, 2, 6);
        QCOMPARE(form().Text1(5)->selectedText(), QString("5678"));
        // Starting from −1, an offset that selection() leaves unset cannot pass for a right one.
        int start = -1;
        int end = -1;
        text->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(2, 6));
        // The characters lie in the box, left to right, and a point finds its character again.
        const QRect first = text->characterRect(0);
        const QRect last = text->characterRect(11);
        // characterRect() answers in screen coordinates, so the box is mapped to the screen before
        // the two are compared.
        const QRect box(form().Text1(5)->mapToGlobal(QPoint(0, 0)), form().Text1(5)->size());
        QVERIFY(box.contains(first) && box.contains(last) && first.left() < last.left());
        QCOMPARE(text->offsetAtPoint(last.center()), 11);
        QCOMPARE(text->text(0, 12), form().Text1(5)->text());  // reading changed nothing
    }

    // A screen reader reads a line at a time: the input box gives its lines of text, not the
    // lines it wraps them to, so that a beacon line (two lines on screen) is read whole.
    void inputBoxGivesItsLinesOfText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("line");
        const QString frame = QString::fromStdU16String(samples::fullFrame());
        QTest::newRow("a beacon line, at its start") << frame << 0 << frame;
        // The frame has 122 characters, so offset 122 is the caret's place behind the last one and
        // must still find the line.
        QTest::newRow("a beacon line, at its end") << frame << 122 << frame;
        // A line that ends in a break includes it, and the last line has none. In "F1A\nF2B" the
        // break is at offset 3, so offset 5 lies in "F2B"; in the row with the empty line, offset
        // 4 is the second break, which is that whole line.
        QTest::newRow("the first of two lines, with its break") << "F1A\nF2B" << 1 << "F1A\n";
        QTest::newRow("the second of two lines") << "F1A\nF2B" << 5 << "F2B";
        QTest::newRow("an empty line between two") << "F1A\n\nF2B" << 4 << "\n";
    }
    void inputBoxGivesItsLinesOfText()
    {
        QFETCH(QString, text);
        QFETCH(int, offset);
        QFETCH(QString, line);
        InputBox* text2 = form().Text2();
        text2->setPlainText(text);
        // Only the beacon rows are this long. Two lines on screen are what makes them a test: if
        // the text did not wrap, the wrapped line and the line of text would be the same.
        if (text.size() == 122)  // the beacon line wraps on screen
            QCOMPARE(text2->document()->firstBlock().layout()->lineCount(), 2);
        QAccessibleTextInterface* reader = QAccessible::queryAccessibleInterface(text2)->textInterface();
        // The document counts a closing paragraph separator of its own, which must not show up in
        // this count.
        QCOMPARE(reader->characterCount(), text.size());
        int start = -1;
        int end = -1;
        QCOMPARE(reader->textAtOffset(offset, QAccessible::LineBoundary, &start, &end), line);
        QCOMPARE(reader->text(start, end), line);
        QVERIFY(QAccessible::queryAccessibleInterface(text2)->state().multiLine);
    }

    void aVeryLongLineIsGivenByItsWrappedLines()
    {
        // Past 1,000 characters a screen reader gets the wrapped line at the offset, as from
        // Qt's own interface, rather than megabytes at each move of the caret.
        InputBox* text2 = form().Text2();
        text2->setPlainText(QString(5000, u'7'));
        QAccessibleTextInterface* reader = QAccessible::queryAccessibleInterface(text2)->textInterface();
        int start = -1;
        int end = -1;
        const QString line = reader->textAtOffset(2500, QAccessible::LineBoundary, &start, &end);
        // The limits are loose since the wrapped length depends on the font and the box's width;
        // they only have to tell one wrapped line from the 5,000 characters of the whole.
        QVERIFY2(line.size() > 50 && line.size() < 200, qPrintable(QString::number(line.size())));
        QVERIFY(start <= 2500 && 2500 < end);
        QCOMPARE(end - start, line.size());
    }

    void theInputBoxIsEditedThroughItsInterface()
    {
        // One replacement of the whole text is one change, and so one decoder run.
        InputBox* text2 = form().Text2();
        text2->setPlainText("not a frame");
        // Read after setPlainText(), so that a run caused by the starting text is not counted.
        const long runs = form().decoderRuns();
        QAccessibleEditableTextInterface* editor =
            QAccessible::queryAccessibleInterface(text2)->editableTextInterface();
        QVERIFY(editor);
        // "not a frame" has 11 characters, so 0 to 11 replaces all of it. A deletion followed by
        // an insertion would be two changes and fail the count below.
        editor->replaceText(0, 11, QString::fromStdU16String(samples::fullFrame()));
        QCOMPARE(form().decoderRuns(), runs + 1);
        QCOMPARE(form().Text1(0)->text(), QString("ORVE1"));
        editor->deleteText(0, 1);
        QCOMPARE(text2->toPlainText(), QString::fromStdU16String(samples::fullFrame()).mid(1));
        // Puts back the F that deleteText() took from the start, so the text is the full frame
        // again.
        editor->insertText(0, "F");
        QCOMPARE(text2->beaconText(), QString::fromStdU16String(samples::fullFrame()));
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
        // The Text1 boxes plus Text2 and Text3.
        QCOMPARE(boxes, kSlotCount + 2);
        QVERIFY(window->indexOfChild(QAccessible::queryAccessibleInterface(form().Line(1))) < 0);
        // Label2(0) goes with "Satellite", which has no unit, and so is left out, while Label2(5)
        // goes with the seconds and must be there.
        QVERIFY(window->indexOfChild(QAccessible::queryAccessibleInterface(form().Label2(0))) < 0);
        QVERIFY(window->indexOfChild(QAccessible::queryAccessibleInterface(form().Label2(5))) >= 0);
    }
};

// Supplies main() with the application object and runs the private slots. The moc output has to be
// included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
