/*
 * Checks how a byte count becomes a short size text, at three levels: rounding to four decimals,
 * scaling to a unit, and formatting for a locale. Each test is a table of inputs and expected
 * results fed to one function. No state is shared, so tests and rows are independent of each
 * other.
 */
#include "ui/about/memory_size.h"
#include "ui/about/scale_bytes.h"

#include <QTest>

using namespace zarvik::ui;

class TestScaleBytes : public QObject {
    Q_OBJECT
private slots:
    void scales_data();
    void scales();
    void roundsOnTheExactValue_data();
    void roundsOnTheExactValue();
    void sizeText_data();
    void sizeText();
};

void TestScaleBytes::scales_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");  // before the single-precision conversion
    QTest::addColumn<QString>("unit");

    const double KB = 1024.0;
    // A value moves to the next unit only when it is above 1024, so exactly 1024 stays as it is.
    QTest::newRow("1024 stays bytes") << 1024.0 << 1024.0 << "Bytes";
    QTest::newRow("1025") << 1025.0 << 1.001 << "KB";
    // 1056 / 1024 is exactly 1.03125, halfway between two results, and goes to the even last digit
    // 2. In the next row 1.09375 goes up to 1.0938 for the same reason.
    QTest::newRow("1056 tie to even, down") << 1056.0 << 1.0312 << "KB";
    QTest::newRow("1120 tie to even, up") << 1120.0 << 1.0938 << "KB";
    QTest::newRow("1048576 stays KB") << 1048576.0 << 1024.0 << "KB";
    QTest::newRow("8 GB") << 8 * KB * KB * KB << 8.0 << "GB";
    // 1055549 / 1024 is rounded to 1030.8096 first, and dividing that again gives about 1.00665,
    // hence 1.0067. A single division by 1048576 gives 1.00664997 and would end as 1.0066.
    QTest::newRow("rounded at each step") << 1055549.0 << 1.0067 << "MB";
    QTest::newRow("zero") << 0.0 << 0.0 << "Bytes";
    // A negative value is never above 1024, so it stays in bytes whatever its size.
    QTest::newRow("negative") << -5000.0 << -5000.0 << "Bytes";
    QTest::newRow("fraction of a byte") << 0.5 << 0.5 << "Bytes";
    QTest::newRow("5 TB") << 5 * KB * KB * KB * KB << 5.0 << "TB";
    QTest::newRow("1024 TB") << KB * KB * KB * KB * KB << 1024.0 << "TB";
    // TB is the last unit, so larger values just keep growing in it.
    QTest::newRow("above 1024 TB stays TB") << 2 * KB * KB * KB * KB * KB << 2048.0 << "TB";
    QTest::newRow("far above") << 1e18 << 909494.7018 << "TB";
}

void TestScaleBytes::scales() {
    QFETCH(double, value);
    QFETCH(double, expected);
    QFETCH(QString, unit);

    // A start value that no row expects, so a call that leaves the unit untouched fails.
    QString gotUnit = QStringLiteral("unset");
    const float scaled = ScaleBytes(value, gotUnit);
    // The function returns single precision, so the expected value is narrowed the same way before
    // comparing.
    QCOMPARE(scaled, static_cast<float>(expected));
    QCOMPARE(gotUnit, unit);
}

// Quotients whose product with 10000 is not exact in double precision: rounding that product
// would give the wrong last digit.
void TestScaleBytes::roundsOnTheExactValue_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");

    QTest::newRow("1.03125") << 1.03125 << 1.0312;
    QTest::newRow("-1.03125") << -1.03125 << -1.0312;
    QTest::newRow("1.09375") << 1.09375 << 1.0938;
    // Half a unit of the fourth decimal is 0.00005, and 0.00004 lies below it.
    QTest::newRow("below half a unit") << 0.00004 << 0.0;
    // Hexadecimal literals fix the exact double, with no rounding from a decimal notation.
    QTest::newRow("large, just below a tie") << 0x1.987e921c833c0p+36 << 109654385096.2021;
    QTest::newRow("large, just above a tie") << 0x1.f62eb882173a0p+39 << 1078428713227.6133;
    QTest::newRow("2^48 unchanged") << 0x1p48 << 0x1p48;
}

void TestScaleBytes::roundsOnTheExactValue() {
    QFETCH(double, value);
    QFETCH(double, expected);
    QCOMPARE(roundToFourDecimals(value), expected);
}

void TestScaleBytes::sizeText_data() {
    QTest::addColumn<QString>("capacity");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");

    // Locales are passed explicitly, so the results do not depend on the settings of the computer
    // running the test.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    QTest::newRow("8 GB") << "8589934592" << english << "8 GB";
    QTest::newRow("1024 KB, no group separator") << "1048576" << english << "1024 KB";
    QTest::newRow("1.001 KB") << "1025" << english << "1.001 KB";
    QTest::newRow("user's decimal separator") << "1025" << german << "1,001 KB";
    QTest::newRow("blanks around") << "  1056  " << english << "1.0312 KB";
    // The scaled value is about 1122832.96, and seven significant digits leave no room for
    // decimals.
    QTest::newRow("seven digits at most") << "1234567890123456789" << english << "1122833 TB";
    const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
    QTest::newRow("the digits 0 to 9") << "8589934592" << arabic << "8 GB";
    QTest::newRow("the digits 0 to 9, the locale's separator")
        << "1025" << arabic << "1\u066b001 KB";
    // From here on the text is not a usable number. Blanks around a number are accepted, but a
    // unit, group separators, infinity or a value beyond the range of double are not.
    QTest::newRow("empty") << "" << english << "unknown";
    QTest::newRow("blanks only") << "   " << english << "unknown";
    QTest::newRow("not a number") << "8 GB" << english << "unknown";
    QTest::newRow("grouped digits") << "8,589,934,592" << english << "unknown";
    QTest::newRow("infinite") << "inf" << english << "unknown";
    QTest::newRow("out of range") << "1e400" << english << "unknown";
}

void TestScaleBytes::sizeText() {
    QFETCH(QString, capacity);
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    QCOMPARE(memorySizeText(capacity, locale), expected);
}

// No application object is created, since only plain functions are called.
QTEST_APPLESS_MAIN(TestScaleBytes)
#include "test_scale_bytes.moc"
