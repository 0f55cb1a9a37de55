// The window with limits, on Qt's offscreen platform: which boxes turn yellow or red, what their
// tool tips and descriptions say, that every other pixel stays as without limits, and how the
// window starts with a good, a bad or no limits file, or a FIFO in its place; the program's
// other arguments.
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <future>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QProcess>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include "form/start_limits.h"
#include "form/window_arguments.h"
#include "tests/support/limit_cases.h"
#include "tests/support/log_steps.h"
#include "tests/support/sample_frames.h"
#include "ui/main_window.h"

using namespace orvella;
using namespace orvella::ui;

namespace {

QString q(std::u16string_view text)
{
    return QStringView(text.data(), static_cast<qsizetype>(text.size())).toString();
}

const QString kFrame = q(samples::fullFrame());

// The colours written out by hand: amber (255, 176, 0) under black, red (204, 0, 0) under white,
// and the sign's border black.
const QColor kYellow(255, 176, 0);
const QColor kRed(204, 0, 0);
const QColor kBorder(0, 0, 0);

// The slots that tests/support/limits_sample.toml marks in the sample frame, by colour.
const QList<int> kRedSlots{4, 12, 18};
const QList<int> kYellowSlots{9, 14, 15, 16};

// Relative luminance and contrast ratio, as the Web Content Accessibility Guidelines define them.
double luminance(QColor c)
{
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(QColor a, QColor b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::filesystem::path sampleLimits()
{
    return std::filesystem::path(ORVELLA_LIMITS_SAMPLE);
}

limits::LimitSet loadSample()
{
    form::StartLimits start = form::startLimits(sampleLimits());
    if (!start.limits)
        qFatal("the sample limits do not load: %s", start.problem.c_str());
    return std::move(*start.limits);
}

// The program's environment: offscreen, with its home, settings and runtime files in `work`.
QProcessEnvironment programEnvironment(const QTemporaryDir& work)
{
    QDir(work.path()).mkpath("runtime");
    QFile::setPermissions(work.filePath("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", work.path());
    environment.insert("XDG_CONFIG_HOME", work.filePath("config"));
    environment.insert("XDG_CACHE_HOME", work.filePath("cache"));
    environment.insert("XDG_DATA_HOME", work.filePath("data"));
    environment.insert("XDG_STATE_HOME", work.filePath("state"));
    environment.insert("XDG_RUNTIME_DIR", work.filePath("runtime"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    return environment;
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A box against what an agreement case says of it: its colours, red or yellow, or neither in
// limits, and its tool tip. Empty where they agree.
QString disagreement(const FieldBox* box, const samples::limit_cases::Box& expected)
{
    const QColor base = box->palette().color(QPalette::Base);
    const bool coloured = expected.state.starts_with("red")      ? base == kRed
                          : expected.state.starts_with("yellow") ? base == kYellow
                                                                 : base != kRed && base != kYellow;
    QString wrong;
    if (!coloured)
        wrong += "its colour " + base.name() + "; ";
    if (box->toolTip() != q(expected.toolTip))
        wrong += "its tool tip '" + box->toolTip() + "'";
    return wrong;
}

}  // namespace

class LimitsWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Form1> m_form;

    // A window, with the sample limits or without, showing `line` pasted into Text2.
    Form1& open(bool withLimits, const QString& line = kFrame)
    {
        m_form = std::make_unique<Form1>();
        if (withLimits)
            m_form->useLimits(loadSample());
        m_form->show();
        if (!QTest::qWaitForWindowExposed(m_form.get()))
            qFatal("the window is not shown");
        paste(line);
        return *m_form;
    }

    void paste(const QString& line)
    {
        QApplication::clipboard()->setText(line);
        m_form->Text2()->setFocus();
        QTest::keyClick(m_form->Text2(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_form->Text2(), Qt::Key_V, Qt::ControlModifier);
    }

    // The box's rectangle in the window, inside its frame.
    QRect inside(int slot) const
    {
        const FieldBox* box = m_form->Text1(slot);
        return QRect(box->mapTo(m_form.get(), QPoint(0, 0)), box->size()).adjusted(2, 2, -2, -2);
    }

private slots:
    void initTestCase()
    {
        // The caret shows steadily, so that two pictures of the window are alike.
        QGuiApplication::styleHints()->setCursorFlashTime(0);
    }
    void cleanup() { m_form.reset(); }

    void boxesTellTheirState_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("description");
        QTest::newRow("GPS Week, red high, no unit") << 4 << "above red high 1600"
                                                     << "above red high 1600";
        QTest::newRow("GPS sec of week, no limit") << 5 << ""
                                                   << "seconds";
        QTest::newRow("x, in limits") << 6 << ""
                                      << "metres";
        QTest::newRow("dr_x, a coordinate yellow high") << 9 << "above yellow high 10 m"
                                                        << "metres; above yellow high 10";
        QTest::newRow("Battery Voltage, red low") << 12 << "below red low 10.5 V"
                                                  << "volts; below red low 10.5";
        QTest::newRow("5V Bus Voltage, no limit") << 13 << ""
                                                  << "volts";
        QTest::newRow("12V Bus Voltage, by its count") << 14 << "count below yellow low 150"
                                                       << "volts; count below yellow low 150";
        QTest::newRow("Battery Temp, yellow high") << 15 << QString::fromUtf8("above yellow high 20 \u00b0C")
                                                   << "degrees Celsius; above yellow high 20";
        QTest::newRow("AVR1 Temp, yellow low") << 16 << QString::fromUtf8("below yellow low -10 \u00b0C")
                                               << "degrees Celsius; below yellow low -10";
        QTest::newRow("COMM Box Temp, red high")
            << 18 << QString::fromUtf8("above red high 99 \u00b0C") << "degrees Celsius; above red high 99";
        QTest::newRow("VREG Box Temp, equal to its limit") << 19 << ""
                                                           << "degrees Celsius";
    }
    void boxesTellTheirState()
    {
        QFETCH(int, slot);
        QFETCH(QString, toolTip);
        QFETCH(QString, description);
        Form1& form = open(true);
        QCOMPARE(form.Text1(slot)->toolTip(), toolTip);
        QCOMPARE(form.Text1(slot)->accessibleDescription(), description);
        // What a screen reader is given, through Qt's accessibility interface.
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(form.Text1(slot));
        QVERIFY(box);
        QCOMPARE(box->text(QAccessible::Description), description);
    }

    void colouredBoxesAloneChange()
    {
        const QImage plain = open(false).grab().toImage();
        const QImage limited = open(true).grab().toImage();
        QCOMPARE(limited.size(), plain.size());
        QRegion marked;
        for (const int slot : kRedSlots + kYellowSlots) {
            const QRect area = inside(slot);
            marked += area.adjusted(-2, -2, 2, 2);
            // The box's background, a pixel right of its text, half way down.
            const QColor wanted = kRedSlots.contains(slot) ? kRed : kYellow;
            QCOMPARE(limited.pixelColor(area.right() - 1, area.center().y()), wanted);
            // Its text against that background, from the pixels: the strongest ink in the box.
            double best = 1.0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    best = std::max(best, contrast(limited.pixelColor(x, y), wanted));
            QVERIFY2(best >= 4.5, qPrintable(QString("Text1(%1): contrast %2").arg(slot).arg(best)));
        }
        int differing = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                if (!marked.contains(QPoint(x, y)) && plain.pixel(x, y) != limited.pixel(x, y))
                    ++differing;
        QCOMPARE(differing, 0);
    }

    void limitColoursAreReadable_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");
        QTest::newRow("black on yellow") << kYellow << QColor(0, 0, 0);
        QTest::newRow("white on red") << kRed << QColor(255, 255, 255);
    }
    void limitColoursAreReadable()
    {
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        // The colours the boxes are given, read back from the widgets.
        Form1& form = open(true);
        const int slot = background == kRed ? 12 : 15;
        const QPalette palette = form.Text1(slot)->palette();
        QCOMPARE(palette.color(QPalette::Base), background);
        QCOMPARE(palette.color(QPalette::Text), text);
        QVERIFY(contrast(background, text) >= 4.5);
    }

    // The state without colour: a thick border, and at the box's top right one triangle for
    // yellow or two for red, pointing up above a limit and down below one, from the pixels.
    void theSignTellsTheStateWithoutColour_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<bool>("above");
        QTest::addColumn<int>("triangles");
        QTest::newRow("GPS Week, red high") << 4 << true << 2;
        QTest::newRow("dr_x, yellow high") << 9 << true << 1;
        QTest::newRow("Battery Voltage, red low") << 12 << false << 2;
        QTest::newRow("12V Bus Voltage, yellow low by its count") << 14 << false << 1;
        QTest::newRow("Battery Temp, yellow high") << 15 << true << 1;
        QTest::newRow("AVR1 Temp, yellow low") << 16 << false << 1;
        QTest::newRow("COMM Box Temp, red high") << 18 << true << 2;
        QTest::newRow("VREG Box Temp, in limits") << 19 << false << 0;
    }
    void theSignTellsTheStateWithoutColour()
    {
        QFETCH(int, slot);
        QFETCH(bool, above);
        QFETCH(int, triangles);
        Form1& form = open(true);
        FieldBox* box = form.Text1(slot);
        const QImage image = box->grab().toImage();
        const int w = image.width();
        const QColor background = box->palette().color(QPalette::Base);
        const QColor ink = box->palette().color(QPalette::Text);
        // The border: its two pixels on each side, where no box lies over it.
        for (const QPoint p : {QPoint(0, 5), QPoint(1, 5), QPoint(w - 1, 5), QPoint(w - 2, 5),
                               QPoint(w / 2, 0), QPoint(w / 2, 1)})
            QCOMPARE(image.pixelColor(p) == kBorder, triangles > 0);
        // The band below the top border, over the box's right half: the triangles' columns
        // in each of its three rows, in runs.
        const auto inked = [&](int x, int y) {
            const QColor c = image.pixelColor(x, y);
            const auto near = [](QColor a, QColor b) {
                return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                       std::abs(a.blue() - b.blue());
            };
            return near(c, ink) < near(c, background);
        };
        QList<int> widths;
        int runs = 0;
        for (int y = 2; y < 5; ++y) {
            int count = 0;
            bool previous = false;
            for (int x = w / 2; x < w - 2; ++x) {
                const bool now = inked(x, y);
                count += now;
                if (y == 3)
                    runs += now && !previous;
                previous = now;
            }
            widths << count;
        }
        QCOMPARE(runs, triangles);
        if (triangles > 0) {
            // Narrow at the apex, wide at the base.
            QVERIFY2(
                above ? widths.front() < widths.back() : widths.front() > widths.back(),
                qPrintable(QString("ink per row %1 %2 %3").arg(widths[0]).arg(widths[1]).arg(widths[2])));
        }
    }

    // Told apart without hue: amber, red and a box's white differ in luminance, also under
    // simulated tritanopia (Machado, Oliveira and Fernandes 2009, full severity); the yellow
    // of before, (255, 255, 0), differed from white by 1.07:1 and 1.14:1.
    void statesDifferInLuminanceWithoutHue()
    {
        const auto tritan = [](QColor c) {
            const auto linear = [](double v) {
                v /= 255.0;
                return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            const auto encoded = [](double v) {
                v = std::clamp(v, 0.0, 1.0);
                return static_cast<int>(
                    std::lround(255.0 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055)));
            };
            const double r = linear(c.red()), g = linear(c.green()), b = linear(c.blue());
            return QColor(encoded(1.255528 * r - 0.076749 * g - 0.178779 * b),
                          encoded(-0.078411 * r + 0.930809 * g + 0.147602 * b),
                          encoded(0.004733 * r + 0.691367 * g + 0.303900 * b));
        };
        const QColor white(255, 255, 255);
        QVERIFY(contrast(white, QColor(255, 255, 0)) < 1.1);  // the formula, on the old yellow
        for (const bool simulated : {false, true}) {
            const auto seen = [&](QColor c) { return simulated ? tritan(c) : c; };
            for (const auto& [a, b] :
                 {std::pair(white, kYellow), std::pair(white, kRed), std::pair(kYellow, kRed)})
                QVERIFY2(contrast(seen(a), seen(b)) >= 1.75,
                         qPrintable(QString("%1 against %2%3: %4")
                                        .arg(a.name(), b.name(), simulated ? " under tritanopia" : "")
                                        .arg(contrast(seen(a), seen(b)))));
        }
    }

    void inLimitsAgainLooksAsWithout()
    {
        // ORVE2 has its own battery limit, under which 10.04 V is in limits; a frame of good
        // values puts every box back as the window shows it without limits.
        QString good = kFrame;
        good.replace(1, 1, "2");
        const QImage plain = open(false, good).grab().toImage();
        Form1& form = open(true);
        QCOMPARE(form.Text1(12)->toolTip(), QString("below red low 10.5 V"));
        paste(good);
        QCOMPARE(form.Text1(0)->text(), QString("ORVE2"));
        QCOMPARE(form.Text1(12)->toolTip(), QString());
        QCOMPARE(form.Text1(12)->accessibleDescription(), QString("volts"));
        QCOMPARE(form.Text1(4)->toolTip(), QString("above red high 1600"));  // the general table
        // Only the boxes that are still out of limits differ.
        QCOMPARE(form.grab().toImage().pixelColor(inside(12).topRight()),
                 plain.pixelColor(inside(12).topRight()));
    }

    void redThenYellowThenInLimits()
    {
        // 255, 270 and 300 counts are 10.04, 10.64 and 11.82 V: red, yellow, in limits.
        const QString red = q(samples::makeFrame({.battery = u"255"}));
        const QString yellow = q(samples::makeFrame({.battery = u"270"}));
        const QString good = q(samples::makeFrame({.battery = u"300"}));
        const QImage plain = open(false, good).Text1(12)->grab().toImage();
        m_form = std::make_unique<Form1>();
        limits::Loaded loaded =
            limits::parse("[limits]\nbattery_voltage = { red_low = 10.5, yellow_low = 11 }\n", "test.toml");
        QVERIFY(loaded.limits);
        m_form->useLimits(std::move(*loaded.limits));
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        FieldBox* box = m_form->Text1(12);
        paste(red);
        QCOMPARE(box->palette().color(QPalette::Base), kRed);
        paste(yellow);
        QCOMPARE(box->text(), QString("10.64"));
        QCOMPARE(box->palette().color(QPalette::Base), kYellow);
        QCOMPARE(box->toolTip(), QString("below yellow low 11 V"));
        paste(good);
        QCOMPARE(box->toolTip(), QString());
        QVERIFY(!box->testAttribute(Qt::WA_SetPalette));  // it follows the window's palette again
        QCOMPARE(box->grab().toImage(), plain);
    }

    // The agreement table's cases, each pasted after the base frame: every box's colour and tool
    // tip say the state of its value, else of its count, red before yellow.
    void boxesAgreeWithTheCaseTable()
    {
        namespace cases = samples::limit_cases;
        m_form = std::make_unique<Form1>();
        limits::Loaded loaded = limits::parse(cases::limitsFile(), "cases.toml");
        QVERIFY(loaded.limits);
        m_form->useLimits(std::move(*loaded.limits));
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        for (const cases::Case& c : cases::cases()) {
            paste(q(cases::baseFrame()));
            paste(q(c.line));
            for (int slot = 4; slot < kSlotCount; ++slot) {
                const QString wrong = disagreement(m_form->Text1(slot), cases::boxOf(c, slot));
                QVERIFY2(wrong.isEmpty(),
                         qPrintable(
                             QStringLiteral("%1, Text1(%2): ").arg(QString::fromStdString(c.name)).arg(slot) +
                             wrong));
            }
        }
    }

    void pasteCueNamesTheBoxesOutOfLimits()
    {
        Form1& form = open(true);
        QCOMPARE(form.Text2()->accessibleDescription(),
                 QString("Decoded: %1; 3 red: GPS Week, Battery Voltage, COMM Box Temp; "
                         "4 yellow: dr_x (ECEF), 12V Bus Voltage, Battery Temp, AVR1 Temp")
                     .arg(form.Text3()->text()));
    }

    void theReasonShowsOnKeyboardFocus()
    {
        // A keyboard user sees what the mouse would show: the tool tip, as Tab reaches the box.
        Form1& form = open(true);
        form.Text1(11)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form.Text1(11), Qt::Key_Tab);
        QVERIFY(form.Text1(12)->hasFocus());
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QString("below red low 10.5 V"));
        QTest::keyClick(form.Text1(12), Qt::Key_Tab);  // to 5V Bus Voltage, in limits
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    // "Copy all fields as JSON": the record orvella-decode writes for the line, the real
    // program's answer for that line on its standard input, with the window's limits as
    // --limits.
    void copyAsJsonIsOrvellaDecodesRecord_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("withLimits");
        QTest::newRow("a frame") << kFrame << false;
        QTest::newRow("a frame, with limits") << kFrame << true;
        QTest::newRow("a stopped frame") << q(samples::makeFrame({.battery = u"2x5"})) << false;
        QTest::newRow("a frame without housekeeping, with limits") << q(samples::placeholderFrame()) << true;
    }
    void copyAsJsonIsOrvellaDecodesRecord()
    {
        QFETCH(QString, line);
        QFETCH(bool, withLimits);
        Form1& form = open(withLimits, line);
        QApplication::clipboard()->clear();
        QTest::keyClick(form.Text2(), Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
        const QString copied = QApplication::clipboard()->text();

        QTemporaryDir work;
        QVERIFY(work.isValid());
        QProcess decode;
        decode.setProcessEnvironment(programEnvironment(work));
        QStringList arguments{"--format=json"};
        if (withLimits)
            arguments << "--limits" << QString::fromStdString(sampleLimits().string());
        decode.start(ORVELLA_DECODE, arguments);
        QVERIFY(decode.waitForStarted());
        decode.write(line.toUtf8() + "\n");
        decode.closeWriteChannel();
        QVERIFY(decode.waitForFinished(10000));
        const QString expected = QString::fromUtf8(decode.readAllStandardOutput());
        QVERIFY(expected.startsWith("{\"file\":\"-\",\"line\":1,"));
        QCOMPARE(copied, expected);
        QCOMPARE(expected.contains("\"limits\":"), withLimits);  // GPS Week 1620 and 1621 are above 1600
    }

    void boxesNotSetKeepTheirState()
    {
        // The placeholder frame sets no housekeeping box: they keep their values and states.
        Form1& form = open(true);
        paste(q(samples::placeholderFrame()));
        QCOMPARE(form.Text1(12)->text(), QString("10.04"));
        QCOMPARE(form.Text1(12)->toolTip(), QString("below red low 10.5 V"));
        // Week 1621 is set again, and is still above 1600.
        QCOMPARE(form.Text1(4)->toolTip(), QString("above red high 1600"));
    }

    void coordinateThatIsNoNumberIsNotChecked()
    {
        // dr_x shown as received, but not a plain decimal number: not checked.
        const QString line = q(samples::makeFrame({.drX = u"0000012.3x45"}));
        Form1& form = open(true, line);
        QCOMPARE(form.Text1(9)->text(), QString("0000012.3x45"));
        QCOMPARE(form.Text1(9)->toolTip(), QString());
        QCOMPARE(form.Text1(9)->accessibleDescription(), QString("metres"));
    }

    void copyGivesTheValueAlone()
    {
        Form1& form = open(true);
        FieldBox* box = form.Text1(12);
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("10.04"));
    }

    void startingLimits()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", saved); });

        // No default file and no --limits: no limits and nothing to say.
        form::StartLimits none = form::startLimits(std::nullopt);
        QVERIFY(!none.limits);
        QCOMPARE(QString::fromStdString(none.problem), QString());

        // The user's default file.
        QVERIFY(QDir(home.path()).mkpath("orvella"));
        const QString file = home.filePath("orvella/limits.toml");
        QFile sample(QString::fromStdString(sampleLimits().string()));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        writeFile(file, sample.readAll());
        QVERIFY(form::startLimits(std::nullopt).limits);

        // A bad default file: no limits, and a message that names the file.
        writeFile(file, "[limits]\nbattery_voltage = { red_low = \"low\" }\n");
        form::StartLimits bad = form::startLimits(std::nullopt);
        QVERIFY(!bad.limits);
        QVERIFY2(QString::fromStdString(bad.problem).startsWith(file + ":2:"), bad.problem.c_str());
        QVERIFY(QString::fromStdString(bad.problem).endsWith("; the window shows no limits"));
    }

    void windowArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("answer");  // "help", "version" or ""
        QTest::addColumn<QString>("error");
        QTest::newRow("none") << QStringList{} << ""
                              << ""
                              << "";
        QTest::newRow("--limits FILE") << QStringList{"--limits", "a.toml"} << "a.toml"
                                       << ""
                                       << "";
        QTest::newRow("--limits=FILE") << QStringList{"--limits=b.toml"} << "b.toml"
                                       << ""
                                       << "";
        QTest::newRow("the last one counts")
            << QStringList{"--limits=b.toml", "--limits", "c.toml"} << "c.toml"
            << ""
            << "";
        QTest::newRow("a file named --limits") << QStringList{"--limits", "--limits"} << "--limits"
                                               << ""
                                               << "";
        QTest::newRow("a file named --help") << QStringList{"--limits", "--help"} << "--help"
                                             << ""
                                             << "";
        const QString noFile = "--limits needs a file: --limits FILE";
        QTest::newRow("--limits alone") << QStringList{"--limits"} << ""
                                        << "" << noFile;
        QTest::newRow("--limits= without a file") << QStringList{"--limits="} << ""
                                                  << "" << noFile;
        QTest::newRow("--help") << QStringList{"--help"} << ""
                                << "help"
                                << "";
        QTest::newRow("-h after --limits FILE") << QStringList{"--limits", "a.toml", "-h"} << "a.toml"
                                                << "help"
                                                << "";
        QTest::newRow("--version") << QStringList{"--version"} << ""
                                   << "version"
                                   << "";
        QTest::newRow("-V") << QStringList{"-V"} << ""
                            << "version"
                            << "";
        QTest::newRow("the first of the two") << QStringList{"-V", "--help"} << ""
                                              << "version"
                                              << "";
        QTest::newRow("an unknown option") << QStringList{"--limitsx", "x.toml"} << ""
                                           << ""
                                           << "unknown option '--limitsx'";
        QTest::newRow("an unknown option before --help") << QStringList{"-x", "--help"} << ""
                                                         << ""
                                                         << "unknown option '-x'";
        const QString word =
            "unexpected argument 'x.toml': the window reads no file but a limits file, --limits FILE";
        QTest::newRow("a word") << QStringList{"x.toml"} << ""
                                << "" << word;
        QTest::newRow("a word after --") << QStringList{"--", "x.toml"} << ""
                                         << "" << word;
        QTest::newRow("-- before nothing") << QStringList{"--"} << ""
                                           << ""
                                           << "";
        QTest::newRow("- alone")
            << QStringList{"-"} << ""
            << ""
            << "unexpected argument '-': the window reads no file but a limits file, --limits FILE";
    }
    void windowArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        QFETCH(QString, answer);
        QFETCH(QString, error);
        std::vector<std::filesystem::path> given;
        for (const QString& argument : arguments)
            given.emplace_back(argument.toStdString());
        const form::WindowArguments found = form::windowArguments(given);
        QCOMPARE(found.limits ? QString::fromStdString(found.limits->string()) : QString(), file);
        QCOMPARE(found.help, answer == "help");
        QCOMPARE(found.version, answer == "version");
        QCOMPARE(QString::fromStdString(found.error), error);
    }

    void badFileOpensTheWindowAndSaysWhyOnce_data()
    {
        QTest::addColumn<bool>("explicitly");
        QTest::addColumn<QByteArray>("content");  // a FIFO there where empty
        QTest::addColumn<QString>("told");        // behind the file's name
        const QByteArray outOfOrder = "[limits]\nbattery_voltage = { red_low = 12, yellow_low = 11 }\n";
        QTest::newRow("the default file") << false << outOfOrder << ":2:";
        QTest::newRow("--limits FILE") << true << outOfOrder << ":2:";
        // An unknown key that holds an escape character, which the message quotes.
        QTest::newRow("a key with an escape")
            << true << QByteArray("[limits]\n\"\\u001b[2J\" = {}\n") << ":2:";
        // Qt would show it as markup in a tool tip, and give a screen reader the markup.
        QTest::newRow("a key that looks like markup")
            << true << QByteArray("[limits]\n\"<b>x</b>\" = {}\n") << ":2:";
        // Once a crash in toml++'s recursion at every start; the 101st part at column 202.
        const QByteArray deep = "[a" + QByteArray(".a").repeated(350'000 - 1) + "]\n";
        const QString tooDeep = ":1:202: more than 100 levels of nested tables and arrays";
        QTest::newRow("a default file of 350,000 dotted parts") << false << deep << tooDeep;
        QTest::newRow("--limits FILE of 350,000 dotted parts") << true << deep << tooDeep;
        // Opened without blocking, it once held up the start for its writer.
        QTest::newRow("a FIFO as the default file")
            << false << QByteArray() << ": is a FIFO, not a limits file";
        QTest::newRow("--limits FIFO") << true << QByteArray() << ": is a FIFO, not a limits file";
    }
    void badFileOpensTheWindowAndSaysWhyOnce()
    {
        QFETCH(bool, explicitly);
        QFETCH(QByteArray, content);
        QFETCH(QString, told);
        QTemporaryDir work;
        QVERIFY(work.isValid());
        QVERIFY(QDir(work.path()).mkpath("config/orvella"));
        const QString file = work.filePath("config/orvella/limits.toml");
        if (content.isEmpty())
            QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        else
            writeFile(file, content);

        QProcess program;
        program.setProcessEnvironment(programEnvironment(work));
        program.start(ORVELLA_BEACON, explicitly ? QStringList{"--limits", file} : QStringList{});
        QVERIFY(program.waitForStarted());
        QByteArray error;
        for (int i = 0; i < 100 && !error.contains('\n'); ++i) {
            program.waitForReadyRead(100);
            error += program.readAllStandardError();
        }
        // Still running: the window is open.
        QTest::qWait(300);
        QCOMPARE(program.state(), QProcess::Running);
        error += program.readAllStandardError();
        program.kill();
        program.waitForFinished();
        const QString text = QString::fromLocal8Bit(error);
        QVERIFY2(text.startsWith("orvella-beacon: " + file + told), qPrintable(text));
        QCOMPARE(text.count('\n'), 1);
        QVERIFY2(!error.contains('\x1b'), "no escape character reaches the terminal");

        // The window itself: the reason in the tool tip of Text2, the caption as always. A writer
        // frees a start that waits for the FIFO's, which fails the test instead of hanging it.
        const std::filesystem::path path(file.toStdString());
        auto starting = std::async(std::launch::async, [&] { return form::startLimits(path); });
        if (starting.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
            samples::log_steps::writerComesAndGoes(path);
            QFAIL("the start waited for the FIFO's writer");
        }
        const form::StartLimits bad = starting.get();
        Form1 form;
        form.tellLimitsProblem(QString::fromStdString(bad.problem));
        // The tool tip shows the text as it stands, and a screen reader gets it as plain text.
        const QString problem = QString::fromStdString(bad.problem);
        QVERIFY(problem.startsWith(file + told));
        const QString tip = form.Text2()->toolTip();
        QTextDocument shown;
        if (Qt::mightBeRichText(tip))
            shown.setHtml(tip);
        else
            shown.setPlainText(tip);
        QCOMPARE(shown.toPlainText(), problem);
        QCOMPARE(QAccessible::queryAccessibleInterface(form.Text2())->text(QAccessible::Description),
                 problem);
        QCOMPARE(form.windowTitle(), QString("Tamrik - Orvella Beacon Message Converter  V. 1.1"));
    }

    // The real program: --help and --version answer on standard output without a display,
    // Qt's own options are left to Qt, and a usage error ends it with status 2.
    void theProgramsArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("display");  // a platform to start Qt on
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("output");  // its start
        QTest::addColumn<QByteArray>("errors");
        const QByteArray usage = "Usage: orvella-beacon [--limits FILE]\n";
        const QByteArray version = "orvella-beacon 1.10\n";
        const QByteArray tryHelp = "Try 'orvella-beacon --help' for more information.\n";
        QTest::newRow("--help") << QStringList{"--help"} << false << 0 << usage << QByteArray();
        QTest::newRow("-h") << QStringList{"-h"} << false << 0 << usage << QByteArray();
        QTest::newRow("--version") << QStringList{"--version"} << false << 0 << version << QByteArray();
        QTest::newRow("-V") << QStringList{"-V"} << false << 0 << version << QByteArray();
        QTest::newRow("--version after Qt's own options")
            << QStringList{"-platform", "offscreen", "-reverse", "--version"} << true << 0 << version
            << QByteArray();
        QTest::newRow("--limits without a file")
            << QStringList{"--limits"} << true << 2 << QByteArray()
            << "orvella-beacon: --limits needs a file: --limits FILE\n" + tryHelp;
        QTest::newRow("an unknown option") << QStringList{"--lim=a.toml"} << true << 2 << QByteArray()
                                           << "orvella-beacon: unknown option '--lim=a.toml'\n" + tryHelp;
        QTest::newRow("an unknown option with an escape")
            << QStringList{"--\x1b[2J"} << true << 2 << QByteArray()
            << "orvella-beacon: unknown option '--\xef\xbf\xbd[2J'\n" + tryHelp;
    }
    void theProgramsArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, display);
        QFETCH(int, status);
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, errors);
        QTemporaryDir work;
        QVERIFY(work.isValid());
        QProcessEnvironment environment = programEnvironment(work);
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        if (!display)
            environment.remove("QT_QPA_PLATFORM");
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(ORVELLA_BEACON, arguments);
        QVERIFY(program.waitForFinished(10000));  // no window waits for closing
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), status);
        QVERIFY2(program.readAllStandardOutput().startsWith(output), qPrintable(arguments.join(' ')));
        QCOMPARE(program.readAllStandardError(), errors);
    }

    void aFailedWriteOfTheHelpIsTold()
    {
        QTemporaryDir work;
        QVERIFY(work.isValid());
        QProcess program;
        program.setProcessEnvironment(programEnvironment(work));
        program.setStandardOutputFile("/dev/full");
        program.start(ORVELLA_BEACON, {"--help"});
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 2);
        QCOMPARE(program.readAllStandardError(),
                 QByteArray("orvella-beacon: write error: No space left on device\n"));
    }

    // A session without XDG_RUNTIME_DIR (ssh, cron) is no reason for a message: the window
    // starts without a word on standard error either way. Qt's own folder then lies in TMPDIR.
    void theWindowStartsQuietly_data()
    {
        QTest::addColumn<bool>("runtimeDir");
        QTest::newRow("XDG_RUNTIME_DIR set") << true;
        QTest::newRow("no XDG_RUNTIME_DIR") << false;
    }
    void theWindowStartsQuietly()
    {
        QFETCH(bool, runtimeDir);
        QTemporaryDir work;
        QVERIFY(work.isValid());
        QProcessEnvironment environment = programEnvironment(work);
        if (!runtimeDir) {
            environment.remove("XDG_RUNTIME_DIR");
            environment.insert("TMPDIR", work.path());
        }
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(ORVELLA_BEACON, QStringList{});
        QVERIFY(program.waitForStarted());
        QVERIFY(!program.waitForFinished(1500));  // the window is open
        program.kill();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.readAllStandardError(), QByteArray());
    }
};

QTEST_MAIN(LimitsWindowTest)
#include "limits_window_test.moc"
