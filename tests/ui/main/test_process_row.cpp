// The texts of the listing: the "Mem Usage" cell in the user's locale and the failure message.
#include "platform/management/service/wbem.h"
#include "ui/main/listing_failure.h"
#include "ui/main/process_row.h"

#include <QLocale>
#include <QTest>

using namespace zarvik::wmi;
using namespace zarvik;
using namespace zarvik::ui;

// Tests two text functions from tables: each slot ending in _data fills the rows, and Qt Test runs
// the slot of the same name without that ending once per row, which calls the function and
// compares the whole string. The memory test sets the default locale of the whole process first,
// because memUsageText is given only a number of bytes. For that reason cleanup puts the C locale
// back after each row.
class TestProcessRow : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void memUsageFollowsTheUsersLocale_data();
    void memUsageFollowsTheUsersLocale();
    void failureMessageShowsDescriptionAndCode_data();
    void failureMessageShowsDescriptionAndCode();
};

void TestProcessRow::memUsageFollowsTheUsersLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << "en_US" << 3145728.0 << "3072 K";
    QTest::newRow("half") << "en_US" << 1536.0 << "1.5 K";
    QTest::newRow("comma") << "de_DE" << 1536.0 << "1,5 K";
    QTest::newRow("no grouping en") << "en_US" << 1234567.0 * 1024 << "1234567 K";
    QTest::newRow("no grouping de") << "de_DE" << 1234567.5 * 1024 << "1234567,5 K";
    // 1000 / 1024 is exactly 0.9765625, so all seven decimals must come through.
    QTest::newRow("not rounded") << "en_US" << 1000.0 << "0.9765625 K";
    // A third never ends in decimal, so the text stops after fifteen threes.
    QTest::newRow("15 digits") << "en_US" << 1.0 / 3 * 1024 << "0.333333333333333 K";
    QTest::newRow("zero") << "fr_FR" << 0.0 << "0 K";
    // The digits of the PID and the count beside it, the locale's separator.
    QTest::newRow("Arabic whole") << "ar_EG" << 3145728.0 << "3072 K";
    QTest::newRow("Arabic half") << "ar_EG" << 1536.0 << "1\u066b5 K";
    // 1536000 / 1024 is exactly 1500, so no separator shows.
    QTest::newRow("Persian") << "fa_IR" << 1536.0 * 1000 << "1500 K";
    QTest::newRow("Bengali") << "bn_BD" << 1536.0 << "1.5 K";
}

void TestProcessRow::memUsageFollowsTheUsersLocale() {
    QFETCH(QString, locale);
    QFETCH(double, bytes);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(memUsageText(bytes), text);
}

void TestProcessRow::failureMessageShowsDescriptionAndCode_data() {
    QTest::addColumn<qint32>("hResult");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("message");
    // The top bit is set, so as a qint32 this is -2147024891; the message must still show the
    // unsigned hex digits.
    QTest::newRow("negative") << qint32(0x80070005) << "Access is denied."
                              << "Error: Access is denied. [0x80070005]";
    QTest::newRow("no leading zeros") << qint32(0x1A) << "Odd"
                                      << "Error: Odd [0x1A]";
    QTest::newRow("standard words") << qint32(WbemCode::InvalidClass) << ""
                                    << "Error: Invalid class [0x80041010]";
}

void TestProcessRow::failureMessageShowsDescriptionAndCode() {
    QFETCH(qint32, hResult);
    QFETCH(QString, description);
    QFETCH(QString, message);
    QCOMPARE(listingFailureMessage(hResult, WbemError(quint32(hResult), description)), message);
}

QTEST_APPLESS_MAIN(TestProcessRow)
#include "test_process_row.moc"
