// Foreign text drawn with visible escapes: what the process list and the boxes show of a name.
#include "platform/text/visible_text.h"

#include <QSet>
#include <QTest>

using namespace zarvik;

class TestVisibleText : public QObject {
    Q_OBJECT

private slots:
    void namesAreDrawnWithVisibleEscapes_data();
    void namesAreDrawnWithVisibleEscapes();
    void differentNamesNeverLookTheSame();
};

namespace {

// Holds a byte that is not valid UTF-8 as one lone low surrogate, U+DC00 plus its value: 0xff
// becomes U+DCFF, a unit that valid text does not contain by itself.
QString byte(uchar value) {
    return QString(QChar(char16_t(0xDC00 + value)));
}

}  // namespace

void TestVisibleText::namesAreDrawnWithVisibleEscapes_data() {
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
    // Built from a QChar, since a string literal would end at its NUL and give an empty name.
    QTest::newRow("NUL") << QString(QChar(0)) << "\\x00";
    QTest::newRow("C1 control") << QStringLiteral("zk\u0085\u009b") << "zk\\u0085\\u009b";
    QTest::newRow("right-to-left override")
        << QStringLiteral("zk\u202Etxt.exe") << "zk\\u202etxt.exe";
    QTest::newRow("isolates and marks") << QStringLiteral("\u2066\u2069\u200E\u200F\u061C")
                                        << "\\u2066\\u2069\\u200e\\u200f\\u061c";
    QTest::newRow("zero width and separators")
        << QStringLiteral("a\u200Bb\uFEFFc\u2028") << "a\\u200bb\\ufeffc\\u2028";
    // Lies above U+FFFF and so takes two UTF-16 units; the pair is drawn as one code point with
    // eight digits, not as two surrogates.
    QTest::newRow("tag character") << QStringLiteral("a\U000E0041") << "a\\U000e0041";
    // A backslash in the name is doubled; otherwise this name would look like zk followed by the
    // invalid byte 0xff.
    QTest::newRow("backslash") << "zk\\xff"
                               << "zk\\\\xff";
    QTest::newRow("lone surrogates outside the bytes")
        << QString(QChar(char16_t(0xD800))) + u'x' + QChar(char16_t(0xDC7F)) << "\\ud800x\\udc7f";
}

void TestVisibleText::namesAreDrawnWithVisibleEscapes() {
    QFETCH(QString, name);
    QFETCH(QString, drawn);
    QCOMPARE(text::visibleText(name), drawn);
}

// The names a lossy decoder would give one text, and names that spell their escapes out.
void TestVisibleText::differentNamesNeverLookTheSame() {
    // The first four carry bytes that a lossy decoder replaces with U+FFFD, and the fifth holds
    // that character itself.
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
        drawn.insert(text::visibleText(name));
    // Two names drawn alike would fall together in the set and leave fewer than 13 entries.
    QCOMPARE(drawn.size(), names.size());
}

QTEST_APPLESS_MAIN(TestVisibleText)
#include "test_visible_text.moc"
