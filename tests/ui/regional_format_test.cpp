// The regional forms of the time and the voltages, through the real window.
#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "main_window.h"
#include "sample_frames.h"

using namespace orvella;
using namespace orvella::ui;

class RegionalFormatTest : public QObject {
    Q_OBJECT

private slots:
    void formats_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("week");
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("battery");
        QTest::newRow("en_US") << "en_US"
                               << "1620"
                               << "345678.50000"
                               << "1/27/2011 12:01:18 AM UTC"
                               << "10.04";
        QTest::newRow("de_DE") << "de_DE"
                               << "1620"
                               << "345678.50000"
                               << "27.01.2011 00:01:18 UTC"
                               << "10,04";
        QTest::newRow("en_GB") << "en_GB"
                               << "1620"
                               << "345678.50000"
                               << "27/01/2011 00:01:18 UTC"
                               << "10.04";
        QTest::newRow("en_US midnight is shown") << "en_US"
                                                 << "1620"
                                                 << "000000000000"
                                                 << "1/23/2011 12:00:00 AM UTC"
                                                 << "10.04";
        QTest::newRow("de_DE midnight is shown") << "de_DE"
                                                 << "1621"
                                                 << "000000000000"
                                                 << "30.01.2011 00:00:00 UTC"
                                                 << "10,04";
        QTest::newRow("en_US latest") << "en_US"
                                      << "3550"
                                      << "443647.00000"
                                      << "1/24/2048 3:14:07 AM UTC"
                                      << "10.04";
        QTest::newRow("de_DE before the epoch") << "de_DE"
                                                << "-001"
                                                << "-00000000001"
                                                << "29.12.1979 23:59:59 UTC"
                                                << "10,04";
    }
    void formats()
    {
        QFETCH(QString, locale);
        QFETCH(QString, week);
        QFETCH(QString, seconds);
        QFETCH(QString, time);
        QFETCH(QString, battery);
        const std::u16string weekText = week.toStdU16String();
        const std::u16string secondsText = seconds.toStdU16String();
        const std::u16string line = samples::makeFrame({.week = weekText, .seconds = secondsText});
        QCOMPARE(line.size(), kFrameLength);

        Form1 form(std::make_unique<QtRegionalFormat>(QLocale(locale)));
        form.show();
        QApplication::clipboard()->setText(QString::fromStdU16String(line));
        form.Text2()->setFocus();
        QTest::keyClick(form.Text2(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(form.Text3()->text(), time);
        QCOMPARE(form.Text1(12)->text(), battery);
    }

    void systemLocaleDecides()
    {
        // The test runs with LANG=de_DE.UTF-8 in its environment.
        const QtRegionalFormat system;
        QCOMPARE(QString::fromStdU16String(std::u16string(system.decimalSeparator())), QString(","));
        QCOMPARE(system.dateTimeFormat(), QString("dd.MM.yyyy HH:mm:ss"));
    }
};

QTEST_MAIN(RegionalFormatTest)
#include "regional_format_test.moc"
