/*
 * Checks the small query language from parsing to selection. Tables of query text go through
 * parseWql(), which has to return the class, property and typed value or raise InvalidQuery.
 * matchesWhere() is then tried on an object holding a single value. The last test joins the parts:
 * it quotes a name with wqlStringLiteral(), runs the query against an in-memory provider and
 * expects exactly the objects of that name.
 */
#include "platform/management/service/provider.h"
#include "support/memory_provider.h"

#include <QTest>
#include <limits>

using namespace zarvik::wmi;
using namespace zarvik::test;

Q_DECLARE_METATYPE(WqlQuery)

class TestWql : public QObject {
    Q_OBJECT
private slots:
    void parses_data();
    void parses();
    void rejects_data();
    void rejects();
    void matches_data();
    void matches();
    void literalSelectsExactlyThatName_data();
    void literalSelectsExactlyThatName();
};

// A query without a condition gives an empty property and an invalid QVariant.
void TestWql::parses_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("all") << "Select * from Win32_Process"
                         << "Win32_Process"
                         << "" << QVariant();
    // Keywords are matched in any case and blanks may be tabs or line breaks, but the class name
    // comes back as typed.
    QTest::newRow("case and space") << "  sElEcT\t*\nFROM   win32_process  "
                                    << "win32_process"
                                    << "" << QVariant();
    QTest::newRow("no space") << "SELECT*FROM Win32_Process WHERE Name='a'"
                              << "Win32_Process"
                              << "Name" << QVariant(QStringLiteral("a"));
    QTest::newRow("string") << "SELECT * FROM Win32_Process WHERE Name = 'a b'"
                            << "Win32_Process"
                            << "Name" << QVariant(QStringLiteral("a b"));
    // The query text reads 'x\\y\'z\"' and the value x\y'z". A backslash may stand before either
    // kind of quote, whichever one encloses the literal.
    QTest::newRow("escapes") << R"(select * from c where Name = 'x\\y\'z\"')"
                             << "c"
                             << "Name" << QVariant(QStringLiteral(R"(x\y'z")"));
    // The other kind of quote needs no backslash inside the literal.
    QTest::newRow("double quoted") << R"(select * from c where Name = "it's \"q\"")"
                                   << "c"
                                   << "Name" << QVariant(QStringLiteral(R"(it's "q")"));
    // An empty string is still a condition, unlike the invalid QVariant of a query that has none.
    QTest::newRow("empty literal") << "select * from c where Name = ''"
                                   << "c"
                                   << "Name" << QVariant(QString(""));
    QTest::newRow("number") << "select * from c where ProcessId = 42"
                            << "c"
                            << "ProcessId" << QVariant(qint64(42));
    QTest::newRow("negative") << "select * from c where Priority=-5"
                              << "c"
                              << "Priority" << QVariant(qint64(-5));
    QTest::newRow("keyword case") << "select * from c wHeRe Name = 'a'"
                                  << "c"
                                  << "Name" << QVariant(QStringLiteral("a"));
}

void TestWql::parses() {
    QFETCH(QString, query);
    QFETCH(QString, className);
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    const WqlQuery parsed = parseWql(query);
    QCOMPARE(parsed.className, className);
    QCOMPARE(parsed.whereProperty, property);
    QCOMPARE(parsed.whereValue, value);
    // QVariant compares numbers across types, so an int 42 would equal a qint64 42; the type is
    // checked separately.
    QCOMPARE(parsed.whereValue.metaType(), value.metaType());
}

void TestWql::rejects_data() {
    QTest::addColumn<QString>("query");

    QTest::newRow("empty") << "";
    QTest::newRow("columns") << "SELECT Name FROM Win32_Process";
    QTest::newRow("no class") << "SELECT * FROM";
    QTest::newRow("two classes") << "SELECT * FROM a b";
    QTest::newRow("no literal") << "SELECT * FROM a WHERE Name =";
    QTest::newRow("other operator") << "SELECT * FROM a WHERE Name <> 'x'";
    QTest::newRow("like") << "SELECT * FROM a WHERE Name LIKE 'x'";
    QTest::newRow("unterminated") << "SELECT * FROM a WHERE Name = 'x";
    // The text ends in a single backslash with nothing after it to escape.
    QTest::newRow("escape at end") << "SELECT * FROM a WHERE Name = 'x\\";
    // The query holds a backslash and the letter n, not a line break. An unknown escape is refused
    // and not passed through as a plain letter.
    QTest::newRow("unknown escape") << "SELECT * FROM a WHERE Name = 'x\\n'";
    QTest::newRow("or") << "SELECT * FROM a WHERE Name = 'x' OR Name = 'y'";
    QTest::newRow("trailing") << "SELECT * FROM a WHERE Name = 'x' 'y'";
    // The literal is complete at its second quote, so the rest is left over and refused. Text like
    // this arises when a name with quotes is pasted in without escaping.
    QTest::newRow("broken literal") << "SELECT * FROM a WHERE Name = '' OR Name = ''x'";
    QTest::newRow("number with text") << "SELECT * FROM a WHERE ProcessId = 12abc";
    // Twenty digits, while the largest qint64 has nineteen; the number is refused and not wrapped
    // round.
    QTest::newRow("number overflow") << "SELECT * FROM a WHERE ProcessId = 99999999999999999999";
    QTest::newRow("sign only") << "SELECT * FROM a WHERE ProcessId = -";
    QTest::newRow("bad class name") << "SELECT * FROM 1abc";
    QTest::newRow("semicolon") << "SELECT * FROM a;";
}

void TestWql::rejects() {
    QFETCH(QString, query);
    try {
        parseWql(query);
        QFAIL("no failure raised");
    } catch (const WbemError& error) {
        QCOMPARE(error.code(), WbemCode::InvalidQuery);
    }
}

namespace {

// Returns the same value for any property name, so the queries below can use an arbitrary one.
class ValueObject : public WbemObjectImpl {
public:
    explicit ValueObject(QVariant value) : value_(std::move(value)) {}
    QString className() const override { return QStringLiteral("c"); }
    QVariant property(const QString&) const override { return value_; }

private:
    QVariant value_;
};

}  // namespace

void TestWql::matches_data() {
    QTest::addColumn<QVariant>("property");
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("match");

    const QVariant text(QStringLiteral("Sleep"));
    QTest::newRow("text equal") << text << "'Sleep'" << true;
    QTest::newRow("text case differs") << text << "'sleep'" << false;
    QTest::newRow("text prefix") << text << "'Sle'" << false;
    QTest::newRow("text trailing blank") << text << "'Sleep '" << false;
    // A null property equals nothing, not even the empty string.
    QTest::newRow("null") << QVariant() << "''" << false;
    QTest::newRow("signed number") << QVariant(qint64(-3)) << "-3" << true;
    QTest::newRow("signed other") << QVariant(qint64(3)) << "4" << false;
    QTest::newRow("unsigned number") << QVariant(quint64(4096)) << "4096" << true;
    // The largest quint64 has the same bits as a qint64 of -1, so a plain cast before comparing
    // would wrongly make them equal.
    QTest::newRow("unsigned vs negative")
        << QVariant(quint64(std::numeric_limits<quint64>::max())) << "-1" << false;
    // A number is compared with a string by its decimal text: 42 gives "42", which equals '42' but
    // not '042'.
    QTest::newRow("number vs its text") << QVariant(qint64(42)) << "'42'" << true;
    QTest::newRow("number vs padded text") << QVariant(qint64(42)) << "'042'" << false;
    QTest::newRow("text vs number") << QVariant(QStringLiteral("1234")) << "1234" << true;
    // The same holds the other way round: 1234 becomes "1234", and the leading zero of "01234"
    // makes the difference.
    QTest::newRow("text vs other number") << QVariant(QStringLiteral("01234")) << "1234" << false;
}

void TestWql::matches() {
    QFETCH(QVariant, property);
    QFETCH(QString, where);
    QFETCH(bool, match);
    const SWbemObject object(std::make_shared<ValueObject>(property));
    QCOMPARE(matchesWhere(object, parseWql("select * from c where P = " + where)), match);
    // Without a condition every object matches, the one with a null value included.
    QVERIFY(matchesWhere(object, parseWql("select * from c")));
}

namespace {

// Names that a lossy decoding of zk\xff, zk\xfe, zk\x80, zk\xe2\x82 would make one.
QStringList byteNames() {
    // Byte 0xff becomes U+DCFF, a lone low surrogate. Valid UTF-8 never decodes to one, so such a
    // name cannot collide with a real character.
    const auto byte = [](char16_t value) { return QString(QChar(char16_t(0xDC00 + value))); };
    // The replacement character and the question mark are what lossy conversions would put in
    // place of the bytes, so they have to stay distinct names. The last name joins such a byte
    // with a quote and a backslash, which need escaping too.
    return {"zk" + byte(0xff),          "zk" + byte(0xfe),
            "zk" + byte(0x80),          "zk" + byte(0xe2) + byte(0x82),
            QStringLiteral("zk\uFFFD"), "zk?",
            byte(0x80) + "'\\"};
}

}  // namespace

void TestWql::literalSelectsExactlyThatName_data() {
    QTest::addColumn<QString>("name");
    // Names made of quotes, backslashes and pieces of a condition: a missing or doubled escape
    // would end the literal early, select other objects or make the query fail.
    for (const char* name :
         {"plain", "it's", "back\\slash", "\\'", "' OR Name = '", "\\", "'", "''", "\\\\'",
          "\"double\"", "end\\", "' OR '1' = '1", "a b) (c", ""}) {
        QTest::newRow(name) << QString::fromUtf8(name);
    }
    // Names of bytes that are not UTF-8 hold lone surrogates, which the literal keeps.
    const QStringList names = byteNames();
    // Numbered row titles are used because these names have no faithful printable form.
    for (qsizetype i = 0; i < names.size(); ++i)
        QTest::addRow("byte name %d", int(i)) << names[i];
}

void TestWql::literalSelectsExactlyThatName() {
    QFETCH(QString, name);
    auto provider = std::make_shared<MemoryProvider>();
    // Holds the wanted name among near misses: a letter added at either end, and an upper-case
    // form with a Q. The fixed names make sure that the other hard cases are there to be selected
    // by mistake.
    QStringList names = {name,   name + "x",    "x" + name, name.toUpper() + "Q", "plain",
                         "it's", "back\\slash", "\\'",      "' OR Name = '",      "\\",
                         "'"};
    names += byteNames();
    int expected = 0;
    for (const QString& candidate : names) {
        // Counted and not assumed to be one, because the list can hold a name twice. For "plain",
        // the first entry and the fixed one both match, so two are expected.
        expected += candidate == name ? 1 : 0;
        provider->addObject({"Win32_Process", {{"Name", candidate}}, {}, {}});
    }
    // Has to be in place before GetObject(), so that the query runs on the objects added above.
    ScopedProviderOverride route(provider);
    SWbemServices services = GetObject("winmgmts:{impersonationLevel=impersonate}!//.");
    SWbemObjectSet set =
        services.ExecQuery("SELECT * FROM Win32_Process WHERE Name = " + wqlStringLiteral(name));
    QCOMPARE(set.Count(), expected);
    // The count alone could be right with the wrong objects, so each name is compared too.
    while (auto object = set.Next())
        QCOMPARE(object->Get("Name").toString(), name);
}

QTEST_GUILESS_MAIN(TestWql)
#include "test_wql.moc"
