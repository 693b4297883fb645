// The two text rules of the shared module: trimming and the countdown conversion.

#include "state/module1.h"

#include <QTest>
#include <optional>

using namespace zarvik;

// Makes the optional a metatype, so that a test table can store it as a column and QFETCH can read
// it back under the same type.
Q_DECLARE_METATYPE(std::optional<qint32>)

namespace {

constexpr std::optional<qint32> none = std::nullopt;

}  // namespace

namespace QTest {
// QCOMPARE calls this to print both sides of a mismatch. QTest frees the text with delete[], hence
// qstrdup; the temporary byte array lives until the copy is made.
template <> char* toString(const std::optional<qint32>& value) {
    return qstrdup(value ? QByteArray::number(*value).constData() : "(does not convert)");
}
}  // namespace QTest

// Each slot runs once per row of the slot with the same name plus _data, so the two names must
// change together.
class Module1Test : public QObject {
    Q_OBJECT

private slots:
    void trimRemovesBlanksOnly_data();
    void trimRemovesBlanksOnly();
    void countdownConversion_data();
    void countdownConversion();
    void countdownFromTextFallsBackTo30_data();
    void countdownFromTextFallsBackTo30();
};

// Only U+0020 at the ends may go. In " \t a \t " one blank leaves each end and the tabs then
// shield the blanks inside them. A null and an empty QString compare equal, so these rows accept
// either for an empty result.
void Module1Test::trimRemovesBlanksOnly_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("only blanks") << QStringLiteral("   ") << QString();
    QTest::newRow("blanks around") << QStringLiteral("  a b  ") << QStringLiteral("a b");
    QTest::newRow("tabs stay") << QStringLiteral("\ta\t") << QStringLiteral("\ta\t");
    QTest::newRow("blanks outside tabs")
        << QStringLiteral(" \t a \t ") << QStringLiteral("\t a \t");
    QTest::newRow("line breaks stay") << QStringLiteral("\n a\r\n") << QStringLiteral("\n a\r\n");
    QTest::newRow("no-break space stays")
        << QStringLiteral("\u00A0a\u00A0 ") << QStringLiteral("\u00A0a\u00A0");
    QTest::newRow("inner blanks stay") << QStringLiteral("a   b") << QStringLiteral("a   b");
}

void Module1Test::trimRemovesBlanksOnly() {
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(Module1::trim(text), trimmed);
}

void Module1Test::countdownConversion_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint32>>("value");
    // The optional parameter turns plain integers and none into the exact type of the column,
    // which QTest checks when a value is streamed in.
    const auto row = [](const char* name, const QString& text, std::optional<qint32> value) {
        QTest::newRow(name) << text << value;
    };
    row("digits", QStringLiteral("30"), 30);
    row("zero", QStringLiteral("0"), 0);
    row("plus sign", QStringLiteral("+5"), 5);
    row("minus sign", QStringLiteral("-5"), -5);
    row("minus zero", QStringLiteral("-0"), 0);
    row("leading zeros", QStringLiteral("007"), 7);
    // Leading zeros must not count towards the range: the text has 20 digits, yet its value is the
    // smallest qint32.
    row("many leading zeros", QStringLiteral("-00000000002147483648"), -2147483648);
    row("blanks around", QStringLiteral("  12  "), 12);
    row("fraction down", QStringLiteral("2.4"), 2);
    row("fraction up", QStringLiteral("2.6"), 3);
    // An exact half goes to the even neighbour: 2.5 lies between 2 and 3 and gives 2, while 3.5
    // gives 4.
    row("half to even down", QStringLiteral("2.5"), 2);
    row("half to even up", QStringLiteral("3.5"), 4);
    row("32.5", QStringLiteral("32.5"), 32);
    row("33.5", QStringLiteral("33.5"), 34);
    row("half of zero", QStringLiteral("0.5"), 0);
    row("half with zeros", QStringLiteral("2.5000000000000000000"), 2);
    // The nearest double to this text is exactly 2.5, which would round to 2. Expecting 3 means
    // that the digits themselves must decide, not a floating-point value.
    row("just over half", QStringLiteral("2.50000000000000000001"), 3);
    row("just under half", QStringLiteral("2.49999999999999999999"), 2);
    // The sign does not change the rounding: -2.5 goes to -2 and -3.5 to -4, the even neighbours
    // again.
    row("negative half down", QStringLiteral("-2.5"), -2);
    row("negative half up", QStringLiteral("-3.5"), -4);
    row("negative fraction", QStringLiteral("-1.7"), -2);
    // Digits may be absent on one side of the point, but not on both; see "point alone" below.
    row("no whole part", QStringLiteral(".6"), 1);
    row("no fraction digits", QStringLiteral("5."), 5);
    row("signed no whole part", QStringLiteral("-.5"), 0);
    row("largest", QStringLiteral("2147483647"), 2147483647);
    row("smallest", QStringLiteral("-2147483648"), -2147483648);
    row("largest with fraction", QStringLiteral("2147483647.4"), 2147483647);
    // The range applies to the rounded value. Here the even neighbour is 2147483648, one too many
    // for qint32, whereas 2147483647.4 rounds down and still fits.
    row("largest half rounds out", QStringLiteral("2147483647.5"), none);
    row("below largest half", QStringLiteral("2147483646.5"), 2147483646);
    // The mirror case fits, because the smallest qint32 is itself even: -2147483648.5 rounds to
    // it, and only something beyond the half, such as .6, leaves the range.
    row("smallest half stays even", QStringLiteral("-2147483648.5"), -2147483648);
    row("smallest rounds out", QStringLiteral("-2147483648.6"), none);
    row("other half to smallest", QStringLiteral("-2147483647.5"), -2147483648);
    row("one over", QStringLiteral("2147483648"), none);
    row("one under", QStringLiteral("-2147483649"), none);
    // Too large for 64 bits as well, so a wider integer that wraps around could not pass this row.
    row("far over", QStringLiteral("99999999999999999999999"), none);
    // Text without digits gives no value, which is distinct from 0.
    row("empty", QString(), none);
    row("only blanks", QStringLiteral("   "), none);
    row("word", QStringLiteral("abc"), none);
    row("trailing letters", QStringLiteral("12abc"), none);
    // From here on, only plain decimal notation counts: no exponent, grouping, decimal comma or
    // base prefix, and no number read from the front of a longer text.
    row("exponent", QStringLiteral("1e3"), none);
    row("capital exponent", QStringLiteral("1E3"), none);
    row("grouping comma", QStringLiteral("1,000"), none);
    row("grouping blank", QStringLiteral("1 000"), none);
    row("locale comma", QStringLiteral("2,5"), none);
    row("hexadecimal", QStringLiteral("0x10"), none);
    row("two signs", QStringLiteral("+-1"), none);
    row("sign alone", QStringLiteral("-"), none);
    row("point alone", QStringLiteral("."), none);
    row("two points", QStringLiteral("1.2.3"), none);
    row("blank after sign", QStringLiteral("- 5"), none);
    // Tabs and line breaks are not trimmed, in line with the trim rows, so they make the text
    // invalid.
    row("leading tab", QStringLiteral("\t5"), none);
    row("trailing tab", QStringLiteral("5\t"), none);
    row("trailing line break", QStringLiteral("5\n"), none);
    row("no-break space", QStringLiteral("\u00A05"), none);
    // These are decimal digits to Unicode, and QChar::isDigit accepts them, but the conversion
    // must take ASCII digits only.
    row("other digits", QStringLiteral("\u0661\u0662"), none);
    row("full-width digits", QStringLiteral("\uFF15"), none);
    row("infinity", QStringLiteral("Infinity"), none);
}

void Module1Test::countdownConversion() {
    QFETCH(QString, text);
    QFETCH(std::optional<qint32>, value);
    QCOMPARE(Module1::countdownConversion(text), value);
}

// Each text without a conversion gives 30, including a number out of range, which is not clamped.
// " 7.5 " shows that trimming and rounding to even still apply: 8.
void Module1Test::countdownFromTextFallsBackTo30_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("seconds");
    QTest::newRow("converts") << QStringLiteral(" 7.5 ") << 8;
    QTest::newRow("not a number") << QStringLiteral("abc") << 30;
    QTest::newRow("empty") << QString() << 30;
    QTest::newRow("out of range") << QStringLiteral("-2147483649") << 30;
}

void Module1Test::countdownFromTextFallsBackTo30() {
    QFETCH(QString, text);
    QFETCH(qint32, seconds);
    QCOMPARE(Module1::countdownFromText(text), seconds);
}

QTEST_GUILESS_MAIN(Module1Test)
#include "test_module1.moc"
