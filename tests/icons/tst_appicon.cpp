// The application icon from its resource: every drawn size is there, and the
// pictures are the icon (not an empty or placeholder image).
#include "ui/icons/AppIcon.h"

#include <QGuiApplication>
#include <QImage>
#include <QtTest>

class TestAppIcon : public QObject
{
    Q_OBJECT

private slots:
    void everyDrawnSizeIsThere()
    {
        const QIcon icon = ui::selvarinAppIcon();
        QVERIFY(!icon.isNull());
        const QList<QSize> sizes = icon.availableSizes();
        for (int size : {16, 32, 48, 64, 128, 256})
            QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
    }

    void pictureShowsTheWarningSign_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("16") << 16;
        QTest::newRow("32 (about window)") << 32;
        QTest::newRow("48") << 48;
        QTest::newRow("24 (scaled)") << 24;
    }

    void pictureShowsTheWarningSign()
    {
        QFETCH(int, size);
        const QImage image = ui::selvarinAppPixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(size, size));

        // Transparent corner at the upper right, red warning sign at the
        // lower right, the capsules' outline at the upper left.
        QCOMPARE(qAlpha(image.pixel(size - 1, 0)), 0);
        int red = 0;
        for (int y = size * 3 / 4; y < size; ++y)
            for (int x = size * 5 / 8; x < size * 7 / 8; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() == 255 && c.red() > 180 && c.green() < 80 && c.blue() < 80)
                    ++red;
            }
        QVERIFY2(red >= size * size / 32, qPrintable(QString::number(red)));
        int opaque = 0;
        for (int y = 0; y < size / 3; ++y)
            for (int x = 0; x < size / 3; ++x)
                opaque += qAlpha(image.pixel(x, y)) == 255;
        QVERIFY(opaque > 0);
    }
};

QTEST_MAIN(TestAppIcon)
#include "tst_appicon.moc"
