// The committed icon files are what the drawing program draws, with a 1-bit mask.
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

#include <cstdlib>

#include "app/icon/globe_icon.h"

class GlobeIconTest : public QObject {
    Q_OBJECT

private slots:
    void committedFilesMatchTheDrawing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("size");
        QTest::newRow("globe.png") << "globe.png" << kGlobeSize;
        QTest::newRow("globe.ico") << "globe.ico" << kGlobeSize;
        for (const int size : kThemeIconSizes) {
            const QString file = QStringLiteral("globe-%1.png").arg(size);
            QTest::newRow(qPrintable(file)) << file << size;
        }
    }
    void committedFilesMatchTheDrawing()
    {
        QFETCH(QString, file);
        QFETCH(int, size);
        const QImage committed(QStringLiteral(GLOBE_ICON_DIR "/") + file);
        QVERIFY2(!committed.isNull(), qPrintable(file));
        const QImage drawn = drawGlobe(size);
        QCOMPARE(committed.size(), QSize(size, size));
        QCOMPARE(committed.convertToFormat(QImage::Format_ARGB32),
                 drawn.convertToFormat(QImage::Format_ARGB32));
    }

    // The scalable icon is the same drawing: the committed file is what the drawing code
    // writes, and it shows what the 256-pixel icon shows.
    void scalableIconIsTheSameDrawing()
    {
        QFile file(QStringLiteral(GLOBE_ICON_DIR "/globe.svg"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray committed = file.readAll();
        QCOMPARE(committed, drawGlobeSvg());

        QSvgRenderer renderer(committed);
        QVERIFY(renderer.isValid());
        QCOMPARE(renderer.viewBox(), QRect(0, 0, 256, 256));
        QImage rendered(256, 256, QImage::Format_ARGB32);
        rendered.fill(Qt::transparent);
        QPainter painter(&rendered);
        renderer.render(&painter);
        painter.end();
        const QImage raster = drawGlobe(256);
        // The raster icon's mask is 1-bit and its edges are smoothed from four times the size;
        // the shapes and colours must agree, pixel for pixel within a few steps on average.
        double difference = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const QColor a = rendered.pixelColor(x, y);
                const QColor b = raster.pixelColor(x, y);
                difference += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                              std::abs(a.blue() - b.blue()) + std::abs(a.alpha() - b.alpha());
            }
        QVERIFY2(difference / (256.0 * 256 * 4) < 3,
                 qPrintable(QString::number(difference / (256.0 * 256 * 4))));
    }

    // Crisp at every size: a 1-bit mask, a disc that fills the square, transparent corners.
    void everyPixelIsOpaqueOrTransparent_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("67") << kGlobeSize;
        for (const int size : kThemeIconSizes)
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }
    void everyPixelIsOpaqueOrTransparent()
    {
        QFETCH(int, size);
        const QImage icon = drawGlobe(size);
        QCOMPARE(icon.size(), QSize(size, size));
        int opaque = 0;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                const int alpha = icon.pixelColor(x, y).alpha();
                QVERIFY(alpha == 0 || alpha == 255);
                opaque += alpha == 255 ? 1 : 0;
            }
        }
        // The disc covers about pi/4 of the square; the corners are transparent.
        QVERIFY(opaque > icon.width() * icon.height() * 7 / 10);
        QCOMPARE(icon.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(icon.pixelColor(size - 1, size - 1).alpha(), 0);
        QCOMPARE(icon.pixelColor(size / 2, size / 2).alpha(), 255);
    }
};

QTEST_MAIN(GlobeIconTest)
#include "globe_icon_test.moc"
