// The committed icon files are what the drawing program draws, with a 1-bit mask.
#include <QGuiApplication>
#include <QTest>

#include "globe_icon.h"

class GlobeIconTest : public QObject {
    Q_OBJECT

private slots:
    void committedFilesMatchTheDrawing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("size");
        QTest::newRow("globe.png") << "globe.png" << kGlobeSize;
        QTest::newRow("globe.ico") << "globe.ico" << kGlobeSize;
        QTest::newRow("globe-64.png") << "globe-64.png" << 64;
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

    void everyPixelIsOpaqueOrTransparent()
    {
        const QImage icon = drawGlobe();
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
        QCOMPARE(icon.pixelColor(66, 66).alpha(), 0);
        QCOMPARE(icon.pixelColor(33, 33).alpha(), 255);
    }
};

QTEST_MAIN(GlobeIconTest)
#include "globe_icon_test.moc"
