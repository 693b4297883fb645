/*
 * Checks how a moniker string is split into a host and a local or remote verdict, and which error
 * code a bad one raises. Tables of strings go through parseMoniker(), with one table for accepted
 * forms and one for refused ones. Two further tests use this computer's real host name and a
 * remote name with no provider set. None of them needs a connection to another computer.
 */
#include "platform/management/service/provider.h"

#include <QHostInfo>
#include <QTest>

using namespace zarvik::wmi;

class TestMoniker : public QObject {
    Q_OBJECT
private slots:
    void parses_data();
    void parses();
    void fails_data();
    void fails();
    void localHostNameIsLocal();
    void remoteWithoutProviderIsUnavailable();
};

void TestMoniker::parses_data() {
    QTest::addColumn<QString>("moniker");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("local");

    QTest::newRow("listing") << "winmgmts://pc1"
                             << "pc1" << false;
    QTest::newRow("termination") << "winmgmts:{impersonationLevel=impersonate}!//pc1"
                                 << "pc1" << false;
    QTest::newRow("collector") << "winmgmts:{impersonationLevel=impersonate}!\\\\pc1\\root\\cimv2"
                               << "pc1" << false;
    // The scheme, security clause and namespace are matched without regard to case, but the host
    // keeps the case it was written in.
    QTest::newRow("case") << "WinMgmts:{IMPERSONATIONLEVEL=Impersonate}!\\\\Pc1\\ROOT\\CimV2"
                          << "Pc1" << false;
    // Either slash may stand in any separator position, and one at the end is ignored.
    QTest::newRow("mixed separators") << "winmgmts:\\/pc1/root\\cimv2/"
                                      << "pc1" << false;
    QTest::newRow("trailing separator") << "winmgmts://pc1/"
                                        << "pc1" << false;
    // The user part stays in the host, since the whole text is the ssh destination.
    QTest::newRow("ssh destination") << "winmgmts://user@pc1.example"
                                     << "user@pc1.example" << false;
    QTest::newRow("empty") << "winmgmts://"
                           << "" << true;
    // Three backslashes come before root: two open the moniker and the third ends an empty host,
    // which means this computer.
    QTest::newRow("empty host with namespace")
        << "winmgmts:{impersonationLevel=impersonate}!\\\\\\root\\cimv2"
        << "" << true;
    QTest::newRow("dot") << "winmgmts://."
                         << "." << true;
    // A local name is reported as written and is not replaced by an empty host; only isLocal marks
    // it.
    QTest::newRow("localhost") << "winmgmts://LocalHost"
                               << "LocalHost" << true;
    QTest::newRow("ipv4 loopback") << "winmgmts://127.0.0.1"
                                   << "127.0.0.1" << true;
    // Colons are allowed in a host, unlike after the namespace, where they begin an object path.
    QTest::newRow("ipv6 loopback") << "winmgmts://::1"
                                   << "::1" << true;
}

void TestMoniker::parses() {
    QFETCH(QString, moniker);
    QFETCH(QString, host);
    QFETCH(bool, local);
    const Moniker parsed = parseMoniker(moniker);
    QCOMPARE(parsed.host, host);
    QCOMPARE(parsed.isLocal, local);
}

void TestMoniker::fails_data() {
    QTest::addColumn<QString>("moniker");
    QTest::addColumn<quint32>("code");

    const quint32 syntax = WbemCode::InvalidSyntax;
    const quint32 ns = WbemCode::InvalidNamespace;
    QTest::newRow("empty") << "" << syntax;
    QTest::newRow("other scheme") << "winmgmt://pc1" << syntax;
    QTest::newRow("no separators") << "winmgmts:pc1" << syntax;
    QTest::newRow("one separator") << "winmgmts:/pc1" << syntax;
    // The security clause counts only with the exclamation mark after it.
    QTest::newRow("security without bang")
        << "winmgmts:{impersonationLevel=impersonate}//pc1" << syntax;
    QTest::newRow("other security") << "winmgmts:{impersonationLevel=delegate}!//pc1" << syntax;
    // Blanks are not taken for an empty host, which would silently mean this computer.
    QTest::newRow("blank host") << "winmgmts://   " << syntax;
    QTest::newRow("host with space") << "winmgmts://pc 1" << syntax;
    QTest::newRow("host with line break") << "winmgmts://pc\n1" << syntax;
    QTest::newRow("host with brace") << "winmgmts://pc{1}" << syntax;
    // From here on the host is well formed and only the namespace is wrong, which gives a
    // different code.
    QTest::newRow("other namespace") << "winmgmts://pc1/root/default" << ns;
    // The namespace has to match as a whole; a correct beginning is not enough.
    QTest::newRow("namespace too long") << "winmgmts://pc1/root/cimv2x" << ns;
    QTest::newRow("namespace with path") << "winmgmts://pc1/root/cimv2/sub" << ns;
    QTest::newRow("object path") << "winmgmts://pc1/root/cimv2:Win32_Process" << ns;
}

void TestMoniker::fails() {
    QFETCH(QString, moniker);
    QFETCH(quint32, code);
    try {
        parseMoniker(moniker);
        // QFAIL records the failure and returns without throwing, so the handler below does not
        // see it.
        QFAIL("no failure raised");
    } catch (const WbemError& error) {
        QCOMPARE(error.code(), code);
        QVERIFY(!error.description().isEmpty());
    }
}

void TestMoniker::localHostNameIsLocal() {
    const QString name = QHostInfo::localHostName();
    QVERIFY(parseMoniker("winmgmts://" + name).isLocal);
    QVERIFY(parseMoniker("winmgmts://" + name.toUpper()).isLocal);
    QVERIFY(parseMoniker("winmgmts:{impersonationLevel=impersonate}!\\\\" + name.toLower() +
                         "\\root\\cimv2")
                .isLocal);
    // The name has to match as a whole: one letter more makes it another computer.
    QVERIFY(!parseMoniker("winmgmts://" + name + "x").isLocal);
}

void TestMoniker::remoteWithoutProviderIsUnavailable() {
    // Without a provider the call has to fail by itself. The domain "invalid" is reserved and
    // never resolves, so no real computer can answer.
    setRemoteProvider(nullptr);
    try {
        GetObject("winmgmts://no-such-host.invalid");
        QFAIL("no failure raised");
    } catch (const WbemError& error) {
        QCOMPARE(error.code(), WbemCode::RpcUnavailable);
    }
}

QTEST_GUILESS_MAIN(TestMoniker)
#include "test_moniker.moc"
