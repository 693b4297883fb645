/*
 * Checks how splitShellWords cuts a command line into words without running a shell, using two
 * tables of rows. Rows of the first must give an exact word list and no error, rows of the second
 * an error and no words. Qt Test runs each test function once per row that its _data partner adds.
 * Both pass /home/u as the home folder, so no result depends on the account running the tests.
 */
#include "platform/management/remote/shell_words.h"

#include <QTest>

using namespace zarvik::wmi::remote;

class TestShellWords : public QObject {
    Q_OBJECT
private slots:
    void splits_data();
    void splits();
    void refuses_data();
    void refuses();
};

void TestShellWords::splits_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");

    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("blanks") << " \t\n " << QStringList();
    QTest::newRow("plain") << "ssh -F file" << QStringList{"ssh", "-F", "file"};
    QTest::newRow("free space") << "  ssh\t -i  key\n" << QStringList{"ssh", "-i", "key"};
    // Nothing is special between single quotes, so the backslash before the closing quote stays
    // and does not escape it.
    QTest::newRow("single quotes")
        << "ssh -F '/a b/c $x `y` \\'" << QStringList{"ssh", "-F", "/a b/c $x `y` \\"};
    // Between double quotes a backslash is dropped before a quote, a backslash or a dollar, but
    // kept before x.
    QTest::newRow("double quotes")
        << R"(ssh -o "a \"b\" \\ \$ \x")" << QStringList{"ssh", "-o", R"(a "b" \ $ \x)"};
    QTest::newRow("backslash") << R"(ssh a\ b \;)" << QStringList{"ssh", "a b", ";"};
    QTest::newRow("joined parts") << R"(a'b'"c"\d)" << QStringList{"abcd"};
    QTest::newRow("empty word") << "ssh '' \"\"" << QStringList{"ssh", "", ""};
    QTest::newRow("comment") << "ssh -v # note ; $(x)" << QStringList{"ssh", "-v"};
    QTest::newRow("hash inside") << "a#b" << QStringList{"a#b"};
    // A tilde becomes the home folder only where it stands alone or before a slash at the start of
    // a word.
    QTest::newRow("tilde") << "ssh -F ~/cfg ~ ~user a~"
                           << QStringList{"ssh", "-F", "/home/u/cfg", "/home/u", "~user", "a~"};
    QTest::newRow("quoted tilde") << "'~/x'" << QStringList{"~/x"};
    // Backslash and line feed vanish together; the blank before them separates the words.
    QTest::newRow("line continuation") << "ssh \\\n-v" << QStringList{"ssh", "-v"};
    QTest::newRow("glob kept") << "a* ?[b]" << QStringList{"a*", "?[b]"};
}

void TestShellWords::splits() {
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    const ShellWords result = splitShellWords(text, QStringLiteral("/home/u"));
    // Compared first, so that an unexpected refusal shows its message instead of a bare word
    // mismatch.
    QCOMPARE(result.error, QString());
    QCOMPARE(result.words, words);
}

// What only a shell could carry out is refused rather than passed on half understood.
void TestShellWords::refuses_data() {
    QTest::addColumn<QString>("text");

    QTest::newRow("open single") << "ssh 'a";
    QTest::newRow("open double") << "ssh \"a";
    QTest::newRow("trailing backslash") << "ssh \\";
    QTest::newRow("substitution") << "ssh $(touch x)";
    QTest::newRow("variable") << "ssh -F $HOME/cfg";
    // Double quotes do not shield a dollar, unlike the single quotes accepted above.
    QTest::newRow("variable in double quotes") << "ssh \"$HOME\"";
    QTest::newRow("backquote") << "ssh `x`";
    QTest::newRow("list") << "ssh; touch x";
    QTest::newRow("pipe") << "ssh | tee";
    QTest::newRow("background") << "ssh &";
    QTest::newRow("redirection") << "ssh > out";
    QTest::newRow("subshell") << "(ssh)";
}

void TestShellWords::refuses() {
    QFETCH(QString, text);
    const ShellWords result = splitShellWords(text, QStringLiteral("/home/u"));
    QVERIFY(!result.error.isEmpty());
    QVERIFY(result.words.isEmpty());
}

QTEST_GUILESS_MAIN(TestShellWords)
#include "test_shell_words.moc"
