// Decimal numbers as programs print them: one spelling for each value, anything else refused.
#include "platform/text/decimal_number.h"

#include <QTest>

using namespace zarvik;

// Pins down which spellings text::parseDecimal and text::parseSignedDecimal accept and the values
// they return. Qt Test calls a _data function first, then runs the test of the same name once for
// each row. QFETCH finds columns by name, so names and types must agree between the two. Refused
// rows carry a zero that is not compared.
class TestDecimalNumber : public QObject {
    Q_OBJECT

private slots:
    void unsignedNumbers_data();
    void unsignedNumbers();
    void boundOfTheType();
    void signedNumbers_data();
    void signedNumbers();
};

void TestDecimalNumber::unsignedNumbers_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<quint64>("max");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<quint64>("value");

    // With the type's largest value as max, a row can fail only by its spelling or by overflowing
    // quint64.
    constexpr quint64 most = std::numeric_limits<quint64>::max();
    QTest::newRow("zero") << QByteArray("0") << most << true << quint64(0);
    QTest::newRow("digits") << QByteArray("4213") << most << true << quint64(4213);
    QTest::newRow("empty") << QByteArray() << most << false << quint64(0);
    QTest::newRow("minus") << QByteArray("-1") << most << false << quint64(0);
    QTest::newRow("minus zero") << QByteArray("-0") << most << false << quint64(0);
    QTest::newRow("plus") << QByteArray("+1") << most << false << quint64(0);
    QTest::newRow("leading zero") << QByteArray("01") << most << false << quint64(0);
    QTest::newRow("two zeros") << QByteArray("00") << most << false << quint64(0);
    QTest::newRow("leading blank") << QByteArray(" 1") << most << false << quint64(0);
    QTest::newRow("trailing blank") << QByteArray("1 ") << most << false << quint64(0);
    QTest::newRow("trailing line break") << QByteArray("1\n") << most << false << quint64(0);
    // The explicit length keeps the NUL in the array. Without it the constructor would stop there
    // and the row would hold a plain "1", which is accepted.
    QTest::newRow("trailing NUL") << QByteArray("1\0", 2) << most << false << quint64(0);
    QTest::newRow("trailing letter") << QByteArray("12a") << most << false << quint64(0);
    QTest::newRow("hex") << QByteArray("0x1") << most << false << quint64(0);
    QTest::newRow("bytes above ASCII") << QByteArray("1\xd9\xa3") << most << false << quint64(0);
    // The bound is inclusive: 4194304 passes with a max of 4194304, and 4194305 in the next row
    // does not.
    QTest::newRow("at max") << QByteArray("4194304") << quint64(4194304) << true
                            << quint64(4194304);
    QTest::newRow("above max") << QByteArray("4194305") << quint64(4194304) << false << quint64(0);
    // Even the first digit has to be held against max: 7 is over 5 with no further digit to
    // follow.
    QTest::newRow("digit above max") << QByteArray("7") << quint64(5) << false << quint64(0);
    QTest::newRow("max zero") << QByteArray("0") << quint64(0) << true << quint64(0);
    QTest::newRow("at the type's bound")
        << QByteArray("18446744073709551615") << most << true << most;
    // This is 2^64, which unchecked arithmetic would wrap to 0, a value below max that would look
    // valid.
    QTest::newRow("one past the type's bound")
        << QByteArray("18446744073709551616") << most << false << quint64(0);
    QTest::newRow("far past the type's bound")
        << QByteArray("99999999999999999999999") << most << false << quint64(0);
}

void TestDecimalNumber::unsignedNumbers() {
    QFETCH(QByteArray, text);
    QFETCH(quint64, max);
    QFETCH(bool, accepted);
    QFETCH(quint64, value);
    // A name before :: is looked up only among namespaces, types and templates, so the fetched
    // variable text does not hide the namespace text.
    const std::optional<quint64> parsed = text::parseDecimal<quint64>(text, max);
    QCOMPARE(parsed.has_value(), accepted);
    // QCOMPARE returns from the function on a mismatch, so an accepted row that gets here has a
    // value to dereference.
    if (accepted)
        QCOMPARE(*parsed, value);
}

// The bound of a narrower or a signed type is its own.
void TestDecimalNumber::boundOfTheType() {
    QCOMPARE(text::parseDecimal<qint64>("9223372036854775807"),
             std::optional<qint64>(std::numeric_limits<qint64>::max()));
    // 2^63 still fits in quint64, so digits gathered in an unsigned type must also be checked
    // against the signed maximum.
    QCOMPARE(text::parseDecimal<qint64>("9223372036854775808"), std::nullopt);
    // A signed result type does not make parseDecimal take a minus; only parseSignedDecimal does.
    QCOMPARE(text::parseDecimal<qint64>("-1"), std::nullopt);
    QCOMPARE(text::parseDecimal<quint32>("4294967295"), std::optional<quint32>(4294967295U));
    // 2^32 would become 0 if it were narrowed to quint32 before the bound check.
    QCOMPARE(text::parseDecimal<quint32>("4294967296"), std::nullopt);
    QCOMPARE(text::parseDecimal<int>("2147483648"), std::nullopt);
}

void TestDecimalNumber::signedNumbers_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<qint64>("value");

    QTest::newRow("zero") << QByteArray("0") << true << qint64(0);
    QTest::newRow("positive") << QByteArray("20") << true << qint64(20);
    QTest::newRow("negative") << QByteArray("-51") << true << qint64(-51);
    QTest::newRow("empty") << QByteArray() << false << qint64(0);
    QTest::newRow("minus alone") << QByteArray("-") << false << qint64(0);
    // Zero keeps a single spelling, so the sign is refused here although "-51" is fine.
    QTest::newRow("minus zero") << QByteArray("-0") << false << qint64(0);
    QTest::newRow("two minus") << QByteArray("--1") << false << qint64(0);
    QTest::newRow("plus") << QByteArray("+1") << false << qint64(0);
    QTest::newRow("leading zero") << QByteArray("-01") << false << qint64(0);
    QTest::newRow("trailing letter") << QByteArray("-1x") << false << qint64(0);
    QTest::newRow("highest") << QByteArray("9223372036854775807") << true
                             << std::numeric_limits<qint64>::max();
    QTest::newRow("above the highest") << QByteArray("9223372036854775808") << false << qint64(0);
    // The magnitude 2^63 is one more than the highest qint64, so reading the digits as a positive
    // qint64 and then negating would lose this value.
    QTest::newRow("lowest") << QByteArray("-9223372036854775808") << true
                            << std::numeric_limits<qint64>::min();
    QTest::newRow("below the lowest") << QByteArray("-9223372036854775809") << false << qint64(0);
}

void TestDecimalNumber::signedNumbers() {
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    QFETCH(qint64, value);
    const std::optional<qint64> parsed = text::parseSignedDecimal(text);
    QCOMPARE(parsed.has_value(), accepted);
    if (accepted)
        QCOMPARE(*parsed, value);
}

QTEST_APPLESS_MAIN(TestDecimalNumber)
#include "test_decimal_number.moc"
