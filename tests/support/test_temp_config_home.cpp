// The settings sandbox leaves XDG_CONFIG_HOME exactly as it found it: set to the same text,
// empty text included, or unset; whatever the test did to it in between.

#include "support/temp_config_home.h"

#include <QTest>

class TestTempConfigHome : public QObject {
    Q_OBJECT

private slots:
    void restoresTheVariableExactly_data();
    void restoresTheVariableExactly();
};

void TestTempConfigHome::restoresTheVariableExactly_data() {
    QTest::addColumn<bool>("setBefore");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("during");  // what the test points it at; "<unset>" unsets it
    QTest::newRow("unset") << false << QByteArray() << QString();
    QTest::newRow("unset, unset during") << false << QByteArray() << QStringLiteral("<unset>");
    QTest::newRow("empty") << true << QByteArray() << QStringLiteral("/elsewhere");
    QTest::newRow("empty, unset during") << true << QByteArray() << QStringLiteral("<unset>");
    QTest::newRow("a folder") << true << QByteArray("/home/u/.cfg") << QStringLiteral("/x");
}

void TestTempConfigHome::restoresTheVariableExactly() {
    QFETCH(bool, setBefore);
    QFETCH(QByteArray, before);
    QFETCH(QString, during);
    ScopedEnvironmentVariable outer("XDG_CONFIG_HOME");
    if (setBefore)
        outer.set(before);
    else
        outer.unset();
    {
        TempConfigHome home;
        QVERIFY(home.isValid());
        QCOMPARE(qgetenv("XDG_CONFIG_HOME"), QFile::encodeName(home.path()));
        if (during == QLatin1String("<unset>"))
            home.unset();
        else if (!during.isEmpty())
            home.point(during);
    }
    QCOMPARE(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"), setBefore);
    QCOMPARE(qgetenv("XDG_CONFIG_HOME"), before);
}

QTEST_GUILESS_MAIN(TestTempConfigHome)
#include "test_temp_config_home.moc"
