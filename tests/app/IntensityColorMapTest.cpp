#include <QColor>
#include <QtTest>

#include "app/IntensityColorMap.h"

class IntensityColorMapTest : public QObject {
    Q_OBJECT

private slots:
    void sampleValues_data() {
        QTest::addColumn<int>("intensity");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("0 is blue") << 0 << QColor(0, 0, 255);
        QTest::newRow("64 between blue and green") << 64 << QColor(0, 191, 63);
        QTest::newRow("128 between green and yellow") << 128 << QColor(127, 255, 0);
        QTest::newRow("192 between yellow and red") << 192 << QColor(255, 191, 0);
        QTest::newRow("255 just short of red") << 255 << QColor(255, 2, 0);
    }

    void sampleValues() {
        QFETCH(int, intensity);
        QFETCH(QColor, expected);
        const QColor colour = intensityColor(static_cast<uint8_t>(intensity));
        QCOMPARE(colour, expected);
        QCOMPARE(colour.alpha(), 255);
    }

    // The ramp never jumps: neighbouring intensities differ by at most one 256th of the way
    // between two stops in each component (three stops over 256 steps, so at most 3 levels).
    void rampIsContinuous() {
        for (int v = 1; v < 256; ++v) {
            const QColor a = intensityColor(static_cast<uint8_t>(v - 1));
            const QColor b = intensityColor(static_cast<uint8_t>(v));
            QVERIFY2(std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
                         std::abs(a.blue() - b.blue()) <= 3,
                     qPrintable(QString::number(v)));
        }
    }
};

QTEST_GUILESS_MAIN(IntensityColorMapTest)
#include "IntensityColorMapTest.moc"
