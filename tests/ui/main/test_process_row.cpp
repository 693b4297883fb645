// The texts of the listing: names as drawn, the "Mem Usage" cell in the user's locale and the
// failure message.
#include "platform/management/service/wbem.h"
#include "ui/main/listing_failure.h"
#include "ui/main/process_row.h"

#include <QLocale>
#include <QSet>
#include <QTest>

using namespace zarvik::wmi;
using namespace zarvik;
using namespace zarvik::ui;

class TestProcessRow : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void namesAreDrawnWithVisibleEscapes_data();
    void namesAreDrawnWithVisibleEscapes();
    void differentNamesNeverLookTheSame();
    void memUsageFollowsTheUsersLocale_data();
    void memUsageFollowsTheUsersLocale();
    void failureMessageShowsDescriptionAndCode_data();
    void failureMessageShowsDescriptionAndCode();
};

namespace {

QString byte(uchar value) {
    return QString(QChar(char16_t(0xDC00 + value)));
}

}  // namespace

void TestProcessRow::namesAreDrawnWithVisibleEscapes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("drawn");
    QTest::newRow("plain") << "zk-plain"
                           << "zk-plain";
    QTest::newRow("blanks and quotes") << " a 'b\" c "
                                       << " a 'b\" c ";
    QTest::newRow("non-ASCII") << QStringLiteral("\u017dlu\u0165ou\u010dk\u00fd \U0001F600")
                               << QStringLiteral("\u017dlu\u0165ou\u010dk\u00fd \U0001F600");
    QTest::newRow("literal U+FFFD") << QStringLiteral("zk\uFFFD") << QStringLiteral("zk\uFFFD");
    QTest::newRow("invalid bytes") << "zk" + byte(0xff) + byte(0x80) << "zk\\xff\\x80";
    QTest::newRow("line break, tab, return") << "a\nb\tc\rd"
                                             << "a\\nb\\tc\\rd";
    QTest::newRow("escape and DEL") << "zk\x1b[31m\x7f"
                                    << "zk\\x1b[31m\\x7f";
    QTest::newRow("NUL") << QString(QChar(0)) << "\\x00";
    QTest::newRow("C1 control") << QStringLiteral("zk\u0085\u009b") << "zk\\u0085\\u009b";
    QTest::newRow("right-to-left override")
        << QStringLiteral("zk\u202Etxt.exe") << "zk\\u202etxt.exe";
    QTest::newRow("isolates and marks") << QStringLiteral("\u2066\u2069\u200E\u200F\u061C")
                                        << "\\u2066\\u2069\\u200e\\u200f\\u061c";
    QTest::newRow("zero width and separators")
        << QStringLiteral("a\u200Bb\uFEFFc\u2028") << "a\\u200bb\\ufeffc\\u2028";
    QTest::newRow("tag character") << QStringLiteral("a\U000E0041") << "a\\U000e0041";
    QTest::newRow("backslash") << "zk\\xff"
                               << "zk\\\\xff";
    QTest::newRow("lone surrogates outside the bytes")
        << QString(QChar(char16_t(0xD800))) + u'x' + QChar(char16_t(0xDC7F)) << "\\ud800x\\udc7f";
}

void TestProcessRow::namesAreDrawnWithVisibleEscapes() {
    QFETCH(QString, name);
    QFETCH(QString, drawn);
    QCOMPARE(visibleProcessName(name), drawn);
}

// The names a lossy decoder would give one text, and names that spell their escapes out.
void TestProcessRow::differentNamesNeverLookTheSame() {
    const QStringList names = {"zk" + byte(0xff),
                               "zk" + byte(0xfe),
                               "zk" + byte(0x80),
                               "zk" + byte(0xe2) + byte(0x82),
                               QStringLiteral("zk\uFFFD"),
                               "zk\\xff",
                               "zk\\\\xff",
                               QStringLiteral("zk\u0080"),
                               "zk\\x80",
                               "zk\n",
                               "zk\\n",
                               "zk",
                               QStringLiteral("zk\u200B")};
    QSet<QString> drawn;
    for (const QString& name : names)
        drawn.insert(visibleProcessName(name));
    QCOMPARE(drawn.size(), names.size());
}

void TestProcessRow::memUsageFollowsTheUsersLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << "en_US" << 3145728.0 << "3072 K";
    QTest::newRow("half") << "en_US" << 1536.0 << "1.5 K";
    QTest::newRow("comma") << "de_DE" << 1536.0 << "1,5 K";
    QTest::newRow("no grouping en") << "en_US" << 1234567.0 * 1024 << "1234567 K";
    QTest::newRow("no grouping de") << "de_DE" << 1234567.5 * 1024 << "1234567,5 K";
    QTest::newRow("not rounded") << "en_US" << 1000.0 << "0.9765625 K";
    QTest::newRow("15 digits") << "en_US" << 1.0 / 3 * 1024 << "0.333333333333333 K";
    QTest::newRow("zero") << "fr_FR" << 0.0 << "0 K";
    // The digits of the PID and the count beside it, the locale's separator.
    QTest::newRow("Arabic whole") << "ar_EG" << 3145728.0 << "3072 K";
    QTest::newRow("Arabic half") << "ar_EG" << 1536.0 << "1\u066b5 K";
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
