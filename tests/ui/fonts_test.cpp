// The faces that draw the window's and the chart's texts, with only the fonts that the Debian
// package declares: the test runs under a font configuration of its own that holds those font
// files alone, without the machine's aliases, so that what a program does not ask for by name
// falls to whatever face comes first (a monospace, with Liberation alone). ORVELLA_FONT_SET
// says which configuration: "liberation" (fonts-liberation), "liberation+dejavu" (with
// fonts-dejavu-core) or "liberation+dejavu+noto" (with fonts-noto-core and fonts-noto-cjk too).
#include <chrono>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <QValueAxis>

#include "chart/chart_data.h"
#include "chart/sample_reader.h"
#include "chart/telemetry_chart.h"
#include "tests/support/sample_frames.h"
#include "ui/main_window.h"
#include "ui/qt_regional_format.h"

using namespace orvella;

namespace {

bool withDejaVu()
{
    return qEnvironmentVariable("ORVELLA_FONT_SET").contains(QLatin1String("dejavu"));
}

// The face that draws character `index` of `text` in `font`, as a box's line lays it out, in
// lower case (as Qt names a face it was asked for).
QString faceDrawing(const QFont& font, const QString& text, int index)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns(index, 1);
    return runs.isEmpty() ? QString() : runs.first().rawFont().familyName().toLower();
}

// Every text item of a chart panel with its font: title, legend, the axes' labels and titles.
QList<std::pair<QString, QFont>> chartFonts(QChart* chart)
{
    QList<std::pair<QString, QFont>> fonts{{"title", chart->titleFont()},
                                           {"legend", chart->legend()->font()}};
    for (QAbstractAxis* axis : chart->axes()) {
        fonts.append({"axis labels", axis->labelsFont()});
        fonts.append({"axis title", axis->titleFont()});
    }
    return fonts;
}

}  // namespace

class FontsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString set = qEnvironmentVariable("ORVELLA_FONT_SET");
        QVERIFY2(set == QLatin1String("liberation") || set == QLatin1String("liberation+dejavu") ||
                     set == QLatin1String("liberation+dejavu+noto"),
                 "ORVELLA_FONT_SET names the font configuration");
    }

    // Latin text in Liberation Sans, regular and bold (for the missing "MS Sans Serif"); the
    // Arabic-Indic digits of ar_EG and ckb_IQ in the time box, which Liberation lacks, in DejaVu
    // Sans, not a face the platform's fallbacks choose.
    void windowTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("ar_EG") << "ar_EG";
        QTest::newRow("ckb_IQ") << "ckb_IQ";
        QTest::newRow("en_US") << "en_US";
    }
    void windowTexts()
    {
        QFETCH(QString, locale);
        ui::Form1 form(std::make_unique<ui::QtRegionalFormat>(QLocale(locale)));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QApplication::clipboard()->setText(QString::fromStdU16String(samples::fullFrame()));
        form.Text2()->setFocus();
        QTest::keyClick(form.Text2(), Qt::Key_V, Qt::ControlModifier);

        QCOMPARE(QFontInfo(form.font()).family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(QFontInfo(form.Text3()->font()).family(), QStringLiteral("Liberation Sans"));
        QVERIFY(QFontInfo(form.Text3()->font()).bold());
        QCOMPARE(faceDrawing(form.Text1(0)->font(), form.Text1(0)->text(), 0),
                 QStringLiteral("liberation sans"));

        const QString time = form.Text3()->text();
        QVERIFY(time.endsWith(QLatin1String(" UTC")));
        int digits = 0;
        for (int i = 0; i < time.size(); ++i) {
            if (!time[i].isDigit())
                continue;
            ++digits;
            const bool arabic = time[i].unicode() >= 0x0660 && time[i].unicode() <= 0x0669;
            if (arabic && !withDejaVu())
                continue;  // no face here has them
            QCOMPARE(faceDrawing(form.Text3()->font(), time, i),
                     arabic ? QStringLiteral("dejavu sans") : QStringLiteral("liberation sans"));
        }
        QCOMPARE_GE(digits, 12);
    }

    // The chart's texts in DejaVu Sans, else Liberation Sans: never a monospace.
    void chartTexts()
    {
        chart::TelemetryChart chart(QStringLiteral("test"));
        chart::ChartData data(chart::Selection{}, nullptr);
        chart::SampleReader reader;
        const std::string frame = samples::ascii(samples::fullFrame());
        const auto sample = reader.read(frame);
        QVERIFY(sample);
        data.add(*sample);
        chart.resize(1200, 800);
        chart.plot(data);
        const QString expected =
            withDejaVu() ? QStringLiteral("DejaVu Sans") : QStringLiteral("Liberation Sans");

        const QList<QChartView*> views = chart.findChildren<QChartView*>();
        QCOMPARE(views.size(), 2);
        for (QChartView* view : views)
            for (const auto& [what, font] : chartFonts(view->chart()))
                QVERIFY2(QFontInfo(font).family() == expected,
                         qPrintable(what + " in " + QFontInfo(font).family()));
        for (QWidget* widget : chart.findChildren<QWidget*>())
            if (qobject_cast<QLabel*>(widget) || qobject_cast<QPushButton*>(widget))
                QVERIFY2(QFontInfo(widget->font()).family() == expected,
                         qPrintable(widget->metaObject()->className() +
                                    (" in " + QFontInfo(widget->font()).family())));
    }

    // The time box in every locale that Qt has, at instants with wide digits and both day
    // periods: the time fits, or the box shows three dots where it goes on and its tool tip
    // gives the whole text. The box keeps its size and face, so a text wider than it is cut.
    void everyLocalesTimeFitsOrIsMarked_data()
    {
        QTest::addColumn<QLocale>("locale");
        for (const QLocale& locale :
             QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory))
            QTest::newRow(qPrintable(locale.name())) << locale;
    }
    void everyLocalesTimeFitsOrIsMarked()
    {
        QFETCH(QLocale, locale);
        if (!m_form) {
            m_form = std::make_unique<ui::Form1>();
            m_form->show();
            QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        }
        using namespace std::chrono;
        const sys_seconds instants[] = {
            sys_days{2047y / December / 28} + 22h + 58min + 58s,
            sys_days{2048y / January / 18} + 21h + 58min + 58s,
            sys_days{2047y / September / 28} + 10h + 58min + 58s,
        };
        const ui::QtRegionalFormat format(locale);
        ui::FieldBox* text3 = m_form->Text3();
        for (const sys_seconds instant : instants) {
            std::u16string out;
            format.appendDateTime(out, instant);
            const QString shown = QString::fromStdU16String(out) + " UTC";
            text3->setText(shown);
            const int width = QFontMetrics(text3->font()).horizontalAdvance(shown);
            const int room = text3->textRect().width();
            const ui::FieldBox::CutEnds cut = text3->cutEnds();
            const QString why = QString("\"%1\": %2 px in %3 px").arg(shown).arg(width).arg(room);
            if (width <= room) {
                QVERIFY2(!cut.start && !cut.end, qPrintable(why + " is marked as cut"));
                continue;
            }
            ++m_cut[locale.name()];
            // Right-aligned, the line shows its end: its start goes on beyond the left edge.
            QVERIFY2(cut.start || cut.end, qPrintable(why + " is cut without a sign"));
            QVERIFY2(text3->toolTipShown().startsWith(shown), qPrintable(why + ": " + text3->toolTipShown()));
            // The three dots, from the pixels: three runs of ink on one row of the cut end's cell.
            const QImage image = text3->grab().toImage();
            const QRect area = text3->textRect();
            const bool left = cut.start != shown.isRightToLeft();
            const int cellWidth = 7 * (text3->font().bold() ? 2 : 1);
            int mostRuns = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                int runs = 0;
                bool previous = false;
                for (int x = 0; x < cellWidth; ++x) {
                    const int at = left ? area.left() + x : area.right() - cellWidth + 1 + x;
                    const bool ink = qGray(image.pixel(at, y)) < 128;
                    runs += ink && !previous;
                    previous = ink;
                }
                mostRuns = std::max(mostRuns, runs);
            }
            QVERIFY2(mostRuns == 3,
                     qPrintable(why + QString(": %1 runs of ink at the cut end").arg(mostRuns)));
        }
    }

    void cleanupTestCase()
    {
        m_form.reset();
        qInfo("%lld locales of %lld cut with %s: %s", static_cast<long long>(m_cut.size()),
              static_cast<long long>(
                  QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)
                      .size()),
              qPrintable(qEnvironmentVariable("ORVELLA_FONT_SET")), qPrintable(m_cut.keys().join(' ')));
    }

private:
    std::unique_ptr<ui::Form1> m_form;
    QMap<QString, int> m_cut;
};

QTEST_MAIN(FontsTest)
#include "fonts_test.moc"
