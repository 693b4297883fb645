// Bytes decoded losslessly as text and back.
#include "platform/text/byte_text.h"

#include <QSet>
#include <QTest>

using namespace zarvik;

// Checks that text::decodeBytes gives different byte names different texts, and that
// text::encodeBytes returns nullopt for strings that are not the decoding of any bytes.
class TestByteText : public QObject {
    Q_OBJECT

private slots:
    void namesThatDifferInOneByteStayApart();
    void inverseRefusesTextNoNameDecodesTo_data();
    void inverseRefusesTextNoNameDecodesTo();
};

// The replacement that a lossy decoder makes would give all of these one text.
void TestByteText::namesThatDifferInOneByteStayApart() {
    // The bytes ef bf bd are valid UTF-8 for U+FFFD itself, so substituting that character for bad
    // bytes would collide with this name.
    const QList<QByteArray> names = {"zk\xff",         "zk\xfe", "zk\x80", "zk\xe2\x82",
                                     "zk\xef\xbf\xbd", "zk\xe2", "zk?",    "zk"};
    QSet<QString> texts;
    for (const QByteArray& name : names)
        texts.insert(text::decodeBytes(name));
    QCOMPARE(texts.size(), names.size());
}

void TestByteText::inverseRefusesTextNoNameDecodesTo_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("lone high surrogate") << QString(QChar(char16_t(0xD800))) + "x";
    QTest::newRow("low surrogate below the escapes") << QString(QChar(char16_t(0xDC7F)));
    QTest::newRow("low surrogate above the escapes") << QString(QChar(char16_t(0xDD00)));
    // These escapes would stand for the bytes c3 a9, but that pair is valid UTF-8 and decodes to
    // one letter, never to two escapes.
    QTest::newRow("escapes of valid UTF-8")
        << QString(QChar(char16_t(0xDCC3))) + QChar(char16_t(0xDCA9));
}

void TestByteText::inverseRefusesTextNoNameDecodesTo() {
    QFETCH(QString, text);
    QCOMPARE(zarvik::text::encodeBytes(text), std::nullopt);
}

QTEST_APPLESS_MAIN(TestByteText)
#include "test_byte_text.moc"
