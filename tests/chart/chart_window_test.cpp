// The chart's window driven as a user drives it: a dragged band and the wheel zoom, keys pan,
// step and reset, and the readout says what lies under the pointer. Also what the panels
// draw: a series per satellite, lone samples, stray times, and the bands of a limits file.
#include <set>

#include <QAbstractButton>
#include <QApplication>
#include <QLayout>
#include <QTest>
#include <QWheelEvent>

#include "chart/chart_data.h"
#include "chart/panel_drawing.h"
#include "chart/sample_reader.h"
#include "chart/telemetry_chart.h"
#include "limits/limits.h"
#include "tests/support/limit_cases.h"

using namespace orvella::chart;

namespace {

// Satellite `satellite`'s frames every 10 s from GPS week 1620, 345600 s (2011-01-27 00:00:00
// as the window counts it; 2011-01-26 23:59:45 UTC, GPS being 15 s ahead then). Frame k has
// the battery count 300 + k % 13 and the 5 V and 12 V counts 200 and 350, apart from it.
QByteArray frames(int count, char satellite = '1', int first = 0)
{
    QByteArray log;
    for (int k = first; k < first + count; ++k) {
        QByteArray line = "F";
        line += satellite;
        line += "A101620" + QByteArray::number(345600 + 10 * k).rightJustified(6, '0') + ".00000";
        line += "-2345678.901+4567890.123-3456789.01200000012.345-0000001.25000000000.000";
        line += QByteArray::number(300 + k % 13) + "200350" + "0025-01200000100-099";
        log += line + '\n';
    }
    return log;
}

ChartData dataOf(const QByteArray& log, Selection selection = {},
                 const orvella::limits::LimitSet* limits = nullptr)
{
    ChartData data(std::move(selection), limits);
    SampleReader reader;
    for (const QByteArray& line : log.split('\n'))
        if (const auto sample = reader.read({line.constData(), static_cast<std::size_t>(line.size())}))
            data.add(*sample);
    return data;
}

// 2011-01-26 23:59:45 UTC, frame 0.
constexpr double kFirst = 1296086400 - 15;

// A selection of a time range and satellites (none: all).
Selection selecting(std::optional<double> from, std::optional<double> to,
                    std::set<std::string> satellites = {})
{
    Selection selection;
    selection.from = from;
    selection.to = to;
    selection.satellites = std::move(satellites);
    return selection;
}

// The battery's voltage and temperature alone.
Selection batteryOnly()
{
    Selection selection;
    selection.channels = {true, false, false, true, false, false, false, false};
    return selection;
}

namespace cases = orvella::samples::limit_cases;

// What the chart shows of an agreement case charted alone, against what its states say: the
// marks of each panel (the volts', the temperatures'; the counts are not charted) and the note.
// Empty where all agree.
QString disagreement(const TelemetryChart& chart, const ChartData& data, const cases::Case& c)
{
    const std::set<std::string> volts{"battery_voltage", "bus_5v_voltage", "bus_12v_voltage"};
    const std::set<std::string> temperatures{"battery_temp", "avr1_temp", "avr2_temp", "comm_box_temp",
                                             "vreg_box_temp"};
    std::array<TelemetryChart::Marks, 2> expected{};
    for (const cases::KeyState& s : cases::statesOf(c.states))
        if (volts.contains(s.key) || temperatures.contains(s.key)) {
            TelemetryChart::Marks& marks = expected[volts.contains(s.key) ? 0 : 1];
            ++(s.state.starts_with("red") ? marks.redMarks : marks.yellowMarks);
        }
    const int red = expected[0].redMarks + expected[1].redMarks > 0 ? 1 : 0;
    const int yellow = red == 0 && expected[0].yellowMarks + expected[1].yellowMarks > 0 ? 1 : 0;
    const QString satellite = QStringLiteral("ORVE") + QChar(c.line[1]);
    const auto counted = data.outOfLimits(satellite.toStdString());
    // A frame without housekeeping has no value to chart: no note, the empty axes of one panel.
    const bool charted = c.name != "no housekeeping";
    const QString note = !charted ? QString()
                         : red + yellow == 0
                             ? satellite + QStringLiteral(": no frame out of limits")
                             : QStringLiteral("%1: 1 frames out of limits (%2 red, %3 yellow)")
                                   .arg(satellite)
                                   .arg(red)
                                   .arg(yellow);
    QString wrong;
    if (counted.red != static_cast<std::uint64_t>(red) ||
        counted.yellow != static_cast<std::uint64_t>(yellow))
        wrong += QStringLiteral("counted %1 red, %2 yellow; ").arg(counted.red).arg(counted.yellow);
    if (chart.note() != note)
        wrong += QStringLiteral("the note '%1'; ").arg(chart.note());
    if (chart.panelCount() != (charted ? 2u : 1u))
        return wrong + QStringLiteral("%1 panels").arg(chart.panelCount());
    for (std::size_t panel = 0; panel < chart.panelCount(); ++panel) {
        const TelemetryChart::Marks marks = chart.marksOf(panel);
        if (marks.redMarks != expected[panel].redMarks || marks.yellowMarks != expected[panel].yellowMarks)
            wrong += QStringLiteral("panel %1: %2 red and %3 yellow marks; ")
                         .arg(panel)
                         .arg(marks.redMarks)
                         .arg(marks.yellowMarks);
    }
    return wrong;
}

int pixelsNear(const QImage& image, const QColor& colour, const QRect& area, int tolerance = 30)
{
    int count = 0;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y)
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                tolerance)
                ++count;
        }
    return count;
}

void settle(TelemetryChart& chart)
{
    chart.layout()->setSizeConstraint(QLayout::SetNoConstraint);  // as the program shows it
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    QTest::qWait(50);  // the queued layout and alignment
    QCoreApplication::processEvents();
}

}  // namespace

class ChartWindowTest : public QObject {
    Q_OBJECT
private slots:
    void theReadoutAfterAZoom()
    {
        const ChartData data = dataOf(frames(60));
        TelemetryChart chart(QStringLiteral("test"));
        chart.resize(1200, 600);
        chart.plot(data);
        settle(chart);
        QCOMPARE(chart.view().from, kFirst);
        QCOMPARE(chart.view().to, kFirst + 590);

        // A band dragged across the battery line from frame 20 to frame 31.
        QWidget* viewport = chart.panelView(0);
        const QPoint from = chart.placeOf(0, kFirst + 200, 11.9);
        const QPoint to = chart.placeOf(0, kFirst + 310, 11.9);
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QTest::mouseMove(viewport, (from + to) / 2);
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
        const double pixel = 590.0 / chart.plotArea(0).width();
        QVERIFY(std::abs(chart.view().from - (kFirst + 200)) <= pixel);
        QVERIFY(std::abs(chart.view().to - (kFirst + 310)) <= pixel);
        QCoreApplication::processEvents();

        // Frame 25: 2011-01-27 00:04:10 as the window counts it, count 312, 312 × 175540 /
        // 4456448 = 12.2897 V.
        QTest::mouseMove(viewport, chart.placeOf(0, kFirst + 250, 312 * 175540 / 4456448.0) + QPoint(2, -1));
        QCOMPARE(chart.readout(),
                 QStringLiteral("2011-01-27 00:03:55 UTC \u00b7 ORVE1 \u00b7 Battery Voltage "
                                "\u00b7 12.290 V"));
        // The keys step from there: to frame 26 (count 300, 11.8170 V), then to the next line at
        // its time, the 5 V bus (200 × 110040 / 6553600 = 3.358 V).
        QTest::keyClick(&chart, Qt::Key_BracketRight);
        QCOMPARE(chart.readout(),
                 QStringLiteral("2011-01-27 00:04:05 UTC \u00b7 ORVE1 \u00b7 Battery Voltage "
                                "\u00b7 11.817 V"));
        QTest::keyClick(&chart, Qt::Key_Period);
        QCOMPARE(chart.readout(), QStringLiteral("2011-01-27 00:04:05 UTC \u00b7 ORVE1 \u00b7 5V Bus Voltage "
                                                 "\u00b7 3.358 V"));
        QTest::keyClick(&chart, Qt::Key_BracketLeft);
        QCOMPARE(chart.readout(), QStringLiteral("2011-01-27 00:03:55 UTC \u00b7 ORVE1 \u00b7 5V Bus Voltage "
                                                 "\u00b7 3.358 V"));
    }

    void theKeysTheWheelAndTheButton()
    {
        const ChartData data = dataOf(frames(60));
        TelemetryChart chart(QStringLiteral("test"));
        chart.resize(1200, 600);
        chart.plot(data);
        settle(chart);
        const TimeSpan full = chart.view();
        QTest::keyClick(&chart, Qt::Key_Plus);
        QCOMPARE(chart.view().from, full.from + 147.5);
        QCOMPARE(chart.view().to, full.to - 147.5);
        QTest::keyClick(&chart, Qt::Key_Right);  // a tenth of the 295 s shown
        QCOMPARE(chart.view().from, full.from + 147.5 + 29.5);
        QTest::keyClick(&chart, Qt::Key_Minus);
        QCOMPARE(chart.view().to - chart.view().from, 590.0);
        QTest::keyClick(&chart, Qt::Key_Home);
        QCOMPARE(chart.view().from, full.from);
        QCOMPARE(chart.view().to, full.to);

        // A notch of the wheel narrows the view to 0.8 of its width, keeping the time under
        // the pointer where it was.
        QWidget* viewport = chart.panelView(0);
        const QPoint at = chart.placeOf(0, kFirst + 100, 12);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(viewport, &wheel);
        QCOMPARE(chart.view().to - chart.view().from, 0.8 * 590);
        const double pixel = 590.0 / chart.plotArea(0).width();
        QVERIFY(std::abs((kFirst + 100 - chart.view().from) - 0.8 * (kFirst + 100 - full.from)) <= pixel);

        // A drag with the middle button pans by the distance dragged.
        const TimeSpan before = chart.view();
        const QPoint start = chart.placeOf(0, kFirst + 300, 12);
        const QPoint end = start + QPoint(100, 0);
        QTest::mousePress(viewport, Qt::MiddleButton, {}, start);
        QTest::mouseMove(viewport, end);
        QTest::mouseRelease(viewport, Qt::MiddleButton, {}, end);
        const double moved = 100 * (before.to - before.from) / chart.plotArea(0).width();
        QVERIFY(std::abs(chart.view().from - (before.from - moved)) < 1e-6);

        // Escape resets too, and so does the button.
        QTest::keyClick(&chart, Qt::Key_Escape);
        QCOMPARE(chart.view().from, full.from);
        QTest::keyClick(&chart, Qt::Key_Plus);
        auto* button = chart.findChild<QAbstractButton*>();
        QVERIFY(button);
        button->click();
        QCOMPARE(chart.view().to, full.to);
    }

    void aRowOfPanelsPerSatellite()
    {
        const ChartData data = dataOf(frames(30, '3') + frames(30, '1') + frames(30, '2'));
        TelemetryChart chart(QStringLiteral("test"));
        chart.plot(data);
        QCOMPARE(chart.panelCount(), std::size_t{6});
        QCOMPARE(chart.legendNames(0),
                 (QStringList{QStringLiteral("ORVE1 Battery Voltage"), QStringLiteral("ORVE1 5V Bus Voltage"),
                              QStringLiteral("ORVE1 12V Bus Voltage")}));
        QCOMPARE(chart.legendNames(3),
                 (QStringList{QStringLiteral("ORVE2 Battery Temp"), QStringLiteral("ORVE2 AVR1 Temp"),
                              QStringLiteral("ORVE2 AVR2 Temp"), QStringLiteral("ORVE2 COMM Box Temp"),
                              QStringLiteral("ORVE2 VREG Box Temp")}));
        QCOMPARE(chart.legendNames(4).first(), QStringLiteral("ORVE3 Battery Voltage"));

        // --satellite: only those rows; --values: only those quantities.
        const ChartData two = dataOf(frames(30, '3') + frames(30, '1') + frames(30, '2'),
                                     selecting(std::nullopt, std::nullopt, {"ORVE3", "ORVE2"}));
        chart.plot(two);
        QCOMPARE(chart.panelCount(), std::size_t{4});
        QCOMPARE(chart.legendNames(0).first(), QStringLiteral("ORVE2 Battery Voltage"));
        const ChartData battery = dataOf(frames(30), batteryOnly());
        chart.plot(battery);
        QCOMPARE(chart.panelCount(), std::size_t{2});
        QCOMPARE(chart.legendNames(0), QStringList{QStringLiteral("ORVE1 Battery Voltage")});
        QCOMPARE(chart.legendNames(1), QStringList{QStringLiteral("ORVE1 Battery Temp")});
    }

    // A single frame, or one between frames without housekeeping: a marker, not an empty plot.
    void loneSamplesAreMarkers_data()
    {
        QTest::addColumn<QByteArray>("log");
        QByteArray placeholder = frames(1, '1', 1);
        placeholder.replace(93, 28, QByteArray(28, 'B'));
        QByteArray after = frames(1, '1', 3);
        after.replace(93, 28, QByteArray(28, 'B'));
        QTest::newRow("one frame") << frames(1);
        QTest::newRow("between frames without housekeeping") << placeholder + frames(1, '1', 2) + after;
    }
    void loneSamplesAreMarkers()
    {
        QFETCH(QByteArray, log);
        const ChartData data = dataOf(log);
        TelemetryChart chart(QStringLiteral("test"));
        chart.resize(1200, 600);
        chart.plot(data);
        const QImage image = chart.picture();
        const QRect area = chart.plotArea(0).toRect();
        QVERIFY(pixelsNear(image, TelemetryChart::channelColour(0), area) >= 20);
    }

    void strayTimesLieOutside()
    {
        // Frame 0 of week 0420 instead of 1620: a bit error, 23 years earlier.
        QByteArray stray = frames(1);
        stray.replace(5, 4, "0420");
        const ChartData data = dataOf(stray + frames(60, '1', 1));
        TelemetryChart chart(QStringLiteral("test"));
        chart.plot(data);
        QCOMPARE(chart.fullSpan().from, kFirst + 10);
        QCOMPARE(chart.fullSpan().to, kFirst + 600);
        QCOMPARE(chart.note(), QStringLiteral("1 frame lies outside the time axis (a stray time)"));
    }

    // --from and --to are the axis, whatever part of it has frames.
    void theAskedRangeIsTheAxis()
    {
        const ChartData both = dataOf(frames(60), selecting(kFirst - 3600, kFirst + 3600));
        TelemetryChart chart(QStringLiteral("test"));
        chart.plot(both);
        QCOMPARE(chart.fullSpan().from, kFirst - 3600);
        QCOMPARE(chart.fullSpan().to, kFirst + 3600);
        const ChartData from = dataOf(frames(60), selecting(kFirst - 3600, std::nullopt));
        chart.plot(from);
        QCOMPARE(chart.fullSpan().from, kFirst - 3600);
        QCOMPARE(chart.fullSpan().to, kFirst + 590);
    }

    void limitBands_data()
    {
        QTest::addColumn<QByteArray>("toml");
        QTest::addColumn<bool>("batteryOnly");
        QTest::addColumn<int>("yellowBands");
        QTest::addColumn<int>("redBands");
        const QByteArray battery = "[limits]\nbattery_voltage = { red_low = 11.85, yellow_low = 11.9, "
                                   "yellow_high = 12.2, red_high = 12.25 }\n";
        QTest::newRow("the battery alone: its bands") << battery << true << 2 << 2;
        QTest::newRow("three voltages, one of them limited: no band") << battery << false << 0 << 0;
        QTest::newRow("three voltages, one limit for all")
            << QByteArray("[limits]\nbattery_voltage = { yellow_high = 12, red_high = 13 }\n"
                          "bus_5v_voltage = { yellow_high = 12, red_high = 13 }\n"
                          "bus_12v_voltage = { yellow_high = 12, red_high = 13 }\n")
            << false << 1 << 1;
    }
    void limitBands()
    {
        QFETCH(QByteArray, toml);
        QFETCH(bool, batteryOnly);
        QFETCH(int, yellowBands);
        QFETCH(int, redBands);
        const auto loaded = orvella::limits::parse(toml.toStdString(), "limits.toml");
        QVERIFY(loaded.limits);
        Selection selection;
        if (batteryOnly)
            selection.channels = {true, false, false, false, false, false, false, false};
        const ChartData data = dataOf(frames(60), selection, &*loaded.limits);
        ChartStyle style;
        style.limits = &*loaded.limits;
        TelemetryChart chart(QStringLiteral("test"), style);
        chart.resize(1200, 600);
        chart.plot(data);
        const QImage image = chart.picture();
        const auto marks = chart.marksOf(0);
        QCOMPARE(marks.yellowBands, yellowBands);
        QCOMPARE(marks.redBands, redBands);
        // The bands show: pale yellow and pale red over the white of the plot.
        const QRect area = chart.plotArea(0).toRect();
        QCOMPARE(pixelsNear(image, QColor(255, 247, 206), area, 20) > 500, yellowBands > 0);
        QCOMPARE(pixelsNear(image, QColor(248, 203, 203), area, 20) > 500, redBands > 0);
        if (!batteryOnly)
            return;
        // Counts 300 to 312 over and over: 300, 311 and 312 are red (11.817 < 11.85, 12.250 and
        // 12.290 > 12.25), 301, 302 and 310 yellow; of frames 0 to 59, 13 red and 14 yellow.
        QCOMPARE(chart.note(), QStringLiteral("ORVE1: 27 frames out of limits (13 red, 14 yellow)"));
        QVERIFY(marks.redMarks >= 13);
        QVERIFY(marks.yellowMarks >= 14);
    }

    // The marks of values out of limits are the windows' amber (255, 176, 0) and red (204, 0,
    // 0); no line's colour comes within a CIE76 difference of 25 of either (AVR2's #E69F00
    // was 7 from amber), nor within 20 of another line's.
    void lineColoursStayClearOfTheLimitMarks()
    {
        const auto lab = [](const QColor& colour) {
            const auto linear = [](double c) {
                c /= 255;
                return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            };
            const double r = linear(colour.red()), g = linear(colour.green()), b = linear(colour.blue());
            const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
            const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
            const auto f = [](double t) {
                return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
            };
            return std::array<double, 3>{116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
        };
        const auto difference = [&](const QColor& a, const QColor& b) {
            const auto p = lab(a), q = lab(b);
            return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
        };
        QCOMPARE(orvella::chart::limitMarkColour(false), QColor(255, 176, 0));
        QCOMPARE(orvella::chart::limitMarkColour(true), QColor(204, 0, 0));
        for (std::size_t c = 0; c < kChannelCount; ++c) {
            const QColor line = TelemetryChart::channelColour(c);
            for (const bool red : {false, true})
                QVERIFY2(difference(line, orvella::chart::limitMarkColour(red)) >= 25,
                         qPrintable(line.name()));
            for (std::size_t other = 0; other < c; ++other)
                QVERIFY2(difference(line, TelemetryChart::channelColour(other)) >= 20,
                         qPrintable(line.name()));
        }
    }

    // For a screen reader: named panels, Tab from the chart to the readout, the button and
    // back, and a ring on the stepped point that moves with the steps.
    void namedPanelsTabOrderAndTheSteppedPoint()
    {
        const ChartData data = dataOf(frames(60), batteryOnly());
        TelemetryChart chart(QStringLiteral("test"));
        chart.resize(1200, 600);
        chart.plot(data);
        settle(chart);
        QCOMPARE(chart.panelView(0)->parentWidget()->accessibleName(), QStringLiteral("ORVE1, voltages"));
        QCOMPARE(chart.panelView(1)->parentWidget()->accessibleName(), QStringLiteral("ORVE1, temperatures"));
        chart.activateWindow();
        chart.setFocus();
        QTRY_VERIFY(chart.hasFocus());
        QStringList order;
        for (int tab = 0; tab < 3; ++tab) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            const auto* button = qobject_cast<QAbstractButton*>(focused);
            order.append(focused == &chart ? QStringLiteral("chart")
                         : button          ? button->text()
                                           : focused->accessibleName());
        }
        QCOMPARE(order, (QStringList{QStringLiteral("Readout"), QStringLiteral("&Reset view"),
                                     QStringLiteral("chart")}));

        // Frame 1 (count 301, 11.856 V), then frame 2 (302, 11.896 V): the ring goes along.
        const auto ringAt = [&](int frame) {
            QCoreApplication::processEvents();  // the queued alignment
            const QImage image = chart.grab().toImage();
            const QPoint place = chart.panelView(0)->mapTo(
                &chart, chart.placeOf(0, kFirst + 10 * frame, (300 + frame) * 175540 / 4456448.0));
            return pixelsNear(image, Qt::black, QRect(place - QPoint(9, 9), QSize(19, 19)), 60);
        };
        QCOMPARE(ringAt(1), 0);
        QTest::keyClick(&chart, Qt::Key_BracketRight);
        QVERIFY(chart.readout().endsWith(QStringLiteral("11.856 V")));
        QVERIFY(ringAt(1) > 30);
        QTest::keyClick(&chart, Qt::Key_BracketRight);
        QVERIFY(chart.readout().endsWith(QStringLiteral("11.896 V")));
        QVERIFY(ringAt(2) > 30);
        QCOMPARE(ringAt(1), 0);
    }

    // Ten and 27 days of one to ten satellites, in windows from 800 to 4000 pixels wide (panels
    // of 400 to 2000): every panel labels its time axis three times at least, and the legend
    // line names each quantity once.
    void timeLabelsAtEverySizeAndRowCount()
    {
        const char names[] = "123456789A";
        for (const int days : {10, 27})
            for (const int rows : {1, 6, 10})
                for (const int width : {800, 1600, 4000}) {
                    QByteArray log;
                    for (int r = 0; r < rows; ++r)
                        log += frames(1, names[r], 0) + frames(1, names[r], days * 8640);
                    const ChartData data = dataOf(log);
                    TelemetryChart chart(QStringLiteral("test"));
                    chart.resize(width, 800);
                    chart.plot(data);
                    (void)chart.picture();
                    const QString where =
                        QStringLiteral("%1 days, %2 rows, %3 pixels").arg(days).arg(rows).arg(width);
                    QCOMPARE(chart.panelCount(), static_cast<std::size_t>(2 * rows));
                    for (std::size_t panel = 0; panel < chart.panelCount(); ++panel)
                        QVERIFY2(
                            chart.timeLabels(panel).size() >= 3,
                            qPrintable(where + QStringLiteral(": ") + chart.timeLabels(panel).join(u',')));
                    QStringList legend;
                    for (const QString& entry : chart.legend().split(QChar(0x25a0), Qt::SkipEmptyParts))
                        legend.append(entry.simplified());
                    QCOMPARE(legend, (QStringList{"Battery Voltage", "5V Bus Voltage", "12V Bus Voltage",
                                                  "Battery Temp", "AVR1 Temp", "AVR2 Temp", "COMM Box Temp",
                                                  "VREG Box Temp"}));
                }
    }

    // Zoomed in to two seconds between two frames, or out to a year, each band keeps its edges
    // at its limits on the values axis: white below 12.2 V, pale yellow to 12.25 V, pale red
    // above. Between two frames the line crossing the view sets the axis.
    void limitBandsStayOnTheAxisInAnyView_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::newRow("two seconds") << kFirst + 101.0 << kFirst + 103.0;
        QTest::newRow("a tenth of a second") << kFirst + 100.0 << kFirst + 100.1;
        QTest::newRow("the frames") << kFirst << kFirst + 590;
        QTest::newRow("a year") << kFirst - 180 * 86400.0 << kFirst + 180 * 86400.0;
    }
    void limitBandsStayOnTheAxisInAnyView()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        const auto loaded =
            orvella::limits::parse("[limits]\nbattery_voltage = { red_low = 11.85, yellow_low = "
                                   "11.9, yellow_high = 12.2, red_high = 12.25 }\n",
                                   "limits.toml");
        QVERIFY(loaded.limits);
        Selection selection;
        selection.channels = {true, false, false, false, false, false, false, false};
        const ChartData data = dataOf(frames(60), selection, &*loaded.limits);
        ChartStyle style;
        style.limits = &*loaded.limits;
        TelemetryChart chart(QStringLiteral("test"), style);
        chart.resize(1200, 600);
        chart.plot(data);
        chart.setView({from, to});
        const QImage image = chart.picture();
        const double at = chart.view().from + (chart.view().to - chart.view().from) * 0.3;
        const auto near = [&](double value, const QColor& colour) {
            const QPoint place = chart.panelView(0)->mapTo(&chart, chart.placeOf(0, at, value));
            return pixelsNear(image, colour, QRect(place, QSize(1, 1)), 20) == 1;
        };
        QVERIFY(near(12.19, Qt::white));
        QVERIFY(near(12.225, QColor(255, 247, 206)));
        QVERIFY(near(12.26, QColor(248, 203, 203)));
    }

    // The agreement table's cases, each charted alone: the note counts the frame red where a
    // charted value (a voltage or a temperature, not a count) is red, else yellow where one is
    // yellow; each panel marks its values out of limits in their colour.
    void limitsAgreeWithTheCaseTable()
    {
        const auto loaded = orvella::limits::parse(cases::limitsFile(), "cases.toml");
        QVERIFY(loaded.limits);
        ChartStyle style;
        style.limits = &*loaded.limits;
        TelemetryChart chart(QStringLiteral("test"), style);
        chart.resize(1200, 600);
        for (const cases::Case& c : cases::cases()) {
            SampleReader reader;
            const auto sample = reader.read(orvella::samples::ascii(c.line));
            QVERIFY2(sample, c.name.c_str());
            ChartData data({}, &*loaded.limits);
            data.add(*sample);
            chart.plot(data);
            const QString wrong = disagreement(chart, data, c);
            QVERIFY2(wrong.isEmpty(), qPrintable(QString::fromStdString(c.name) + ": " + wrong));
        }
    }
};

QTEST_MAIN(ChartWindowTest)
#include "chart_window_test.moc"
