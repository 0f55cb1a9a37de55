// Drives the real window on Qt's offscreen platform: keystrokes, paste, Tab, what the boxes hold.
#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHash>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "tests/support/sample_frames.h"
#include "ui/control_table.h"
#include "ui/main_window.h"

using namespace orvella;
using namespace orvella::ui;

namespace {

QString q(std::u16string_view text)
{
    return QStringView(text.data(), static_cast<qsizetype>(text.size())).toString();
}

const QString kFrame = q(samples::fullFrame());
// Both samples are copied before main() runs, which QString allows without an application. The
// tests below count on a frame of 122 characters.
const QString kPlaceholder = q(samples::placeholderFrame());

// What the sample frame shows, box by box, with "." as separator.
const QStringList kFrameTexts{
    "ORVE1",        "A",
    "ON",           "OFF",
    "1620",         "345678.50000",
    "-2345678.901", "+4567890.123",
    "-3456789.012", "00000012.345",
    "-0000001.250", "00000000.000",
    "10.04",        "4.28",
    "3.94",         "25",
    "-12",          "0",
    "100",          "-999",
};

// Relative luminance and contrast ratio, as the Web Content Accessibility Guidelines define them.
double luminance(QColor c)
{
    // Brings an 8-bit value to 0..1 and undoes the sRGB curve, which is a straight line near black
    // and a power above it. The window's grey of 224 is 0.878 and comes out at about 0.745.
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white has luminance 1, black 0, and a grey the value of its
    // single channel.
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(QColor a, QColor b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black on
    // white gives 1.05 / 0.05 = 21, and two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The commonest colour of `area` in `image`, its background, and the strongest contrast of any
// of its pixels against it, its ink.
std::pair<QColor, double> backgroundAndInk(const QImage& image, QRect area)
{
    QHash<QRgb, int> counts;
    // Clips the area to the picture, because image.pixel() must not be asked outside it and some
    // unit labels reach past the window's edge. Widget coordinates serve as image pixels here,
    // which needs a pixel ratio of 1.
    area &= image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    // The strict comparison replaces the background only by a commoner colour, so on a tie the
    // first one met stays, in the hash's order.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(background))
            background = it.key();
    // 1.0 is the least contrast there is, so an area of a single colour reports no ink and fails
    // any readability limit.
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(QColor(it.key()), QColor(background)));
    return {QColor(background), best};
}

// The focus cycle of the text boxes, as the window's tab indices give it.
QList<QWidget*> focusCycle(const Form1& form)
{
    // Text2 comes second, between Text1(0) and Text1(1), and Text3 last, which makes kSlotCount +
    // 2 stops. The Tab tests index this list, so its order is the expected result.
    QList<QWidget*> cycle{form.Text1(0), form.Text2()};
    for (int i = 1; i < kSlotCount; ++i)
        cycle << form.Text1(i);
    cycle << form.Text3();
    return cycle;
}

// The focus tests compare these names instead of pointers, so a failure says which box had the
// focus. A widget that is no box gives its class name, and null gives "none".
QString boxName(const Form1& form, QWidget* widget)
{
    if (widget == form.Text2())
        return "Text2";
    if (widget == form.Text3())
        return "Text3";
    for (int i = 0; i < kSlotCount; ++i)
        if (widget == form.Text1(i))
            return QString("Text1(%1)").arg(i);
    return widget ? widget->metaObject()->className() : "none";
}

}  // namespace

// Every test works on a new window and mostly through real key events and the clipboard, so the
// boxes' own key handling is tested along with the decoding. decoderRuns() tells how often the
// text was decoded, beside what the boxes show.
class Form1Test : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Form1> m_form;

    Form1& form() { return *m_form; }

    // Goes through the clipboard and Ctrl+V, so the box's own paste handling runs. The text
    // replaces a selection or else goes in at the cursor, so a test that wants to swap the text
    // must select all of it first. The clipboard holds the pasted text afterwards.
    void paste(QWidget* box, const QString& text)
    {
        QApplication::clipboard()->setText(text);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    }

    // What a widget paints itself, transparent where it paints nothing.
    static QImage ownPixels(QWidget* widget)
    {
        QImage image(widget->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Leaving out DrawWindowBackground keeps the widget's background from being filled in, so
        // the pixels it does not paint itself stay transparent, and the overlap test can tell them
        // by their alpha.
        widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    // -1 stands for Text2, -2 for Text3.
    QWidget* box(int index)
    {
        if (index == -1)
            return form().Text2();
        if (index == -2)
            return form().Text3();
        return form().Text1(index);
    }

    // The pixel columns of a box where its caret is drawn: where it differs focused (the
    // caret shown) from unfocused.
    QList<int> caretColumns(FieldBox* field)
    {
        // The caret must be steady when this runs, or a picture taken in its dark phase would show
        // no difference. Looking inside textRect() alone keeps the focus frame, which changes too,
        // out of the result.
        field->setFocus();
        const QImage focused = field->grab().toImage();
        form().Text2()->setFocus();
        const QImage unfocused = field->grab().toImage();
        QList<int> columns;
        const QRect area = field->textRect();
        for (int x = area.left(); x <= area.right(); ++x)
            for (int y = area.top(); y <= area.bottom(); ++y)
                if (focused.pixel(x, y) != unfocused.pixel(x, y)) {
                    // One differing pixel is enough for a column, so each is listed once, from
                    // left to right.
                    columns << x;
                    break;
                }
        return columns;
    }

    void expectBoxesShowTheFrame()
    {
        // A failed QCOMPARE in a helper leaves just the helper: the test counts as failed, but its
        // caller goes on with the next line.
        for (int i = 0; i < kSlotCount; ++i)
            QCOMPARE(form().Text1(i)->text(), kFrameTexts[i]);
        // 345678.5 seconds are 4 days and 78.5 seconds, shown as 00:01:18 with the half second
        // dropped.
        QCOMPARE(form().Text3()->text(), QString("2011-01-27 00:01:18 UTC"));
    }

private slots:
    void init()
    {
        m_form = std::make_unique<Form1>(std::make_unique<IsoFormat>());
        m_form->show();
        // Waits for the window to be active and not merely exposed, because focus and shortcuts
        // work in the active window.
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }
    void cleanup() { m_form.reset(); }

    void startsEmptyWithTheFocusInTheFirstFieldBox()
    {
        QCOMPARE(boxName(form(), QApplication::focusWidget()), QString("Text1(0)"));
        for (int i = 0; i < kSlotCount; ++i)
            QVERIFY(form().Text1(i)->text().isEmpty());
        QVERIFY(form().Text2()->toPlainText().isEmpty());
        QVERIFY(form().Text3()->text().isEmpty());
        // Opening the window must not decode the empty text, so the tests below can count runs
        // from zero.
        QCOMPARE(form().decoderRuns(), 0);
    }

    void windowSettings()
    {
        QCOMPARE(form().windowTitle(), QString("Tamrik - Orvella Beacon Message Converter  V. 1.1"));
        QCOMPARE(form().size(), QSize(622, 277));
        // Equal limits leave no room for resizing, so the controls can keep fixed places.
        QCOMPARE(form().minimumSize(), form().maximumSize());
        const Qt::WindowFlags flags = form().windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(form().grab().toImage().pixelColor(1, 1), QColor(224, 224, 224));
    }

    // Starts from Text1(0), which has the focus in a new window, and sends each key to whichever
    // box has it by then. The last step has the index size % size = 0 and is back at the start. On
    // the way it shows that Text2 passes Tab on instead of inserting it.
    void tabCyclesForwardAndWraps()
    {
        const QList<QWidget*> cycle = focusCycle(form());
        for (int step = 1; step <= cycle.size(); ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(boxName(form(), QApplication::focusWidget()),
                     boxName(form(), cycle[step % cycle.size()]));
        }
    }

    void shiftTabCyclesBackwardAndWraps()
    {
        const QList<QWidget*> cycle = focusCycle(form());
        for (int step = 1; step <= cycle.size(); ++step) {
            // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still
            // set. The first step goes from Text1(0) to Text3, the end of the cycle.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(boxName(form(), QApplication::focusWidget()),
                     boxName(form(), cycle[(cycle.size() - step) % cycle.size()]));
        }
    }

    void typingInTheFirstFieldBoxRunsNothing()
    {
        QTest::keyClicks(form().Text1(0), "F123");
        QVERIFY(form().Text1(0)->text().isEmpty());
        QCOMPARE(form().decoderRuns(), 0);
    }

    void pasteFillsEveryBoxWithOneRun()
    {
        paste(form().Text2(), kFrame);
        // A paste is one change of the text, however many characters it brings, and so decodes
        // once; typing the same frame takes 122 runs.
        QCOMPARE(form().decoderRuns(), 1);
        expectBoxesShowTheFrame();
    }

    void typingFillsTheBoxesAtTheLastCharacter()
    {
        form().Text2()->setFocus();
        // Each key changes the text and runs the decoder, but 121 characters are one short of a
        // frame, so the boxes stay empty until the last one comes.
        QTest::keyClicks(form().Text2(), kFrame.left(121));
        QCOMPARE(form().decoderRuns(), 121);
        QVERIFY(form().Text1(0)->text().isEmpty());
        QVERIFY(form().Text3()->text().isEmpty());
        QTest::keyClicks(form().Text2(), kFrame.right(1));
        QCOMPARE(form().decoderRuns(), 122);
        expectBoxesShowTheFrame();
    }

    void textsThatAreNoFrameKeepTheLastFrame_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("enterAtEnd");
        QTest::addColumn<bool>("blankAtStart");
        QTest::newRow("a 123rd character") << "7" << false << false;
        QTest::newRow("Enter after the frame") << "" << true << false;
        QTest::newRow("a blank before the frame") << "" << false << true;
    }
    // Each row makes exactly one change to a decoded frame, which is why one more run is expected:
    // the decoder looks at the text, finds the wrong length and leaves the boxes alone.
    void textsThatAreNoFrameKeepTheLastFrame()
    {
        QFETCH(QString, keys);
        QFETCH(bool, enterAtEnd);
        QFETCH(bool, blankAtStart);
        paste(form().Text2(), kFrame);
        const long runs = form().decoderRuns();
        QTextCursor cursor = form().Text2()->textCursor();
        cursor.movePosition(blankAtStart ? QTextCursor::Start : QTextCursor::End);
        // textCursor() returns a copy, so moving it has no effect on the box until it is set
        // again.
        form().Text2()->setTextCursor(cursor);
        if (blankAtStart)
            QTest::keyClick(form().Text2(), Qt::Key_Space);
        // An empty string sends no key at all, so the rows for Enter and for the blank do just
        // their own change.
        QTest::keyClicks(form().Text2(), keys);
        if (enterAtEnd)
            QTest::keyClick(form().Text2(), Qt::Key_Return);
        QCOMPARE(form().decoderRuns(), runs + 1);
        // One more character or blank makes 123, and Enter makes 124, as a line break counts as CR
        // LF.
        QVERIFY(form().Text2()->beaconText().size() > 122);
        expectBoxesShowTheFrame();
    }

    void lineBreakCountsAsTwoCharacters_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Enter") << Qt::KeyboardModifiers{};
        // Shift+Enter puts a line separator into the paragraph where Enter starts a new one; both
        // must read as CR LF.
        QTest::newRow("Shift+Enter") << Qt::KeyboardModifiers{Qt::ShiftModifier};
    }
    void lineBreakCountsAsTwoCharacters()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        form().Text2()->setFocus();
        QTest::keyClicks(form().Text2(), kFrame.left(121));
        QTest::keyClick(form().Text2(), Qt::Key_Return, modifiers);
        QCOMPARE(form().Text2()->beaconText(), kFrame.left(121) + "\r\n");
        // 121 characters and a break of two make 123, which steps over the frame length of 122
        // without ever being a frame.
        QVERIFY(form().Text1(0)->text().isEmpty());
    }

    void pastedTextKeepsEveryCharacter_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("expected");
        QTest::newRow("CR LF stays two characters") << "ab\r\ncd"
                                                    << "ab\r\ncd";
        QTest::newRow("LF becomes CR LF") << "ab\ncd"
                                          << "ab\r\ncd";
        // QPlainTextEdit's own plain text turns a non-breaking space into a blank, so this row
        // fails if the beacon text is taken from there unchanged.
        QTest::newRow("non-breaking space kept") << QString("a\u00a0b") << QString("a\u00a0b");
        QTest::newRow("tab kept") << "a\tb"
                                  << "a\tb";
    }
    void pastedTextKeepsEveryCharacter()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, expected);
        paste(form().Text2(), pasted);
        QCOMPARE(form().Text2()->beaconText(), expected);
    }

    // beaconLength() has to agree with the size of the text that beaconText() would build. The
    // rows are the cases where a count could go astray: breaks of every kind, and characters of
    // more than one unit.
    void lengthIsKnownWithoutBuildingTheText_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::newRow("empty") << "";
        QTest::newRow("one line") << "F1A1";
        QTest::newRow("CR LF") << "ab\r\ncd";
        QTest::newRow("LF") << "ab\ncd";
        QTest::newRow("lone CR") << "ab\rcd";
        QTest::newRow("break at the end") << "ab\n";
        QTest::newRow("only breaks") << "\n\n\n";
        QTest::newRow("Unicode line separator") << QString("ab\u2028cd");
        // The emoji is a surrogate pair, so this text is 4 UTF-16 units long and not 3, just as
        // QString::size() counts it.
        QTest::newRow("character outside the BMP") << QString::fromUtf8("a\U0001F600b");
        // 1000 lines of 122 characters, each with a break of two, come to 124000.
        QTest::newRow("many lines") << (kFrame + "\n").repeated(1000);
    }
    void lengthIsKnownWithoutBuildingTheText()
    {
        QFETCH(QString, pasted);
        paste(form().Text2(), pasted);
        QCOMPARE(form().Text2()->beaconLength(), form().Text2()->beaconText().size());
    }

    // The limit lies between the last two rows: 81 frames are 9882 characters and 83 are 10126.
    void longTextsWrapAnywhereAsWordWrapWouldShowThem_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("anywhere");
        QTest::newRow("one frame") << 1 << false;
        QTest::newRow("81 frames, below the limit") << 81 << false;
        QTest::newRow("83 frames, past the limit") << 83 << true;
    }
    void longTextsWrapAnywhereAsWordWrapWouldShowThem()
    {
        QFETCH(int, frames);
        QFETCH(bool, anywhere);
        const QString text = kFrame.repeated(frames);  // no blanks, no breaks: one word
        paste(form().Text2(), text);
        QCOMPARE(form().Text2()->wordWrapMode(),
                 anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
        const auto lineStarts = [this] {
            QList<int> starts;
            // The first block is the whole text here, because the frames are joined without a
            // break. The starts of its lines tell where the layout wrapped.
            const QTextLayout* layout = form().Text2()->document()->firstBlock().layout();
            for (int i = 0; i < layout->lineCount(); ++i)
                starts << layout->lineAt(i).textStart();
            return starts;
        };
        const QList<int> shown = lineStarts();
        // More lines than frames shows that the text really wraps, so the comparison below is not
        // one of two single lines.
        QVERIFY(shown.size() > frames);
        // Forces word wrap on the same text and lays it out again. A single long word has no word
        // boundary to break at, so both modes must break it at the same places.
        form().Text2()->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        QCOMPARE(shown, lineStarts());
        // Deleted again, the text is short and back to word wrap.
        form().Text2()->selectAll();
        QTest::keyClick(form().Text2(), Qt::Key_Delete);
        QCOMPARE(form().Text2()->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    }

    void lineBreakCountsTowardsTheFrameLength()
    {
        // 120 characters and a line break make 122: the decoder sees a frame and stops at the
        // last temperature, "-9" followed by CR LF.
        form().Text2()->setFocus();
        QTest::keyClicks(form().Text2(), kFrame.left(120));
        QTest::keyClick(form().Text2(), Qt::Key_Return);
        QCOMPARE(form().Text1(0)->text(), QString("ORVE1"));
        QCOMPARE(form().Text1(18)->text(), QString("100"));
        // The boxes before the cut value are filled all the same; only the one whose number is
        // incomplete stays empty.
        QVERIFY(form().Text1(19)->text().isEmpty());
    }

    void nonBreakingSpaceReachesTheDecoder()
    {
        QString frame = kFrame;
        // One character is replaced by another, so the length stays 122 and the text is still a
        // frame.
        frame[2] = QChar(0x00a0);  // the mode character
        paste(form().Text2(), frame);
        QCOMPARE(form().Text1(1)->text(), QString(QChar(0x00a0)));
    }

    void placeholderAfterAFullFrameKeepsTheHousekeeping()
    {
        paste(form().Text2(), kFrame);
        // The paste must replace the first frame: added to it, the text would be 244 characters
        // long and decoded as nothing.
        form().Text2()->selectAll();
        paste(form().Text2(), kPlaceholder);
        QCOMPARE(form().Text1(4)->text(), QString("1621"));
        QCOMPARE(form().Text3()->text(), QString("2011-01-30 00:00:00 UTC"));
        // The placeholder has no values for the boxes from 12 on, so they must still show those of
        // the frame before, while the week and the time have moved on.
        for (int i = 12; i < kSlotCount; ++i)
            QCOMPARE(form().Text1(i)->text(), kFrameTexts[i]);
    }

    void readOnlyBoxesRefuseEditingButCopy_data()
    {
        QTest::addColumn<int>("box");  // -1 for Text3
        QTest::newRow("Text1(0)") << 0;
        QTest::newRow("Text1(12)") << 12;
        QTest::newRow("Text3") << -1;
    }
    void readOnlyBoxesRefuseEditingButCopy()
    {
        QFETCH(int, box);
        paste(form().Text2(), kFrame);
        const long runs = form().decoderRuns();
        FieldBox* field = box < 0 ? form().Text3() : form().Text1(box);
        const QString before = field->text();
        field->setFocus();
        QTest::keyClicks(field, "xyz");
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        // Cut is tried with everything selected, when an editable box would lose its whole text.
        QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
        // Gives Ctrl+V something foreign to insert. The copy below must then replace it on the
        // clipboard, which shows that copying really happened.
        QApplication::clipboard()->setText("pasted");
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), before);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), before);
        QCOMPARE(form().decoderRuns(), runs);
    }

    void higherBoxLiesOnTopWhereBoxesOverlap_data()
    {
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("upper");
        QTest::newRow("Text1(0) under Text1(1)") << 0 << 1;
        QTest::newRow("Text1(4) under Text1(5)") << 4 << 5;
        QTest::newRow("Text1(12) under Text1(13)") << 12 << 13;
        QTest::newRow("Text1(18) under Text1(19)") << 18 << 19;
    }
    void higherBoxLiesOnTopWhereBoxesOverlap()
    {
        QFETCH(int, lower);
        QFETCH(int, upper);
        paste(form().Text2(), kFrame);
        const QImage window = form().grab().toImage();
        QWidget* low = form().Text1(lower);
        QWidget* high = form().Text1(upper);
        const QImage lowImage = ownPixels(low);
        const QImage highImage = ownPixels(high);
        // Both geometries are in the form's coordinates. Subtracting a box's position from a point
        // gives the pixel in that box's own picture.
        const QRect overlap = low->geometry().intersected(high->geometry());
        QVERIFY(!overlap.isEmpty());
        int telling = 0;  // pixels where the two boxes differ, so the picture tells which is on top
        for (int y = overlap.top(); y <= overlap.bottom(); ++y) {
            for (int x = overlap.left(); x <= overlap.right(); ++x) {
                const QPoint p(x, y);
                const QColor lowPixel = lowImage.pixelColor(p - low->pos());
                const QColor highPixel = highImage.pixelColor(p - high->pos());
                if (highPixel.alpha() < 255 || lowPixel == highPixel)
                    continue;  // the upper box leaves this pixel to what lies below
                ++telling;
                QCOMPARE(window.pixelColor(p), highPixel);
            }
        }
        // Without a single telling pixel the loop would have compared nothing and passed.
        QVERIFY(telling > 0);
    }

    void arrowIsDrawnOverTheUnitLabel()
    {
        const QImage window = form().grab().toImage();
        const QColor ink = form().palette().color(QPalette::WindowText);
        for (int number = 1; number <= 3; ++number) {
            const QLine line = form().Line(number)->line();
            // The line starts inside the label's area, so a label stacked above it would hide it;
            // the ink at both ends shows that the line is painted later.
            QVERIFY(form().Label2(5)->geometry().contains(line.p1()));
            QCOMPARE(window.pixelColor(line.p1()), ink);
            QCOMPARE(window.pixelColor(line.p2()), ink);
        }
        QCOMPARE(window.pixelColor(206, 163), QColor(224, 224, 224));  // inside Label2(5), off the arrow
    }

    void everyCaptionFitsItsLabel()
    {
        QList<QLabel*> labels{form().Label3(), form().Label4()};
        for (int i = 0; i < kSlotCount; ++i)
            labels << form().Label1(i) << form().Label2(i);
        // Empty captions go through as well and pass with a width of zero.
        for (QLabel* label : labels) {
            const QFontMetrics metrics(label->font());
            const QRect area = label->contentsRect();
            QVERIFY2(metrics.horizontalAdvance(label->text()) <= area.width(), qPrintable(label->text()));
            QVERIFY2(metrics.height() <= area.height(), qPrintable(label->text()));
        }
        QCOMPARE(form().Label1(15)->text(), QString("Battery  Temp"));
        QCOMPARE(form().Label2(15)->text(), QString("\u00b0C"));
    }

    void contextMenusUseTheWindowsFont_data()
    {
        QTest::addColumn<int>("box");
        QTest::newRow("Text1(0), bold") << 0;
        QTest::newRow("Text1(12)") << 12;
        QTest::newRow("Text2, bold") << -1;
        QTest::newRow("Text3, bold") << -2;
    }
    void contextMenusUseTheWindowsFont()
    {
        QFETCH(int, box);
        // The fetched number hides the method of the same name, hence this->.
        QWidget* widget = this->box(box);
        QVERIFY(QApplication::font() != form().font());  // else the test could not tell them apart
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), widget->mapToGlobal(QPoint(5, 5)));
        // The event returns while the menu is still open, so the handler must not run it with
        // exec(), which would hold the test here until someone closed it.
        QApplication::sendEvent(widget, &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(menu->font(), form().font());
        QVERIFY(!menu->actions().isEmpty());
        // Closed by hand, so that no popup is left to take the keys of the next test.
        menu->close();
    }

    void caretStandsAfterTheLastGlyphOfAFullBox_data()
    {
        QTest::addColumn<int>("box");
        QTest::newRow("Text1(1), narrow") << 1;
        QTest::newRow("Text1(6)") << 6;
        QTest::newRow("Text1(0), bold") << 0;
    }
    void caretStandsAfterTheLastGlyphOfAFullBox()
    {
        QFETCH(int, box);
        QGuiApplication::styleHints()->setCursorFlashTime(0);  // a steady caret
        FieldBox* field = form().Text1(box);
        // As many zeros as fit before the caret's own column.
        const QFontMetrics metrics(field->font());
        QString text = "0";
        // The strict comparison leaves at least one column free for the caret. With room for 40
        // pixels and zeros of 6 it stops at 6 zeros, 36 pixels wide.
        while (metrics.horizontalAdvance(text + "0") < field->textRect().width())
            text += "0";
        field->setText(text);
        field->setCursorPosition(static_cast<int>(text.size()));
        const QList<int> columns = caretColumns(field);
        // The caret is exactly one column wide; a wider one, or text that scrolled with the focus,
        // would give more columns.
        QCOMPARE(columns.size(), 1);
        QCOMPARE(columns.front(), field->textRect().left() + metrics.horizontalAdvance(text));
        // At the start it stands before the first glyph.
        field->setCursorPosition(0);
        QCOMPARE(caretColumns(field), QList<int>{field->textRect().left()});
        // Style hints belong to the application and not to the window, so cleanup() does not undo
        // them and the next test would inherit the steady caret.
        QGuiApplication::styleHints()->setCursorFlashTime(1000);
    }

    void caretBlinksWithTheFlashTime_data()
    {
        QTest::addColumn<int>("flashTime");
        QTest::addColumn<bool>("blinks");
        // The flash time covers a whole cycle of on and off, so 100 ms means a change every 50 ms,
        // and the 400 ms of watching see several.
        QTest::newRow("100 ms: blinks") << 100 << true;
        QTest::newRow("0: steady") << 0 << false;
    }
    void caretBlinksWithTheFlashTime()
    {
        QFETCH(int, flashTime);
        QFETCH(bool, blinks);
        QGuiApplication::styleHints()->setCursorFlashTime(flashTime);
        FieldBox* field = form().Text1(4);
        field->setText("1620");
        field->setFocus();
        QList<QImage> seen;  // the different pictures of the focused box
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 400) {
            // Waiting runs the event loop, which the caret's timer needs to fire; a plain sleep
            // would freeze the picture.
            QTest::qWait(10);
            const QImage image = field->grab().toImage();
            if (!seen.contains(image))
                seen << image;
        }
        // Put back before the comparison, because a failed QCOMPARE leaves the function at once.
        QGuiApplication::styleHints()->setCursorFlashTime(1000);
        // A blinking caret gives two pictures, with and without it, and a steady one a single
        // picture. A third would mean that something else in the box changes.
        QCOMPARE(seen.size(), blinks ? 2 : 1);
    }

    void inputBoxShowsTheFocusAsTheOtherBoxes()
    {
        // A field box of the input box's size, in a window of the same colour.
        QWidget other;
        other.setPalette(form().palette());
        other.setAutoFillBackground(true);
        FieldBox sample(&other);
        sample.setGeometry(form().Text2()->geometry());
        other.resize(form().size());
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        // Takes the two outermost pixels at the middle of each side, eight in all, so neither
        // corners nor contents count.
        const auto frameOf = [](QWidget* widget) {
            const QImage image = widget->grab().toImage();
            const int w = image.width();
            const int h = image.height();
            QList<QRgb> ring;
            for (const QPoint p :
                 {QPoint(w / 2, 0), QPoint(w / 2, 1), QPoint(w / 2, h - 1), QPoint(w / 2, h - 2),
                  QPoint(0, h / 2), QPoint(1, h / 2), QPoint(w - 1, h / 2), QPoint(w - 2, h / 2)})
                ring << image.pixel(p);
            return ring;
        };
        QList<QList<QRgb>> frames;  // Text2 and the sample, unfocused then focused
        for (bool focused : {false, true}) {
            for (QWidget* widget : {static_cast<QWidget*>(form().Text2()), static_cast<QWidget*>(&sample)}) {
                // Only a widget in the active window has the focus, and the two boxes lie in
                // different windows, so the activation has to move along with each box.
                widget->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(widget->window()));
                if (focused)
                    widget->setFocus();
                else
                    widget->clearFocus();
                QCOMPARE(widget->hasFocus(), focused);
                frames << frameOf(widget);
            }
        }
        QCOMPARE(frames[0], frames[1]);
        QCOMPARE(frames[2], frames[3]);
        // The two comparisons before would also hold if no frame ever changed, so this one makes
        // them mean something.
        QVERIFY(frames[0] != frames[2]);  // the style shows the focus on the frame
    }

    // A dark desktop (Qt's GTK theme with Adwaita:dark gives such a palette): the window keeps
    // its own colours, from the pixels: every caption, the arrow and every box's text at 4.5:1
    // or better against what lies under it, on the light grey and in white boxes.
    void keepsItsColoursOnADarkDesktop()
    {
        const QPalette saved = QApplication::palette();
        // The palette is the application's and would reach the later tests. The guard puts it back
        // even where a failed check returns early.
        const auto restore = qScopeGuard([&] { QApplication::setPalette(saved); });
        QPalette dark(QColor(53, 53, 53), QColor(53, 53, 53));
        // Were one of these light text colours to reach the window, it would stand on the grey of
        // 224 at about 1.1:1, far below the limit.
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                               QPalette::BrightText, QPalette::HighlightedText})
            dark.setColor(role, QColor(238, 238, 236));
        dark.setColor(QPalette::Base, QColor(36, 36, 36));
        dark.setColor(QPalette::Highlight, QColor(21, 83, 158));
        QApplication::setPalette(dark);
        // Built anew, because the window from init() was made under the light palette, and a
        // window opened on a dark desktop is what counts.
        m_form = std::make_unique<Form1>(std::make_unique<IsoFormat>());
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        paste(m_form->Text2(), kFrame);
        const QImage image = m_form->grab().toImage();
        const auto in = [&](QWidget* widget) {
            return QRect(widget->mapTo(m_form.get(), QPoint(0, 0)), widget->size());
        };
        QList<std::pair<QString, QWidget*>> captions{{"Label3", m_form->Label3()},
                                                     {"Label4", m_form->Label4()}};
        for (int i = 0; i < kSlotCount; ++i) {
            captions.append({QString("Label1(%1)").arg(i), m_form->Label1(i)});
            // A label without text has no ink and would measure 1:1, so empty ones are left out.
            if (!m_form->Label2(i)->text().isEmpty() && i != 5)  // the arrow lies over Label2(5)
                captions.append({QString("Label2(%1)").arg(i), m_form->Label2(i)});
        }
        for (const auto& [name, label] : captions) {
            const auto [background, ink] = backgroundAndInk(image, in(label));
            QCOMPARE(background, QColor(224, 224, 224));
            // 4.5:1 is the least contrast the accessibility guidelines accept at level AA for text
            // of normal size.
            QVERIFY2(ink >= 4.5, qPrintable(QString("%1: %2:1").arg(name).arg(ink)));
        }
        const auto [under, arrow] = backgroundAndInk(image, in(m_form->Label2(5)));
        QCOMPARE(under, QColor(224, 224, 224));
        QVERIFY2(arrow >= 4.5, qPrintable(QString("the arrow: %1:1").arg(arrow)));
        QList<std::pair<QString, QWidget*>> boxes{{"Text2", m_form->Text2()}, {"Text3", m_form->Text3()}};
        for (int i = 0; i < kSlotCount; ++i)
            boxes.append({QString("Text1(%1)").arg(i), m_form->Text1(i)});
        for (const auto& [name, box] : boxes) {
            // Three pixels come off each side, so that the dark lines of the border do not pass
            // for the ink of the text.
            const auto [background, ink] = backgroundAndInk(image, in(box).adjusted(3, 3, -3, -3));
            QCOMPARE(background, QColor(255, 255, 255));
            QVERIFY2(ink >= 4.5, qPrintable(QString("%1: %2:1").arg(name).arg(ink)));
        }
    }

    // "Copy all fields", from the keyboard wherever the focus is: the boxes as "Label: value
    // unit" lines, written out by hand.
    void copyAllFieldsGivesEveryBoxAsALine_data()
    {
        QTest::addColumn<int>("focus");
        QTest::newRow("from Text2") << -1;
        QTest::newRow("from a field box") << 12;
        QTest::newRow("from Text3") << -2;
    }
    void copyAllFieldsGivesEveryBoxAsALine()
    {
        QFETCH(int, focus);
        // The command is off while no box has a value, so it cannot wipe the clipboard with an
        // empty text.
        QVERIFY(!form().copyFieldsAction()->isEnabled());  // nothing shown yet
        paste(form().Text2(), kFrame);
        box(focus)->setFocus();
        // The paste left the frame on the clipboard; clearing it makes sure that what is read
        // below came from the shortcut.
        QApplication::clipboard()->clear();
        QTest::keyClick(box(focus), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        // The time from Text3 stands after the seconds of the week, between Text1(5) and Text1(6).
        // A box without a unit ends right after its value, and the caption "Battery  Temp", which
        // has two blanks in the window, has one here.
        QCOMPARE(QApplication::clipboard()->text(), QString("Satellite: ORVE1\n"
                                                            "Satellite Mode: A\n"
                                                            "Crosslink Enabled: ON\n"
                                                            "Thruster Enabled: OFF\n"
                                                            "GPS Week: 1620\n"
                                                            "GPS sec of week: 345678.50000 s\n"
                                                            "GPS time (UTC): 2011-01-27 00:01:18 UTC\n"
                                                            "x (WGS84): -2345678.901 m\n"
                                                            "y (WGS84): +4567890.123 m\n"
                                                            "z (WGS84): -3456789.012 m\n"
                                                            "dr_x (ECEF): 00000012.345 m\n"
                                                            "dr_y (ECEF): -0000001.250 m\n"
                                                            "dr_z (ECEF): 00000000.000 m\n"
                                                            "Battery Voltage: 10.04 V\n"
                                                            "5V Bus Voltage: 4.28 V\n"
                                                            "12V Bus Voltage: 3.94 V\n"
                                                            "Battery Temp: 25 \u00b0C\n"
                                                            "AVR1 Temp: -12 \u00b0C\n"
                                                            "AVR2 Temp: 0 \u00b0C\n"
                                                            "COMM Box Temp: 100 \u00b0C\n"
                                                            "VREG Box Temp: -999 \u00b0C\n"));
        QCOMPARE(form().Text2()->toPlainText(), kFrame);  // nothing else changed
    }

    void copyAllFieldsLeavesOutBoxesWithoutText()
    {
        // A placeholder frame first: the housekeeping boxes stay empty.
        paste(form().Text2(), kPlaceholder);
        // Triggering a disabled action does nothing, so this also shows that a placeholder frame
        // is enough to enable the command.
        form().copyFieldsAction()->trigger();
        const QString copied = QApplication::clipboard()->text();
        // The text must end with the last coordinate, so no label without a value may follow it.
        QVERIFY2(copied.startsWith("Satellite: ORVE1\n") && copied.endsWith("dr_z (ECEF): 00000000.000 m\n"),
                 qPrintable(copied));
        QVERIFY(!copied.contains("Voltage") && !copied.contains("Temp"));
    }

    // The window's keys take none that Qt or the desktop binds to a standard command.
    void theWindowsKeysAreFreeOfStandardOnes()
    {
        // The list of recent lines is a menu, and its shortcut sits on the action that stands for
        // the menu.
        const QList<QAction*> actions{form().copyFieldsAction(), form().copyJsonAction(),
                                      form().recentLinesMenu()->menuAction()};
        for (QAction* action : actions) {
            QVERIFY(!action->shortcut().isEmpty());
            // Walks the whole range of Qt's standard commands. keyBindings() answers for the
            // platform the test runs on, so the result can differ between desktops.
            for (int key = QKeySequence::HelpContents; key <= QKeySequence::Cancel; ++key)
                QVERIFY2(
                    !QKeySequence::keyBindings(QKeySequence::StandardKey(key)).contains(action->shortcut()),
                    qPrintable(action->shortcut().toString() + " is a standard key"));
        }
        QCOMPARE(actions[0]->shortcut(), QKeySequence("Ctrl+Shift+C"));
        QCOMPARE(actions[1]->shortcut(), QKeySequence("Ctrl+Shift+J"));
        QCOMPARE(actions[2]->shortcut(), QKeySequence("Ctrl+Shift+L"));
    }

    void contextMenusOfferTheWindowsCommands_data()
    {
        QTest::addColumn<int>("box");
        QTest::newRow("Text2") << -1;
        QTest::newRow("Text1(0)") << 0;
        QTest::newRow("Text3") << -2;
    }
    void contextMenusOfferTheWindowsCommands()
    {
        QFETCH(int, box);
        paste(form().Text2(), kFrame);
        QWidget* target = this->box(box);
        target->setFocus();
        // Opens the menu by its key, where the font test sends the event itself, so the way from
        // the key to the menu is covered too.
        QTest::keyClick(target, Qt::Key_F10, Qt::ShiftModifier);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QStringList texts;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                texts << action->text();
        menu->close();
        // Looks at the last three entries alone, since the standard commands before them differ
        // between the boxes.
        QCOMPARE(texts.mid(texts.size() - 3),
                 QStringList({"Copy all fields", "Copy all fields as JSON", "Recent lines"}));
    }

    // The lines decoded from pastes, the most recent first, each named by its satellite and
    // time; choosing one puts it into Text2 as a paste would, and decodes it once.
    void recentLinesGoBackToALine()
    {
        // Differs in satellite and week only: one week on from 1620 turns 27 January into 3
        // February at the same time of day.
        const QString second = q(samples::makeFrame({.satellite = u"2", .week = u"1621"}));
        QVERIFY(!form().recentLinesMenu()->menuAction()->isEnabled());
        paste(form().Text2(), kFrame);
        // Selecting all makes each paste replace the text before it; added to it, the second line
        // would not be a frame.
        QTest::keyClick(form().Text2(), Qt::Key_A, Qt::ControlModifier);
        paste(form().Text2(), "not a beacon line");  // not kept
        QTest::keyClick(form().Text2(), Qt::Key_A, Qt::ControlModifier);
        paste(form().Text2(), second);
        QStringList items;
        for (QAction* action : form().recentLinesMenu()->actions())
            items << action->text();
        QCOMPARE(items,
                 QStringList({"&1 ORVE2  2011-02-03 00:01:18 UTC", "&2 ORVE1  2011-01-27 00:01:18 UTC"}));
        // The entry's text is a short name, so the full line is read from the tool tip.
        QCOMPARE(form().recentLinesMenu()->actions()[1]->toolTip(), kFrame);

        const long runs = form().decoderRuns();
        form().recentLinesMenu()->actions()[1]->trigger();
        // One run means that the line goes in as a single change; clearing the box first and
        // filling it afterwards would count two.
        QCOMPARE(form().decoderRuns(), runs + 1);
        QCOMPARE(form().Text2()->toPlainText(), kFrame);
        expectBoxesShowTheFrame();
        QCOMPARE(form().Text2()->accessibleDescription(), QString("Decoded: 2011-01-27 00:01:18 UTC"));
        // Now the most recent; undo gives the line before back.
        QCOMPARE(form().recentLinesMenu()->actions()[0]->toolTip(), kFrame);
        form().Text2()->setFocus();
        QTest::keyClick(form().Text2(), Qt::Key_Z, Qt::ControlModifier);
        // A single undo brings back the replaced line whole, so the choice must be one step in
        // Text2's undo history.
        QCOMPARE(form().Text2()->toPlainText(), second);

        // From the keyboard: the list opens with its first line chosen.
        QTest::keyClick(form().Text2(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        // Tried again until it holds, as the menu may open and mark its first line only once the
        // event loop has run.
        QTRY_COMPARE(QApplication::activePopupWidget(), form().recentLinesMenu());
        QTRY_COMPARE(form().recentLinesMenu()->activeAction(), form().recentLinesMenu()->actions()[0]);
        form().recentLinesMenu()->close();
    }

    void unitLabelsAreCutByTheWindowEdge()
    {
        const QRect client = form().rect();
        for (int i = 15; i < kSlotCount; ++i) {
            // The label's rectangle reaches past the window, but its text must not: the next check
            // measures where the glyphs end.
            QVERIFY(!client.contains(form().Label2(i)->geometry()));
            const QFontMetrics metrics(form().Label2(i)->font());
            // client.right() is the last column inside, 621 for a width of 622, so the text has to
            // end within the window.
            QVERIFY(form().Label2(i)->x() + metrics.horizontalAdvance(form().Label2(i)->text()) <=
                    client.right());
        }
        // The first four unit labels lie wholly outside the window, so none of them can show.
        for (int i = 0; i < 4; ++i)
            QVERIFY(!client.intersects(form().Label2(i)->geometry()));
    }
};

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
