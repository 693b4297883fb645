/*
 * Checks how sshDestination turns a host, optionally with a user before it, into the destination
 * argument for ssh, or into nullopt when it refuses. Accepted rows pair the input with the exact
 * text expected back, which differs from it only where an IPv6 address loses its brackets. Refused
 * rows mostly break one rule each, for the user part or the host part, since the two allow
 * different characters. The function only maps text to text here, so no row needs ssh or a
 * network.
 */
#include "platform/management/remote/ssh_destination.h"

#include <QTest>

using namespace zarvik::wmi::remote;

class TestSshDestination : public QObject {
    Q_OBJECT
private slots:
    void accepts_data();
    void accepts();
    void refuses_data();
    void refuses();
};

void TestSshDestination::accepts_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("destination");

    QTest::newRow("name") << "server"
                          << "server";
    QTest::newRow("dns") << "web-1.example.org"
                         << "web-1.example.org";
    QTest::newRow("trailing dot") << "example.org."
                                  << "example.org.";
    QTest::newRow("config alias") << "my_box"
                                  << "my_box";
    QTest::newRow("ipv4") << "192.168.1.20"
                          << "192.168.1.20";
    QTest::newRow("user") << "admin@server"
                          << "admin@server";
    QTest::newRow("dotted user") << "first.last@10.0.0.1"
                                 << "first.last@10.0.0.1";
    // The brackets mark the address in the input and are dropped from the result.
    QTest::newRow("ipv6") << "[2001:db8::1]"
                          << "2001:db8::1";
    // A zone after the percent sign is kept, and the brackets go even when a user stands before
    // them.
    QTest::newRow("ipv6 user") << "root@[fe80::1%eth0]"
                               << "root@fe80::1%eth0";
    QTest::newRow("ipv4 in ipv6") << "[::ffff:10.0.0.1]"
                                  << "::ffff:10.0.0.1";
    // ssh takes everything before the last '@' as the user.
    QTest::newRow("domain user") << "ad.user@corp.example@host"
                                 << "ad.user@corp.example@host";
    QTest::newRow("two at") << "a@b@c"
                            << "a@b@c";
    QTest::newRow("domain user ipv6") << "ad.user@corp.example@[2001:db8::1]"
                                      << "ad.user@corp.example@2001:db8::1";
    // These signs pass in the user part only; a colon in the host part is refused below, as in
    // host:22.
    QTest::newRow("user punctuation") << "first.last+ops=1,x:y@host"
                                      << "first.last+ops=1,x:y@host";
    QTest::newRow("user of another script")
        << QString::fromUtf8("j\xc3\xbcrgen@host") << QString::fromUtf8("j\xc3\xbcrgen@host");
}

void TestSshDestination::accepts() {
    QFETCH(QString, host);
    QFETCH(QString, destination);
    // Comparing whole optionals makes a refusal fail as a mismatch, without reading an empty
    // optional.
    QCOMPARE(sshDestination(host), std::optional<QString>(destination));
}

void TestSshDestination::refuses_data() {
    QTest::addColumn<QString>("host");

    QTest::newRow("empty") << "";
    // A leading hyphen would let ssh read the text as an option instead of a destination.
    QTest::newRow("option") << "-oProxyCommand=touch /tmp/x";
    QTest::newRow("option without blank") << "-oProxyCommand=sh";
    // The host part is checked for a leading hyphen by itself, even though the whole text starts
    // with a harmless u.
    QTest::newRow("option after user") << "u@-oProxyCommand=sh";
    QTest::newRow("option as user") << "-l@host";
    QTest::newRow("leading dot") << ".host";
    QTest::newRow("list") << "host;touch FILE";
    QTest::newRow("substitution") << "$(touch FILE)";
    QTest::newRow("backquote") << "`touch FILE`";
    QTest::newRow("blank") << "host name";
    QTest::newRow("tab") << "host\tname";
    QTest::newRow("line break") << "host\nname";
    // The explicit length of 6 keeps the NUL and the x after it; without it the string would end
    // at "host" and be a valid name.
    QTest::newRow("nul") << QString::fromLatin1("host\0x", 6);
    QTest::newRow("pipe") << "a|b";
    QTest::newRow("ampersand") << "a&b";
    QTest::newRow("quote") << "a'b";
    QTest::newRow("redirect") << "a>b";
    QTest::newRow("glob") << "a*";
    QTest::newRow("port") << "host:22";
    QTest::newRow("uri") << "ssh://host";
    QTest::newRow("path") << "a/b";
    QTest::newRow("empty user") << "@host";
    QTest::newRow("empty host") << "user@";
    // Split at the last '@', the user is "-oProxyCommand=sh@corp", so its first character decides.
    QTest::newRow("option as domain user") << "-oProxyCommand=sh@corp@host";
    QTest::newRow("blank in user") << "ad user@corp@host";
    QTest::newRow("quote in user") << "o'brien@host";
    QTest::newRow("dollar in user") << "pc$@host";
    QTest::newRow("backslash in user") << "corp\\user@host";
    QTest::newRow("glob in user") << "a*@host";
    QTest::newRow("substitution in user") << "$(touch FILE)@host";
    // The bytes encode U+202E, an invisible character that reverses text direction. The literal is
    // split because c and d are hex digits and would otherwise extend the \xae escape.
    QTest::newRow("format character in user") << QString::fromUtf8("ab\xe2\x80\xae"
                                                                   "cd@host");
    QTest::newRow("empty user before domain") << "@corp@host";
    // The last '@' leaves "ad@" as the user, whose part after its own '@' is empty.
    QTest::newRow("empty part of user") << "ad@@host";
    QTest::newRow("bare ipv6") << "::1";
    QTest::newRow("bad ipv6") << "[::g]";
    // Brackets are for IPv6 only; the same digits pass above as the tail of ::ffff:10.0.0.1.
    QTest::newRow("ipv4 in brackets") << "[10.0.0.1]";
    QTest::newRow("open bracket") << "[::1";
    QTest::newRow("zone injection") << "[fe80::1%a;b]";
    // Letters beyond ASCII are accepted in the user part, as the last accepted row shows, but not
    // in the host.
    QTest::newRow("non-ascii") << QString::fromUtf8("h\xc3\xa9te");
    // Every letter is allowed by itself, so only the length of 254 can cause the refusal.
    QTest::newRow("too long") << QString(254, u'a');
}

void TestSshDestination::refuses() {
    QFETCH(QString, host);
    QCOMPARE(sshDestination(host), std::nullopt);
}

QTEST_GUILESS_MAIN(TestSshDestination)
#include "test_ssh_destination.moc"
