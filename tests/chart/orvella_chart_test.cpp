// Renders charts, in the process and with the real orvella-chart, and checks them from their
// pixels: every channel's line lies in its panel, and the axes carry their labels.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "sample_reader.h"
#include "telemetry_chart.h"

using namespace orvella::chart;

namespace {

// A log of two days: a pass of frames every 90 minutes, a few without housekeeping.
QByteArray twoDayLog()
{
    const QByteArray base = "F1A101620345678.50000-2345678.901+4567890.123-3456789.012"
                            "00000012.345-0000001.25000000000.000";
    QByteArray log;
    for (int t = 0; t < 2 * 86400; t += 5400)
        for (int s = t; s < t + 600; s += 20) {
            QByteArray line = base;
            line.replace(9, 12, QByteArray::number(s % 604800 + 300000).rightJustified(6, '0') + ".00000");
            if (s % 300 == 0) {
                line += QByteArray(29, 'B');
            } else {
                const int wave = (s / 600) % 20;
                line += QByteArray::number(280 + wave) + QByteArray::number(290 + wave % 5) +
                        QByteArray::number(300 + wave);
                for (int k = 0; k < 5; ++k)
                    line += QByteArray::number(10 * k + wave).rightJustified(4, '0');
            }
            log += line + '\n';
        }
    return log;
}

// How many pixels of `colour` (give or take a little, for antialiasing) lie in `area`.
int pixelsOf(const QImage& image, const QColor& colour, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                30)
                ++count;
        }
    return count;
}

// Dark pixels: text.
int darkPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y)
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x)
            if (qGray(image.pixel(x, y)) < 110)
                ++count;
    return count;
}

TelemetrySeries seriesOf(const QByteArray& log)
{
    TelemetrySeries series;
    SampleReader reader;
    for (const QByteArray& line : log.split('\n'))
        if (const auto sample = reader.read({line.constData(), static_cast<std::size_t>(line.size())}))
            series.add(*sample);
    return series;
}

// The program's environment: its home and XDG folders in `dir`, so that it writes nowhere else.
QProcessEnvironment homeIn(const QTemporaryDir& dir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        environment.insert(QString::fromLatin1(name), dir.path());
    return environment;
}

}  // namespace

class OrvellaChartTest : public QObject {
    Q_OBJECT
private slots:
    void linesLieInTheirPanels()
    {
        TelemetryChart chart(QStringLiteral("test"));
        chart.resize(1200, 800);
        chart.plot(seriesOf(twoDayLog()));
        const QImage image = chart.picture();
        for (std::size_t c = 0; c < kChannelCount; ++c) {
            const QRect own = chart.plotArea(kChannels[c].volts).toRect();
            const QRect other = chart.plotArea(!kChannels[c].volts).toRect();
            QVERIFY2(pixelsOf(image, TelemetryChart::channelColour(c), own) > 200,
                     qPrintable(QStringLiteral("channel %1 has no line").arg(c)));
            QVERIFY2(pixelsOf(image, TelemetryChart::channelColour(c), other) == 0,
                     qPrintable(QStringLiteral("channel %1 is in the wrong panel").arg(c)));
        }
    }

    void axesAreLabelled()
    {
        TelemetryChart chart(QStringLiteral("test"));
        chart.resize(1200, 800);
        chart.plot(seriesOf(twoDayLog()));
        const QImage image = chart.picture();
        const QRect volts = chart.plotArea(true).toRect();
        const QRect degrees = chart.plotArea(false).toRect();
        // The two panels share their time axis: the plot areas line up.
        QCOMPARE(volts.left(), degrees.left());
        QCOMPARE(volts.right(), degrees.right());
        // Value labels and titles left of each plot area, time labels and title below it.
        QVERIFY(darkPixels(image, QRect(0, volts.top(), volts.left() - 2, volts.height())) > 300);
        QVERIFY(darkPixels(image, QRect(0, degrees.top(), degrees.left() - 2, degrees.height())) > 300);
        QVERIFY(darkPixels(image, QRect(degrees.left(), degrees.bottom() + 4, degrees.width(), 40)) > 300);
    }

    void gapsWhereFramesHadNoHousekeeping()
    {
        const QByteArray base = twoDayLog().split('\n').at(1);  // the first has no housekeeping
        QByteArray placeholder = base;
        placeholder.replace(93, 29, QByteArray(29, 'B'));
        TelemetrySeries series;
        SampleReader reader;
        for (const QByteArray& line : {base, placeholder, base}) {
            QByteArray moved = line;
            static int second = 300000;
            moved.replace(9, 6, QByteArray::number(second += 1000));
            series.add(*reader.read({moved.constData(), static_cast<std::size_t>(moved.size())}));
        }
        QCOMPARE(series.lines(0).size(), std::size_t{2});
    }

    void theProgramWritesPngAndSvg()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("station.log"));
        QFile file(log);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(twoDayLog());
        file.close();
        for (const QString& name : {QStringLiteral("chart.png"), QStringLiteral("chart.svg")}) {
            QProcess program;
            program.setProcessEnvironment(homeIn(dir));
            program.start(QStringLiteral(ORVELLA_CHART), {QStringLiteral("-o"), dir.filePath(name), log});
            QVERIFY(program.waitForFinished(60000));
            QCOMPARE(program.exitCode(), 0);
        }
        const QImage png(dir.filePath(QStringLiteral("chart.png")));
        QCOMPARE(png.size(), QSize(1200, 800));
        for (std::size_t c = 0; c < kChannelCount; ++c)
            QVERIFY(pixelsOf(png, TelemetryChart::channelColour(c), png.rect()) > 200);
        QFile svg(dir.filePath(QStringLiteral("chart.svg")));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        const QByteArray text = svg.readAll();
        QVERIFY(text.contains("<svg"));
        QVERIFY(text.contains("UTC time"));
        QVERIFY(text.contains("Battery Voltage"));
    }

    // A file name's escape sequences, bell and invalid bytes never reach the terminal raw.
    void fileNamesAreTerminalSafe_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("escape sequences") << QByteArray("evil\x1b[2J\x1b]0;pwned\a.log");
        QTest::newRow("invalid UTF-8") << QByteArray("bad\xC3\x28\xFF.log");
        QTest::newRow("C1 CSI") << QByteArray("csi\xC2\x9B"
                                              "31m.log");
    }
    void fileNamesAreTerminalSafe()
    {
        QFETCH(QByteArray, name);
        QTemporaryDir dir;
        QProcess program;
        program.setProcessEnvironment(homeIn(dir));
        // Missing, so that the program names it in its message.
        const QByteArray path = QFile::encodeName(dir.path()) + "/" + name;
        program.start(QStringLiteral(ORVELLA_CHART),
                      {QStringLiteral("-o"), dir.filePath(QStringLiteral("x.png")), QFile::decodeName(path)});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 2);
        const QByteArray errors = program.readAllStandardError();
        QVERIFY2(errors.contains("No such file or directory"), errors.constData());
        QVERIFY(errors.contains("\xEF\xBF\xBD"));  // each in its place: U+FFFD
        QVERIFY(!errors.contains('\x1b'));
        QVERIFY(!errors.contains('\a'));
        QVERIFY(!errors.contains("\xC2\x9B"));
        QVERIFY(QString::fromUtf8(errors).toUtf8() == errors);  // valid UTF-8
    }

    void unreadableInputIsReported()
    {
        QProcess program;
        QTemporaryDir dir;
        program.setProcessEnvironment(homeIn(dir));
        program.start(QStringLiteral(ORVELLA_CHART),
                      {QStringLiteral("-o"), QStringLiteral("/nonexistent/x.png"),
                       QStringLiteral("/nonexistent/station.log")});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 2);
        QVERIFY(program.readAllStandardError().contains("orvella-chart: /nonexistent/station.log"));
    }
};

QTEST_MAIN(OrvellaChartTest)
#include "orvella_chart_test.moc"
