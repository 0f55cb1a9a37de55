// The faces that draw the window's and the chart's texts, with only the fonts that the Debian
// package declares: the test runs under a font configuration of its own that holds those font
// files alone, without the machine's aliases, so that what a program does not ask for by name
// falls to whatever face comes first (a monospace, with Liberation alone). ORVELLA_FONT_SET
// says which configuration: "liberation" (fonts-liberation) or "liberation+dejavu" (with
// fonts-dejavu-core).
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QFontInfo>
#include <QGlyphRun>
#include <QLabel>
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
    return qEnvironmentVariable("ORVELLA_FONT_SET") == QLatin1String("liberation+dejavu");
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
        QVERIFY2(set == QLatin1String("liberation") || set == QLatin1String("liberation+dejavu"),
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
};

QTEST_MAIN(FontsTest)
#include "fonts_test.moc"
