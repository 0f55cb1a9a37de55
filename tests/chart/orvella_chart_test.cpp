// Renders charts, in the process and with the real orvella-chart, and checks them from their
// pixels: every channel's line lies in its panel, and the axes carry their labels.
#include <QDateTime>
#include <QDir>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include "archive/archive_writer.h"
#include "chart/chart_data.h"
#include "chart/sample_reader.h"
#include "chart/telemetry_chart.h"
#include "records/line_report.h"

using namespace orvella::chart;

namespace {

// A log of two days: a pass of frames every 90 minutes, a few without housekeeping.
QByteArray twoDayLog()
{
    // The 93 characters before the housekeeping, with the week 1620 at offset 5 and the 12
    // characters of the second in the week at offset 9. Other tests cut and overwrite lines at
    // these offsets, so changing the length of this text breaks them.
    const QByteArray base = "F1A101620345678.50000-2345678.901+4567890.123-3456789.012"
                            "00000012.345-0000001.25000000000.000";
    QByteArray log;
    // This makes 32 passes of 30 frames, 20 seconds apart and 960 in all. The last pass starts at
    // t = 167400 and its last frame has s = 167980.
    for (int t = 0; t < 2 * 86400; t += 5400)
        for (int s = t; s < t + 600; s += 20) {
            QByteArray line = base;
            // The new text must be exactly 12 characters long, or the fields behind it shift. The
            // largest second is 300000 + 167980 = 467980, which has six digits and lies below the
            // 604800 seconds of a week, so the week in the template stays right.
            line.replace(9, 12, QByteArray::number(s % 604800 + 300000).rightJustified(6, '0') + ".00000");
            if (s % 300 == 0) {
                line += QByteArray(29, 'B');
            } else {
                // Each pass starts at a multiple of 600 seconds and ends before the next one, so
                // the values stay constant within a pass and change between passes. At t = 5400
                // the wave is 9, giving 289, 294 and 309, then 0009, 0019, 0029, 0039 and 0049: 29
                // characters, as many as the B's they stand in place of.
                const int wave = (s / 600) % 20;
                line += QByteArray::number(280 + wave) + QByteArray::number(290 + wave % 5) +
                        QByteArray::number(300 + wave);
                for (int k = 0; k < 5; ++k)
                    line += QByteArray::number(10 * k + wave).rightJustified(4, '0');
            }
            // The newline after the last frame makes split('\n') return an empty last element,
            // which the helpers below skip or pass on to the reader.
            log += line + '\n';
        }
    return log;
}

// How many pixels of `colour` (give or take a little, for antialiasing) lie in `area`.
int pixelsOf(const QImage& image, const QColor& colour, const QRect& area)
{
    // QRect's bottom() and right() are the last row and column inside it, hence the <= in both
    // loops. Nothing is clipped here, so the area has to lie within the picture.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The differences of red, green and blue are added up, so a pixel off by 10 in each of
            // them sums to 30 and no longer counts.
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
    // The area is clipped to the picture, so callers may pass a strip beside or below a plot that
    // runs over the edge. An area wholly outside gives 0.
    int count = 0;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y)
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x)
            if (qGray(image.pixel(x, y)) < 110)
                ++count;
    return count;
}

// Feeds a log to the chart data as text lines, through one reader for the whole log. Lines that
// give no sample are dropped, among them the empty one behind the last newline. The selection is
// taken by value and moved in, so a caller can pass a temporary.
ChartData dataOf(const QByteArray& log, Selection selection = {})
{
    ChartData data(std::move(selection));
    SampleReader reader;
    for (const QByteArray& line : log.split('\n'))
        if (const auto sample = reader.read({line.constData(), static_cast<std::size_t>(line.size())}))
            data.add(*sample);
    return data;
}

// The log without its frames without housekeeping, which break the lines into the passes.
QByteArray withoutPlaceholders(const QByteArray& log)
{
    QByteArray kept;
    // A frame with housekeeping ends in the four digits of its last temperature, so four B's at
    // the end are enough to tell the others. Of the two-day log's 960 frames, 896 are kept.
    for (const QByteArray& line : log.split('\n'))
        if (!line.isEmpty() && !line.endsWith("BBBB"))
            kept += line + '\n';
    return kept;
}

// The same log from satellites 1 to `count`: the frames of satellite k moved on by k minutes.
QByteArray satellitesLog(const QByteArray& log, int count)
{
    QByteArray all;
    // The satellite is one digit at offset 1 of the line, so count can be 9 at most. The rest of
    // each line, its time included, is copied unchanged, and the satellites follow one another in
    // the log rather than being mixed by time.
    for (int k = 1; k <= count; ++k)
        for (QByteArray line : log.split('\n')) {
            if (line.isEmpty())
                continue;
            line[1] = static_cast<char>('0' + k);
            all += line + '\n';
        }
    return all;
}

// The environment of a run: home, settings, cache and runtime folders in `dir`, no display.
QProcessEnvironment environmentIn(const QTemporaryDir& dir)
{
    // Starts from the environment of the test itself, so the program still finds its libraries and
    // plugins. QT_QPA_PLATFORM is passed on if set; a test that needs the program's own choice of
    // platform removes it afterwards.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With home and settings in the temporary folder, a limits file of the person running the
    // tests cannot change the charts, and a test can plant its own under .config.
    environment.insert(QStringLiteral("HOME"), dir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral(".cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());  // 0700, as it must be
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

// The outcome of a finished program: its exit code and all it wrote to standard error. The status
// is -1 if it did not start, crashed or ran out of time, so it cannot be taken for one of the
// codes 0, 1 and 2 that the tests expect.
struct Run {
    int status = -1;
    QByteArray errors;
};

// Runs `program` (orvella-chart, or a shell that runs it) to its end.
Run run(const QProcessEnvironment& environment, const QStringList& arguments,
        const QString& program = QStringLiteral(ORVELLA_CHART), const QString& output = QString())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // Without an output file, standard output is collected by the QProcess and dropped with it.
    if (!output.isEmpty())
        process.setStandardOutputFile(output);
    process.start(program, arguments);
    // False also when the program could not be started. The empty result has status -1, and the
    // QProcess kills a program still running when it goes out of scope, so a hang costs one minute
    // and fails the caller's check of the status.
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardError()};
}

// A file that cannot be opened gives the same empty array as an empty file, so tests that need to
// know that a file is absent ask QFile::exists instead.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held. The file is closed, and its buffer written out, when the function
// returns, so a program started afterwards reads the whole content.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An archive of the log's frames, written by the archive's writer as orvella-decode --archive
// writes it.
bool writeArchive(const QString& path, const QByteArray& log)
{
    std::string why;
    const auto archive = orvella::archive::Archive::open(path.toStdString(), why);
    if (!archive)
        return false;
    orvella::records::LineDecoder decoder;
    std::uint64_t line = 0;
    bool written = true;
    // After the first failure the && skips the rest without adding them, and the commit below is
    // skipped as well, so a partly filled archive is reported as false.
    for (const QByteArray& text : log.split('\n'))
        written =
            written &&
            archive->add({"station.log", ++line},
                         decoder.decodeUtf8({text.constData(), static_cast<std::size_t>(text.size())}), why);
    return written && archive->commit(why);
}

// The first bytes of each format, compared with the start of a written file. The PNG signature and
// the JPEG marker are given with their lengths, and kSvg also tells the test of endings when to
// check how the file ends.
const QByteArray kPng("\x89PNG\r\n\x1a\n", 8);
const QByteArray kJpeg("\xff\xd8\xff", 3);
const QByteArray kSvg("<?xml");

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test of its
// own: it fills the table for the slot of the same name, which then runs once per row and reads
// the columns with QFETCH. A failing QVERIFY or QCOMPARE returns from the slot at once.
class OrvellaChartTest : public QObject {
    Q_OBJECT
private slots:
    // Draws the chart in this process and looks for each channel's colour in both panels. It needs
    // the frames without housekeeping taken out, since they would break the lines even where the
    // gap is long enough to join the passes.
    void linesLieInTheirPanels()
    {
        ChartStyle style;
        style.gap = 86400;  // the passes joined, for lines long enough to count
        TelemetryChart chart(QStringLiteral("test"), style);
        chart.resize(1200, 800);
        const ChartData data = dataOf(withoutPlaceholders(twoDayLog()));
        chart.plot(data);
        const QImage image = chart.picture();
        // One satellite has two panels: index 0 for the channels in volts and index 1 for the
        // temperatures.
        QCOMPARE(chart.panelCount(), std::size_t{2});
        for (std::size_t c = 0; c < kChannelCount; ++c) {
            const QRect own = chart.plotArea(kChannels[c].volts ? 0 : 1).toRect();
            const QRect other = chart.plotArea(kChannels[c].volts ? 1 : 0).toRect();
            // More than 200 pixels is far above what stray matches would give, while the other
            // panel may hold none at all. The second check therefore also requires the channel
            // colours to differ from each other and from what else is drawn in a plot area by at
            // least the tolerance of pixelsOf.
            QVERIFY2(pixelsOf(image, TelemetryChart::channelColour(c), own) > 200,
                     qPrintable(QStringLiteral("channel %1 has no line").arg(c)));
            QVERIFY2(pixelsOf(image, TelemetryChart::channelColour(c), other) == 0,
                     qPrintable(QStringLiteral("channel %1 is in the wrong panel").arg(c)));
        }
    }

    // Checks the layout with two satellites, which need two panels each. The texts are not read:
    // enough dark pixels in the strips where labels belong are taken as proof that they are there.
    void axesAreLabelled()
    {
        TelemetryChart chart(QStringLiteral("test"));
        chart.resize(1200, 800);
        const ChartData data = dataOf(satellitesLog(twoDayLog(), 2));
        chart.plot(data);
        const QImage image = chart.picture();
        // Panels 0 and 1 belong to one satellite and 2 and 3 to the other, so 2 is compared with 0
        // and 3 with 1. The edges are compared after rounding to whole pixels.
        QCOMPARE(chart.panelCount(), std::size_t{4});
        const QRect volts = chart.plotArea(0).toRect();
        const QRect degrees = chart.plotArea(1).toRect();
        // The panels of a column share their time axis: the plot areas line up.
        QCOMPARE(chart.plotArea(2).toRect().left(), volts.left());
        QCOMPARE(chart.plotArea(2).toRect().right(), volts.right());
        QCOMPARE(chart.plotArea(3).toRect().left(), degrees.left());
        QCOMPARE(chart.plotArea(3).toRect().right(), degrees.right());
        // Value labels and titles left of each plot area, time labels and title below it.
        QVERIFY(darkPixels(image, QRect(0, volts.top(), volts.left() - 2, volts.height())) > 300);
        // The strip begins at the left edge of the picture, so it takes in all that is drawn left
        // of plot area 1 at that height, not just its own labels.
        QVERIFY(darkPixels(image, QRect(0, degrees.top(), degrees.left() - 2, degrees.height())) > 300);
        // Starts 4 pixels under the plot area, so that its lower edge is not counted as text.
        QVERIFY(darkPixels(image, QRect(degrees.left(), degrees.bottom() + 4, degrees.width(), 40)) > 300);
    }

    // Feeds a series three frames 1000 seconds apart, the middle one without housekeeping, and
    // expects the first channel in two separate lines, one on each side of it.
    void gapsWhereFramesHadNoHousekeeping()
    {
        const QByteArray base = twoDayLog().split('\n').at(1);  // the first has no housekeeping
        QByteArray placeholder = base;
        // Offset 93 is where the housekeeping begins and 29 its length, as in twoDayLog, so the
        // line keeps its size and differs in the values only.
        placeholder.replace(93, 29, QByteArray(29, 'B'));
        TelemetrySeries series;
        SampleReader reader;
        double first = 0;
        for (const QByteArray& line : {base, placeholder, base}) {
            QByteArray moved = line;
            // Static, so that it keeps counting from one frame to the next although it is declared
            // in the loop: the frames get the seconds 301000, 302000 and 303000. Only the six
            // digits before the point are replaced; the fraction stays.
            static int second = 300000;
            moved.replace(9, 6, QByteArray::number(second += 1000));
            const auto sample = reader.read({moved.constData(), static_cast<std::size_t>(moved.size())});
            QVERIFY(sample);
            // Keeps the time of the first sample. Zero can mark that none was seen yet, because a
            // time in 2011 is far from it.
            first = first == 0 ? sample->time : first;
            series.add(*sample);
        }
        // The range from first to first + 2000 holds exactly the three frames, with the outer two
        // on its ends. The frame without values must be added to the series like the others, or
        // the two values would join into one line.
        QCOMPARE(series.lines(0, {first, first + 2000}, 1000, 1e9).size(), std::size_t{2});
    }

    // Runs the real program once per format on one log. The PNG is checked by its pixels and the
    // SVG, being text, by the strings in it.
    void theProgramWritesPngAndSvg()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("station.log"));
        QFile file(log);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(withoutPlaceholders(twoDayLog()));
        // Closed before the program runs, since bytes still in the buffer would be missing from
        // the log it reads.
        file.close();
        // A gap of one day joins the passes, as the style does in linesLieInTheirPanels, so the
        // lines are long enough for the count of pixels below.
        for (const QString& name : {QStringLiteral("chart.png"), QStringLiteral("chart.svg")})
            QCOMPARE(run(environmentIn(dir),
                         {QStringLiteral("--gap=1d"), QStringLiteral("-o"), dir.filePath(name), log})
                         .status,
                     0);
        const QImage png(dir.filePath(QStringLiteral("chart.png")));
        // No size is given on the command line, so this is the program's default.
        QCOMPARE(png.size(), QSize(1200, 800));
        for (std::size_t c = 0; c < kChannelCount; ++c)
            QVERIFY(pixelsOf(png, TelemetryChart::channelColour(c), png.rect()) > 200);
        QFile svg(dir.filePath(QStringLiteral("chart.svg")));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        const QByteArray text = svg.readAll();
        QVERIFY(text.contains("<svg"));
        // The satellite in its row's titles, the quantity in the legend line above the rows.
        QVERIFY(text.contains(">ORVE1<"));
        QVERIFY(text.contains("Battery Voltage"));
    }

    // A file name's escape sequences, bell and invalid bytes never reach the terminal raw, and
    // its characters beyond ASCII reach it whole.
    void fileNamesAreTerminalSafe_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("shown");
        // Each control character becomes one U+FFFD, and the printable rest of the sequence, such
        // as [2J, stays visible.
        QTest::newRow("escape sequences") << QByteArray("evil\x1b[2J\x1b]0;pwned\a.log")
                                          << QByteArray("evil\uFFFD[2J\uFFFD]0;pwned\uFFFD.log");
        // C3 opens a sequence of two bytes, but 28 is a plain parenthesis and cannot continue it,
        // so C3 alone is replaced and the parenthesis is kept. FF does not occur in UTF-8 at all.
        QTest::newRow("invalid UTF-8")
            << QByteArray("bad\xC3\x28\xFF.log") << QByteArray("bad\uFFFD(\uFFFD.log");
        // C2 9B is valid UTF-8 for U+009B, a control character that terminals may take for ESC [.
        // The literal is split because the compiler would otherwise read the 3 and 1 after it as
        // more digits of the hex escape.
        QTest::newRow("C1 CSI") << QByteArray("csi\xC2\x9B"
                                              "31m.log")
                                << QByteArray("csi\uFFFD31m.log");
        // Each with continuation bytes from 0x80 to 0x9F: "М" is D0 9C, "Ł" C5 81, "東" E6 9D B1.
        QTest::newRow("Cyrillic") << QByteArray("\u041c\u043e\u0441\u043a\u0432\u0430.log")
                                  << QByteArray("\u041c\u043e\u0441\u043a\u0432\u0430.log");
        QTest::newRow("Latin Extended-A and CJK") << QByteArray("\u0141\u00f3d\u017a-\u6771\u4eac.log")
                                                  << QByteArray("\u0141\u00f3d\u017a-\u6771\u4eac.log");
        // U+1D11E is F0 9D 84 9E, so all three continuation bytes lie in the range of the C1
        // controls. A filter that looks at single bytes would tear it apart.
        QTest::newRow("four bytes") << QByteArray("\U0001d11e.log") << QByteArray("\U0001d11e.log");
    }
    void fileNamesAreTerminalSafe()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, shown);
        QTemporaryDir dir;
        QProcess program;
        program.setProcessEnvironment(environmentIn(dir));
        // Missing, so that the program names it in its message.
        const QByteArray folder = QFile::encodeName(dir.path()) + "/";
        program.start(
            QStringLiteral(ORVELLA_CHART),
            {QStringLiteral("-o"), dir.filePath(QStringLiteral("x.png")), QFile::decodeName(folder + name)});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 2);
        const QByteArray errors = program.readAllStandardError();
        // The folder's own path goes through unchanged, so only the file name differs between what
        // is given and what is shown.
        QVERIFY2(errors.contains("orvella-chart: " + folder + shown + ": No such file or directory\n"),
                 errors.constData());
        QVERIFY(!errors.contains('\x1b'));
        QVERIFY(!errors.contains('\a'));
        // Looks for the pair of bytes, since 9B alone can be a proper continuation byte of another
        // character.
        QVERIFY(!errors.contains("\xC2\x9B"));
        // Decoding puts U+FFFD in place of bad bytes, so encoding the result again gives the same
        // bytes only if there were none.
        QVERIFY(QString::fromUtf8(errors).toUtf8() == errors);  // valid UTF-8
    }

    void theEndingChoosesTheFormat_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("magic");  // empty: a usage error
        // JPEG comes from a plugin of Qt that may not be installed. Without it the same names have
        // to be refused, so both outcomes are covered wherever the tests run.
        const bool jpeg = QImageWriter::supportedImageFormats().contains("jpeg");
        QTest::newRow("png") << "chart.png" << kPng;
        QTest::newRow("PNG") << "chart.PNG" << kPng;
        QTest::newRow("svg") << "chart.svg" << kSvg;
        QTest::newRow("SvG") << "chart.SvG" << kSvg;
        QTest::newRow("jpg") << "chart.jpg" << (jpeg ? kJpeg : QByteArray());
        QTest::newRow("JPEG") << "chart.JPEG" << (jpeg ? kJpeg : QByteArray());
        QTest::newRow("gif, which Qt only reads") << "chart.gif" << QByteArray();
        QTest::newRow("bmp") << "chart.bmp" << QByteArray();
        QTest::newRow("txt") << "chart.txt" << QByteArray();
        QTest::newRow("no ending") << "chart" << QByteArray();
        // The last rows pin down what counts as an ending: there must be something behind the last
        // dot and before it, and an earlier .png in the name does not count.
        QTest::newRow("a dot and nothing") << "chart." << QByteArray();
        QTest::newRow("only the ending") << ".png" << QByteArray();
        QTest::newRow("png, then another") << "chart.png.old" << QByteArray();
    }
    void theEndingChoosesTheFormat()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, magic);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("station.log"));
        QVERIFY(writeFile(log, twoDayLog()));
        const QString chart = dir.filePath(name);
        const Run result = run(environmentIn(dir), {QStringLiteral("-o"), chart, log});
        // An empty magic stands for a refused name: status 2, a message with the hint to --help,
        // and no file made. Only the start of the list of endings is compared, because JPEG
        // endings may follow.
        if (magic.isEmpty()) {
            QCOMPARE(result.status, 2);
            QVERIFY2(result.errors.contains("the name must end in .png, .svg"), result.errors.constData());
            QVERIFY(result.errors.contains("Try 'orvella-chart --help'"));
            QVERIFY(!QFile::exists(chart));
            return;
        }
        QCOMPARE(result.status, 0);
        QCOMPARE(result.errors, QByteArray());
        const QByteArray bytes = contentsOf(chart);
        QCOMPARE(bytes.left(magic.size()), magic);
        // The closing tag shows that the SVG was written to its end, which its first bytes cannot
        // tell.
        if (magic == kSvg)
            QVERIFY(bytes.endsWith("</svg>\n"));
    }

    void aFailedWriteKeepsTheEarlierFile_data()
    {
        QTest::addColumn<QString>("target");  // in the temporary folder, unless absolute
        QTest::addColumn<bool>("earlier");    // an earlier file at the target
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("reason");
        const QString none;
        // 251 + 4 = 255 characters, the longest file name on the usual Linux file systems. The
        // chart itself can exist under it, but a temporary beside it with a longer name cannot be
        // made.
        const QString longName = QString(251, QLatin1Char('x')) + QStringLiteral(".png");
        QTest::newRow("missing folder")
            << "missing/chart.png" << false << none << QByteArray("No such file or directory");
        // The log lies in the temporary folder as a plain file, so using it as a folder gives this
        // error.
        QTest::newRow("a file for a folder")
            << "station.log/chart.png" << false << none << QByteArray("Not a directory");
        QTest::newRow("a folder no one can write")
            << "/proc/orvella-chart.png" << false << none << QByteArray("No such file or directory");
        // Written in place, the file could be replaced; beside it, nothing can be made.
        QTest::newRow("a folder this user cannot write")
            << "locked/chart.png" << true << "read-only folder" << QByteArray("Permission denied");
        QTest::newRow("a temporary whose name is too long")
            << longName << true << none << QByteArray("File name too long");
        QTest::newRow("a folder at the name")
            << "chart.png" << false << "folder" << QByteArray("Is a directory");
        QTest::newRow("a full disk, SVG") << "chart.svg" << true << "full" << QByteArray("File too large");
        QTest::newRow("a full disk, PNG") << "chart.png" << true << "full" << QByteArray("File too large");
        QTest::newRow("a full disk, JPEG") << "chart.jpg" << true << "full" << QByteArray("File too large");
    }
    void aFailedWriteKeepsTheEarlierFile()
    {
        QFETCH(QString, target);
        QFETCH(bool, earlier);
        QFETCH(QString, fault);
        QFETCH(QByteArray, reason);
        // Permission bits do not stop the superuser, so the write would succeed there and the test
        // would fail for no fault of the program.
        if (fault == QLatin1String("read-only folder") && ::geteuid() == 0)
            QSKIP("the superuser writes into any folder");
        if (target.endsWith(QLatin1String(".jpg")) && !QImageWriter::supportedImageFormats().contains("jpeg"))
            QSKIP("no JPEG writer here");
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("station.log"));
        QVERIFY(writeFile(log, twoDayLog()));
        const QString path = QDir::isAbsolutePath(target) ? target : dir.filePath(target);
        // mkpath makes a folder with the chart's own name, so nothing can be renamed or written
        // over it as a file.
        if (fault == QLatin1String("folder"))
            QVERIFY(QDir(dir.path()).mkpath(target));
        if (fault == QLatin1String("read-only folder"))
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
        const QByteArray before = "the chart of yesterday\n";
        if (earlier)
            QVERIFY(writeFile(path, before));
        // Has to come after the earlier chart is written into the folder. Read and execute without
        // write lets the folder be entered and listed, while new entries are refused.
        if (fault == QLatin1String("read-only folder"))
            QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("locked")),
                                          QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // Taken after all preparations and just before the run. Hidden entries are listed too, so
        // a temporary whose name starts with a dot would show up, and so would a settings or cache
        // folder made in passing.
        const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden);
        const QStringList arguments{QStringLiteral("-o"), path, log};
        // A file-size limit, with its signal ignored, makes a write fail as on a full disk.
        const Run result =
            fault == QLatin1String("full")
                ? run(environmentIn(dir),
                      QStringList{QStringLiteral("-c"),
                                  QStringLiteral("trap '' XFSZ; ulimit -f 16; exec \"$0\" \"$@\""),
                                  QStringLiteral(ORVELLA_CHART)} +
                          arguments,
                      QStringLiteral("/bin/sh"))
                : run(environmentIn(dir), arguments);
        QCOMPARE(result.status, 2);
        QVERIFY2(result.errors.startsWith("orvella-chart: " + path.toUtf8() + ": "),
                 result.errors.constData());
        QVERIFY2(result.errors.contains(reason), result.errors.constData());
        // One line for one failure, with nothing from Qt or an image writer beside it.
        QCOMPARE(result.errors.count('\n'), 1);
        if (earlier)
            QCOMPARE(contentsOf(path), before);
        // No temporary is left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden), entries);
        // The comparison above sees the top folder only, so the inside of the locked one is looked
        // at separately.
        if (fault == QLatin1String("read-only folder"))
            QCOMPARE(QDir(dir.filePath(QStringLiteral("locked"))).entryList(QDir::Files),
                     QStringList{"chart.png"});
    }

    // The counterpart of fileNamesAreTerminalSafe for the name after -o. The folder with the
    // control characters in its name does not exist, so writing fails and the program has to print
    // the path.
    void aNameOutsideTheTerminalsTextIsShownSafely()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("station.log"));
        QVERIFY(writeFile(log, twoDayLog()));
        const Run result =
            run(environmentIn(dir),
                {QStringLiteral("-o"), dir.filePath(QStringLiteral("\x1b[31m\x07/chart.png")), log});
        QCOMPARE(result.status, 2);
        QVERIFY(!result.errors.contains('\x1b'));
        QVERIFY(!result.errors.contains('\x07'));
        // EF BF BD is U+FFFD in UTF-8: one for the ESC and one for the bell, with the text between
        // and behind them unchanged.
        QVERIFY(result.errors.contains("\xef\xbf\xbd[31m\xef\xbf\xbd/chart.png: "));
    }

    // The long and the short form of each option must print the same start. The version is spelt
    // out in the rows, so it has to be changed here together with the program's.
    void helpAndVersionReportAFailedWrite_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("--help") << "--help" << QByteArray("Usage: orvella-chart [OPTIONS] [FILE...]\n");
        QTest::newRow("-h") << "-h" << QByteArray("Usage: orvella-chart [OPTIONS] [FILE...]\n");
        QTest::newRow("--version") << "--version" << QByteArray("orvella-chart 1.10\n");
        QTest::newRow("-V") << "-V" << QByteArray("orvella-chart 1.10\n");
    }
    void helpAndVersionReportAFailedWrite()
    {
        QFETCH(QString, option);
        QFETCH(QByteArray, text);
        QTemporaryDir dir;
        const QString written = dir.filePath(QStringLiteral("out.txt"));
        const Run ok = run(environmentIn(dir), {option}, QStringLiteral(ORVELLA_CHART), written);
        QCOMPARE(ok.status, 0);
        QCOMPARE(ok.errors, QByteArray());
        QVERIFY(contentsOf(written).startsWith(text));
        // Writes to /dev/full fail with "No space left on device". Output is usually buffered, so
        // the error may come up only when it is flushed; the program has to check that before it
        // ends with status 0.
        const Run full =
            run(environmentIn(dir), {option}, QStringLiteral(ORVELLA_CHART), QStringLiteral("/dev/full"));
        QCOMPARE(full.status, 2);
        QCOMPARE(full.errors, QByteArray("orvella-chart: write error: No space left on device\n"));
    }

    // Rows for a chart written to a file without a display, with the platform left to the program
    // or named by the user.
    void standardErrorStaysEmpty_data()
    {
        QTest::addColumn<QString>("platform");  // empty: the program's own choice
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("runtimeDir");  // XDG_RUNTIME_DIR set, else Qt's folder in TMPDIR
        QTest::newRow("png, no display") << ""
                                         << "chart.png" << true;
        QTest::newRow("svg, no display") << ""
                                         << "chart.svg" << true;
        QTest::newRow("png, offscreen asked for") << "offscreen"
                                                  << "chart.png" << true;
        QTest::newRow("svg, offscreen asked for") << "offscreen"
                                                  << "chart.svg" << true;
        QTest::newRow("png, no XDG_RUNTIME_DIR") << ""
                                                 << "chart.png" << false;
    }
    void standardErrorStaysEmpty()
    {
        QFETCH(QString, platform);
        QFETCH(QString, name);
        QFETCH(bool, runtimeDir);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("station.log"));
        QVERIFY(writeFile(log, twoDayLog()));
        QProcessEnvironment environment = environmentIn(dir);
        // Removed first, because the test's own environment may set it; otherwise the rows with an
        // empty platform would not test the program's own choice.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (!platform.isEmpty())
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        if (!runtimeDir) {
            // Without XDG_RUNTIME_DIR Qt falls back to a folder it makes under the temporary path
            // and normally warns of it. TMPDIR keeps that folder inside this test's own.
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            environment.insert(QStringLiteral("TMPDIR"), dir.path());
        }
        const Run result = run(environment, {QStringLiteral("-o"), dir.filePath(name), log});
        QCOMPARE(result.status, 0);
        QCOMPARE(result.errors, QByteArray());
    }

    // The window on the offscreen platform, for a moment: no warning about size hints, nor
    // about a missing XDG_RUNTIME_DIR.
    void theWindowStaysQuiet_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("runtimeDir");
        QTest::newRow("its own size") << QStringList{} << true;
        QTest::newRow("small") << QStringList{QStringLiteral("--size=300x300")} << true;
        QTest::newRow("no XDG_RUNTIME_DIR") << QStringList{} << false;
    }
    void theWindowStaysQuiet()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, runtimeDir);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("station.log"));
        QVERIFY(writeFile(log, twoDayLog()));
        QProcessEnvironment environment = environmentIn(dir);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // As in standardErrorStaysEmpty: the fallback folder of Qt goes into the temporary folder
        // of this test.
        if (!runtimeDir) {
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            environment.insert(QStringLiteral("TMPDIR"), dir.path());
        }
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ORVELLA_CHART), options << log);
        // Needed before the next check, which is also false for a program that did not start.
        QVERIFY(process.waitForStarted());
        QVERIFY(!process.waitForFinished(1500));  // shown, drawn, and waiting on the log
        // The window would stay open for good, and on the offscreen platform no one can close it.
        // Standard error is read after the end, so it is complete.
        process.kill();
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.readAllStandardError(), QByteArray());
    }

    // With a display: the picture as above, and the window until it is up.
    void standardErrorStaysEmptyUnderXvfb()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xvfb.isEmpty() || xdotool.isEmpty())
            QSKIP("no Xvfb or xdotool");
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("station.log"));
        QVERIFY(writeFile(log, twoDayLog()));
        QProcess server;
        server.setProcessEnvironment(environmentIn(dir));
        // With -displayfd the server picks a free display itself and writes its number to the
        // given descriptor, here standard output, so tests running side by side do not clash.
        server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1280x1024x24")});
        QVERIFY(server.waitForStarted(10000));
        QByteArray display;
        // The number may arrive in pieces, so reading goes on to the newline; 10 seconds without
        // output end the loop. A server that prints 99 and a newline gives the display :99.
        while (!display.endsWith('\n') && server.waitForReadyRead(10000))
            display += server.readAllStandardOutput();
        QVERIFY2(!display.trimmed().isEmpty(), "Xvfb gave no display");
        QProcessEnvironment environment = environmentIn(dir);
        // Without the variable, Qt chooses its platform by itself and finds the display set below.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("DISPLAY"),
                           QStringLiteral(":") + QString::fromLatin1(display.trimmed()));

        const Run picture =
            run(environment, {QStringLiteral("-o"), dir.filePath(QStringLiteral("chart.png")), log});
        QCOMPARE(picture.status, 0);
        QCOMPARE(picture.errors, QByteArray());

        // Declared after the server and so destroyed before it: if a check fails, the window is
        // killed first and then the display under it.
        QProcess window;
        window.setProcessEnvironment(environment);
        window.start(QStringLiteral(ORVELLA_CHART), {log});
        QVERIFY(window.waitForStarted(10000));
        // With --sync, xdotool waits until a window with exactly this title exists, so the window
        // is known to be up before it is closed. If it does not come, run() gives up after a
        // minute with status -1.
        const Run shown = run(environment,
                              {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                               QStringLiteral("^Orvella beacon telemetry$")},
                              xdotool);
        QCOMPARE(shown.status, 0);
        window.terminate();
        QVERIFY(window.waitForFinished(10000));
        QCOMPARE(window.readAllStandardError(), QByteArray());
        server.terminate();
        QVERIFY(server.waitForFinished(10000));
    }

    // Without a display the window cannot be shown: a plain message, not Qt's abort.
    void theWindowWithoutADisplay()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("station.log"));
        QVERIFY(writeFile(log, twoDayLog()));
        QProcessEnvironment environment = environmentIn(dir);
        // environmentIn has already removed both display variables. With the offscreen platform
        // inherited, the window would open unseen and the run would last until its time is up.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        const Run result = run(environment, {log});
        QCOMPARE(result.status, 2);
        QCOMPARE(result.errors,
                 QByteArray("orvella-chart: no display to show the chart on (DISPLAY is not set); "
                            "write it to a file with -o FILE\n"));
    }

    // What is given and what is asked for decide whether there is a frame to draw. The two-day
    // log starts at 2011-01-26 11:19:45 UTC (week 1620, 300000 s, less 15 leap seconds) with a
    // pass of ten minutes every 90, and ends on 2011-01-28 at 11:19:45; its satellite is ORVE1,
    // and the archive holds the same frames.
    void framesOrNone_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<bool>("archive");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("status");
        const QByteArray log = twoDayLog();
        QByteArray received;
        // Every frame gets the same reception time, half a second past noon on the 27th. A range
        // up to 12:00:01 by reception therefore takes them all, and one from the 28th takes none.
        for (const QByteArray& line : log.split('\n'))
            if (!line.isEmpty())
                received += "2011-01-27T12:00:00.5Z " + line + '\n';
        const QByteArray placeholders = log.split('\n').at(0) + '\n';  // the first has no housekeeping
        QTest::newRow("a log") << log << false << QStringList{} << 0;
        QTest::newRow("an empty log") << QByteArray() << false << QStringList{} << 1;
        QTest::newRow("lines that are not frames")
            << QByteArray("hello\n{\"outcome\":\"not-a-frame\"}\n") << false << QStringList{} << 1;
        QTest::newRow("only frames without housekeeping") << placeholders << false << QStringList{} << 1;
        QTest::newRow("a record with a time and no values")
            << QByteArray("{\"utc\":\"2011-01-27T00:00:00Z\",\"satellite\":\"ORVE1\"}\n") << false
            << QStringList{} << 1;
        QTest::newRow("its satellite")
            << log << false << QStringList{QStringLiteral("--satellite=ORVE2,ORVE1")} << 0;
        QTest::newRow("another satellite")
            << log << false << QStringList{QStringLiteral("--satellite=ORVE2")} << 1;
        // The same day for both ends means the whole day. Taken as midnight twice, the range would
        // be empty, since the passes around it start at 23:19:45 and 00:49:45.
        QTest::newRow("a day within it")
            << log << false
            << QStringList{QStringLiteral("--from=2011-01-28"), QStringLiteral("--to=2011-01-28")} << 0;
        // The pass from 09:49:45 has its last frame at 09:59:25, and the next starts at 11:19:45,
        // so the hour is empty. If the zone were ignored, the range would be 11:00 to 12:00 UTC
        // and take in that next pass.
        QTest::newRow("between two passes, in another zone (10:00 to 11:00 UTC)")
            << log << false
            << QStringList{QStringLiteral("--from=2011-01-27T11:00+01:00"),
                           QStringLiteral("--to=2011-01-27T12:00+01:00")}
            << 1;
        QTest::newRow("after it") << log << false << QStringList{QStringLiteral("--from=2011-01-30")} << 1;
        QTest::newRow("reception times, by UTC") << received << false << QStringList{} << 0;
        QTest::newRow("reception times, on the axis")
            << received << false
            << QStringList{QStringLiteral("--received"), QStringLiteral("--to=2011-01-27T12:00:01Z")} << 0;
        QTest::newRow("reception times, outside the range")
            << received << false
            << QStringList{QStringLiteral("--received"), QStringLiteral("--from=2011-01-28")} << 1;
        QTest::newRow("no reception times, on the axis")
            << log << false << QStringList{QStringLiteral("--received")} << 1;
        QTest::newRow("an archive") << log << true << QStringList{} << 0;
        QTest::newRow("an archive, a day within it")
            << log << true
            << QStringList{QStringLiteral("--from=2011-01-28"), QStringLiteral("--to=2011-01-28")} << 0;
        QTest::newRow("an archive, another satellite")
            << log << true << QStringList{QStringLiteral("--satellite=ORVE3")} << 1;
        QTest::newRow("an archive, after it")
            << log << true << QStringList{QStringLiteral("--from=2011-01-29T12:00Z")} << 1;
    }
    void framesOrNone()
    {
        QFETCH(QByteArray, log);
        QFETCH(bool, archive);
        QFETCH(QStringList, options);
        QFETCH(int, status);
        QTemporaryDir dir;
        const QString input =
            dir.filePath(archive ? QStringLiteral("frames.db") : QStringLiteral("station.log"));
        QVERIFY(archive ? writeArchive(input, log) : writeFile(input, log));
        const QString png = dir.filePath(QStringLiteral("chart.png"));
        const Run result =
            run(environmentIn(dir), QStringList{QStringLiteral("-o"), png} << options << input);
        QCOMPARE(result.status, status);
        if (status == 0) {
            QCOMPARE(result.errors, QByteArray());
            QCOMPARE(contentsOf(png).left(8), kPng);
        } else {
            QCOMPARE(result.errors, QByteArray("orvella-chart: no frames\n"));
            QVERIFY(!QFile::exists(png));  // no empty chart
        }
    }

    // The chart of an archive that orvella-decode wrote is the chart of the log it was decoded
    // from, picture for picture. The log's times are whole seconds: a log's frames are charted at
    // their second, an archive's at their exact instant.
    void anArchiveOfOrvellaDecodeIsChartedAsItsLog_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QStringList>("decodeOptions");
        QTest::addColumn<QStringList>("chartOptions");
        const QByteArray log = twoDayLog();
        // Received 2.25 s after each frame's UTC (week 1620 began at 1295740800 by GPS time, 15 s
        // ahead of UTC), as ISO 8601 in a zone of +01:00 and as Unix seconds in turn.
        QByteArray received;
        bool iso = false;
        for (const QByteArray& line : log.split('\n'))
            if (!line.isEmpty()) {
                // The second of the week is read back from offset 9 of the frame. For the first
                // frame, 1295740800 + 300000 - 15 + 2 = 1296040787, and the .25 is added as text.
                const qint64 utc = 1295740800 + line.mid(9, 6).toLongLong() - 15 + 2;
                // The flag flips before it is used, so the first line gets the ISO form,
                // 2011-01-26T12:19:47.25+01:00, and the second, 20 seconds later, 1296040807.25.
                const QByteArray time = (iso = !iso)
                                            ? QDateTime::fromSecsSinceEpoch(utc, Qt::OffsetFromUTC, 3600)
                                                      .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                                                      .toLatin1() +
                                                  ".25+01:00"
                                            : QByteArray::number(utc) + ".25";
                received += time + ' ' + line + '\n';
            }
        QTest::newRow("by UTC") << log << QStringList{} << QStringList{};
        QTest::newRow("a day, another satellite and this one")
            << log << QStringList{}
            << QStringList{QStringLiteral("--from=2011-01-27"), QStringLiteral("--to=2011-01-27"),
                           QStringLiteral("--satellite=ORVE2,ORVE1")};
        QTest::newRow("with limits") << log << QStringList{}
                                     << QStringList{QStringLiteral("--limits=limits.toml")};
        QTest::newRow("by reception time")
            << received << QStringList{QStringLiteral("--received"), QStringLiteral("--station=Kiruna")}
            << QStringList{QStringLiteral("--received")};
        // The range cuts a pass: its first frame was received at 11:19:47.25 and falls out, the
        // next at 11:20:07.25 is drawn. Log and archive must agree on that edge.
        QTest::newRow("by reception time, a range")
            << received << QStringList{QStringLiteral("--received")}
            << QStringList{QStringLiteral("--received"), QStringLiteral("--from=2011-01-27T11:20Z"),
                           QStringLiteral("--to=2011-01-27T11:40Z")};
    }
    void anArchiveOfOrvellaDecodeIsChartedAsItsLog()
    {
        QFETCH(QByteArray, log);
        QFETCH(QStringList, decodeOptions);
        QFETCH(QStringList, chartOptions);
        QTemporaryDir dir;
        const QString input = dir.filePath(QStringLiteral("station.log"));
        const QString archive = dir.filePath(QStringLiteral("beacons.db"));
        QVERIFY(writeFile(input, log));
        // Written for each row, but read only where --limits names it. The file name there is
        // relative, which is why the programs below run in the temporary folder; run() has no
        // setting for that.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("limits.toml")),
                          "[limits]\nbattery_voltage = { red_low = 11.0, yellow_low = 11.3 }\n"
                          "avr1_temp = { yellow_high = 30, red_high = 40 }\n"));
        const Run decoded =
            run(environmentIn(dir), decodeOptions << QStringLiteral("--archive=") + archive << input,
                QStringLiteral(ORVELLA_DECODE));
        QCOMPARE(decoded.status, 0);
        // None already there: no frame of the log may be taken for a repeat of another, or the
        // archive would hold fewer than the log.
        QVERIFY(decoded.errors.endsWith(" frames added, 0 already there\n"));
        QByteArray pictures[2];
        for (int i = 0; i < 2; ++i) {
            const QString svg = dir.filePath(QStringLiteral("chart%1.svg").arg(i));
            QProcess process;
            process.setProcessEnvironment(environmentIn(dir));
            process.setWorkingDirectory(dir.path());
            process.start(QStringLiteral(ORVELLA_CHART), QStringList{QStringLiteral("-o"), svg}
                                                             << chartOptions << (i == 0 ? input : archive));
            QVERIFY(process.waitForFinished(60000));
            QCOMPARE(process.readAllStandardError(), QByteArray());
            QCOMPARE(process.exitCode(), 0);
            pictures[i] = contentsOf(svg);
        }
        // Two files that could not be read would both be empty and equal, so the first picture is
        // checked to be an SVG before they are compared.
        QVERIFY(pictures[0].startsWith(kSvg));
        // Byte for byte, so nothing that differs between the runs, such as the name of the input
        // or the time of drawing, may get into the SVG.
        QVERIFY(pictures[0] == pictures[1]);
    }

    // Two stations hear the same beacons: their archive is drawn as their two logs are, each
    // beacon once, and the note counts the beacons heard again.
    void anArchiveOfTwoStationsDrawsEachBeaconOnce()
    {
        QTemporaryDir dir;
        const QString kiruna = dir.filePath(QStringLiteral("kiruna.log"));
        const QString svalbard = dir.filePath(QStringLiteral("svalbard.log"));
        const QString archive = dir.filePath(QStringLiteral("beacons.db"));
        QVERIFY(writeFile(kiruna, twoDayLog()));
        QVERIFY(writeFile(svalbard, twoDayLog()));
        // Both logs hold the same frames and go into one archive, told apart by the station, which
        // is the file's base name: kiruna or svalbard.
        for (const QString& log : {kiruna, svalbard}) {
            const Run decoded = run(environmentIn(dir),
                                    {"--station=" + QFileInfo(log).baseName(), "--archive=" + archive, log},
                                    QStringLiteral(ORVELLA_DECODE));
            QCOMPARE(decoded.status, 0);
        }
        QByteArray pictures[2];
        for (int i = 0; i < 2; ++i) {
            const QString svg = dir.filePath(QStringLiteral("chart%1.svg").arg(i));
            QProcess process;
            process.setProcessEnvironment(environmentIn(dir));
            process.setWorkingDirectory(dir.path());
            // First the two logs given together, then the archive alone.
            process.start(QStringLiteral(ORVELLA_CHART),
                          QStringList{QStringLiteral("-o"), svg}
                              << (i == 0 ? QStringList{kiruna, svalbard} : QStringList{archive}));
            QVERIFY(process.waitForFinished(60000));
            QCOMPARE(process.exitCode(), 0);
            pictures[i] = contentsOf(svg);
        }
        QVERIFY(pictures[0].startsWith(kSvg));
        // Looked for in the picture from the logs; the comparison below then requires it in that
        // of the archive as well, with the same count.
        QVERIFY(pictures[0].contains(" beacons heard again, drawn once"));
        QVERIFY(pictures[0] == pictures[1]);
    }

    // An archive is outside input: one with a view named frames in place of the table, endless
    // as planted, is refused unread, not queried until the end of time, and left as it was.
    void plantedViewIsRefused()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("frames.db"));
        // Begins with a proper archive, so that the view in place of the table is what sets it
        // apart.
        QVERIFY(writeArchive(archive, twoDayLog()));
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(archive.toUtf8().constData(), &db), SQLITE_OK);
        // Creating a view does not run its query, so this returns at once. The recursive part
        // counts up from 1 without an end, and a program that read from the view would not finish;
        // run() would then report -1 instead of 2.
        const int planted = sqlite3_exec(
            db,
            "DROP TABLE frames; CREATE VIEW frames AS SELECT 'ORVE1' AS satellite, n AS utc_ns, '' AS "
            "received, "
            "12.0 AS battery_voltage, 5.0 AS bus_5v_voltage, 12.0 AS bus_12v_voltage, 20 AS battery_temp, "
            "20 AS avr1_temp, 20 AS avr2_temp, 20 AS comm_box_temp, 20 AS vreg_box_temp FROM (WITH RECURSIVE "
            "c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) SELECT n FROM c);",
            nullptr, nullptr, nullptr);
        // Closed before the result is checked, since a failing check returns at once and would
        // leave the database open. The bytes to compare are also read after this, when the change
        // is in the file.
        sqlite3_close(db);
        QCOMPARE(planted, SQLITE_OK);
        const QByteArray before = contentsOf(archive);
        const QString png = dir.filePath(QStringLiteral("chart.png"));
        const Run result = run(environmentIn(dir), {QStringLiteral("-o"), png, archive});
        QCOMPARE(result.status, 2);
        QCOMPARE(result.errors, "orvella-chart: " + archive.toUtf8() +
                                    ": not an archive of orvella-decode (it holds a view \"frames\" that "
                                    "orvella-decode does not make)\n");
        QCOMPARE(contentsOf(archive), before);
        QVERIFY(!QFile::exists(png));
    }

    // Each row is a run that must stop with status 2 before a chart is written. The message column
    // holds the start of what is expected, so the text behind it may be reworded freely.
    void badOptionsAndFiles_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("limits");  // written to limits.toml where given
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("a date that is not one")
            << QStringList{QStringLiteral("--from=27/01/2011")} << QByteArray()
            << QByteArray("orvella-chart: --from '27/01/2011': use an ISO 8601 date or time");
        QTest::newRow("from after to")
            << QStringList{QStringLiteral("--from=2011-01-28"), QStringLiteral("--to=2011-01-27")}
            << QByteArray() << QByteArray("orvella-chart: --from is after --to");
        QTest::newRow("a gap that is not a duration")
            << QStringList{QStringLiteral("--gap=soon")} << QByteArray()
            << QByteArray("orvella-chart: gap 'soon': use a duration");
        QTest::newRow("an empty satellite")
            << QStringList{QStringLiteral("--satellite=ORVE1,")} << QByteArray()
            << QByteArray("orvella-chart: satellites 'ORVE1,'");
        QTest::newRow("an empty station") << QStringList{QStringLiteral("--station=,kiruna")} << QByteArray()
                                          << QByteArray("orvella-chart: stations ',kiruna'");
        QTest::newRow("an unknown value")
            << QStringList{QStringLiteral("--values=battery_voltage,x")} << QByteArray()
            << QByteArray("orvella-chart: values 'battery_voltage,x': use keys from "
                          "battery_voltage,bus_5v_voltage,");
        // LIMITS marks the place of the file's path, which is not known until the temporary folder
        // exists. The 2 behind it is the line of the setting, where the yellow limit of 40 lies
        // above the red one of 30.
        QTest::newRow("limits out of order")
            << QStringList{} << QByteArray("[limits]\nbattery_temp = { yellow_high = 40, red_high = 30 }\n")
            << QByteArray("orvella-chart: ") + "LIMITS:2:";
        QTest::newRow("limits that are not TOML")
            << QStringList{} << QByteArray("[limits\n") << QByteArray("orvella-chart: ") + "LIMITS:1:";
        // Once a crash in toml++'s recursion; the 101st part at column 202.
        QTest::newRow("limits of 350,000 dotted parts")
            << QStringList{} << "[a" + QByteArray(".a").repeated(350'000 - 1) + "]\n"
            << QByteArray("orvella-chart: LIMITS:1:202: more than 100 levels of nested tables and arrays");
    }
    void badOptionsAndFiles()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, limits);
        QFETCH(QByteArray, message);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("station.log"));
        QVERIFY(writeFile(log, twoDayLog()));
        const QString limitsFile = dir.filePath(QStringLiteral("limits.toml"));
        // The option is added only where the row has a content, so the other rows run without any
        // limits file.
        if (!limits.isEmpty()) {
            QVERIFY(writeFile(limitsFile, limits));
            options << QStringLiteral("--limits=") + limitsFile;
        }
        const QString png = dir.filePath(QStringLiteral("chart.png"));
        const Run result = run(environmentIn(dir), QStringList{QStringLiteral("-o"), png} << options << log);
        QCOMPARE(result.status, 2);
        // Works on a copy, because replace() changes the array it is called on.
        const QByteArray expected = QByteArray(message).replace("LIMITS", limitsFile.toUtf8());
        QVERIFY2(result.errors.startsWith(expected), result.errors.constData());
        QVERIFY(!QFile::exists(png));
    }

    // The user's default limits file: used without --limits; a bad one, or a FIFO there, is told of
    // and left out.
    void theDefaultLimitsFile()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("station.log"));
        QVERIFY(writeFile(log, twoDayLog()));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral(".config/orvella")));
        // Where the program looks for it with XDG_CONFIG_HOME set by environmentIn.
        const QString limits = dir.filePath(QStringLiteral(".config/orvella/limits.toml"));
        const QString png = dir.filePath(QStringLiteral("chart.png"));
        QVERIFY(writeFile(limits, "[limits]\nbattery_temp = { yellow_high = 12, red_high = 20 }\n"));
        Run result = run(environmentIn(dir), {QStringLiteral("-o"), png, log});
        QCOMPARE(result.status, 0);
        QCOMPARE(result.errors, QByteArray());
        // Unlike a file named with --limits, which ends the run with status 2, a bad default file
        // costs only a message: the chart is still made and the status is 0.
        const struct {
            QByteArray content;  // a FIFO there where empty
            QByteArray told;     // behind the file's name
        } bad[] = {
            {"[limits]\nbattery_temp = 12\n", ":2:"},
            // Once a crash in toml++'s recursion; the 101st part at column 202.
            {"[a" + QByteArray(".a").repeated(350'000 - 1) + "]\n",
             ":1:202: more than 100 levels of nested tables and arrays"},
            // Opened without blocking, it once held up the chart for its writer.
            {QByteArray(), ": is a FIFO, not a limits file"},
        };
        for (const auto& file : bad) {
            // mkfifo fails if the name is taken, so the file of the round before has to go first.
            QFile::remove(limits);
            // Nothing opens the other end of the FIFO. A program that waited for a writer would
            // run into the time limit of run() and come back with status -1.
            if (file.content.isEmpty())
                QCOMPARE(mkfifo(QFile::encodeName(limits).constData(), 0600), 0);
            else
                QVERIFY(writeFile(limits, file.content));
            result = run(environmentIn(dir), {QStringLiteral("-o"), png, log});
            QCOMPARE(result.status, 0);
            QVERIFY2(result.errors.startsWith("orvella-chart: " + limits.toUtf8() + file.told),
                     result.errors.constData());
            QVERIFY(result.errors.endsWith(" (charted without limits)\n"));
        }
    }

    // An input that is missing is an error with status 2, kept apart from the status 1 of an input
    // without frames.
    void unreadableInputIsReported()
    {
        QTemporaryDir dir;
        const Run result =
            run(environmentIn(dir), {QStringLiteral("-o"), dir.filePath(QStringLiteral("x.png")),
                                     QStringLiteral("/nonexistent/station.log")});
        QCOMPARE(result.status, 2);
        QVERIFY(result.errors.contains("orvella-chart: /nonexistent/station.log"));
    }
};

// Makes the Qt application object that drawing charts in this process needs, then runs the slots.
// The class is declared in a source file, so the output of moc has to be included here, behind it.
QTEST_MAIN(OrvellaChartTest)
#include "orvella_chart_test.moc"
