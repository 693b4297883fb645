// The user's own ssh set-up against the real ssh and a real sshd on loopback: the user's
// configuration wins over the program's own options, a host's RemoteCommand and RequestTTY do
// not break the channel, a domain account reaches ssh as its user, and a refused login says
// what the user needs to act on it.
#include "platform/management/remote/remote_provider.h"
#include "platform/management/remote/ssh_command.h"
#include "platform/management/remote/ssh_host_config.h"
#include "platform/management/remote/ssh_host_key_change.h"
#include "platform/management/service/provider.h"
#include "support/files.h"
#include "support/ssh_server.h"
#include "support/wbem_failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace zarvik::wmi;
using namespace std::chrono_literals;
using zarvik::test::failOn;
using zarvik::test::readFile;
using zarvik::test::SshServer;
using zarvik::test::writeFile;

namespace {

const QString alias = SshServer::hostAlias();

struct Run {
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

Run run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    return result;
}

// The fingerprint ssh shows for a public key file.
QString fingerprintOf(const QString& publicKey) {
    return QString::fromLatin1(
        run(QStringLiteral("ssh-keygen"), {QStringLiteral("-l"), QStringLiteral("-f"), publicKey})
            .output.split(' ')
            .value(1));
}

// A known_hosts file that holds another key for the server than its own, as after the
// server's key changed.
QByteArray changedKnownHosts(const SshServer& server) {
    const QList<QByteArray> other =
        readFile(server.filePath(QStringLiteral("wrong_key.pub"))).split(' ');
    return QStringLiteral("[127.0.0.1]:%1 ").arg(server.port()).toLatin1() + other.value(0) + ' ' +
           other.value(1) + '\n';
}

// The ssh processes this test has running.
int sshChildren() {
    int count = 0;
    for (qint64 pid : zarvik::test::descendantsOf(::getpid())) {
        if (readFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed() == "ssh" &&
            zarvik::test::isRunning(pid))
            ++count;
    }
    return count;
}

}  // namespace

class TestSshConfiguration : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void userConfigurationWins_data();
    void userConfigurationWins();
    void hostKeyCheckingIsTheUsers_data();
    void hostKeyCheckingIsTheUsers();
    void readingTheConfigurationIsBounded();
    void hostRemoteCommandIsNotRun();
    void remoteCommandInTheWordsFailsInSshsWords();
    void refusedConfigurationIsShownInSshsWords();
    void domainUserReachesSsh();
    void changedHostKeyTellsHowToAct_data();
    void changedHostKeyTellsHowToAct();
    void removalOfTheDefaultFileNamesNoFile();
    void accountWithoutShellSaysWhy();

private:
    // The words for "SshCommand" with a config of the fixture's, with these lines first.
    QString configWith(const QString& name, const QString& extra,
                       const QString& knownHosts = {}) const;
    std::optional<WbemError> bindFailure(const QString& host = alias);

    std::unique_ptr<SshServer> server_;
    QString sshCommand_;
    QTemporaryDir scratch_;
};

void TestSshConfiguration::initTestCase() {
    if (const QString problem = SshServer::loginShellProblem(); !problem.isEmpty())
        QSKIP(qPrintable(problem));
    server_ = std::make_unique<SshServer>();
    QVERIFY2(server_->isValid(), qPrintable(server_->errorString()));
    // No helper: ssh asks nothing (BatchMode), so that every answer here is the configuration's.
    setRemoteProvider(makeRemoteProvider([this] { return sshCommand_; }));
}

void TestSshConfiguration::cleanup() {
    QTRY_COMPARE_WITH_TIMEOUT(sshChildren(), 0, 10000);
}

void TestSshConfiguration::cleanupTestCase() {
    setRemoteProvider(nullptr);
    server_.reset();
}

QString TestSshConfiguration::configWith(const QString& name, const QString& extra,
                                         const QString& knownHosts) const {
    return SshServer::sshCommandFor(server_->writeSshConfig(
        name, server_->filePath(QStringLiteral("client_key")),
        knownHosts.isEmpty() ? server_->filePath(QStringLiteral("known_hosts")) : knownHosts,
        server_->port(), extra));
}

std::optional<WbemError> TestSshConfiguration::bindFailure(const QString& host) {
    try {
        SWbemServices services = GetObject(QStringLiteral("winmgmts://") + host);
        if (services.ExecQuery(QStringLiteral("SELECT * FROM Win32_Process")).Count() == 0)
            return WbemError(WbemCode::GenericFailure, QStringLiteral("an empty listing"));
        return std::nullopt;
    } catch (const WbemError& error) {
        return error;
    }
}

void TestSshConfiguration::userConfigurationWins_data() {
    QTest::addColumn<QString>("extra");      // the user's lines for the host
    QTest::addColumn<QStringList>("shown");  // what ssh -G shows for the session's command

    const QStringList own = {"connecttimeout 10", "serveraliveinterval 5",
                             "clearallforwardings yes", "forwardagent no", "forwardx11 no"};
    QTest::newRow("nothing set") << QString() << own + QStringList{"stricthostkeychecking ask"};
    QTest::newRow("accept-new") << "StrictHostKeyChecking accept-new"
                                << own + QStringList{"stricthostkeychecking accept-new"};
    QTest::newRow("strict") << "StrictHostKeyChecking yes"
                            << own + QStringList{"stricthostkeychecking true"};
    QTest::newRow("no checking") << "StrictHostKeyChecking no"
                                 << own + QStringList{"stricthostkeychecking false"};
    QTest::newRow("bounds") << "ConnectTimeout 3\nServerAliveInterval 11\nServerAliveCountMax 7"
                            << QStringList{"connecttimeout 3", "serveraliveinterval 11",
                                           "serveralivecountmax 7", "clearallforwardings yes"};
    QTest::newRow("forwarding") << "ForwardAgent yes\nForwardX11 yes"
                                << QStringList{"forwardagent yes", "forwardx11 yes",
                                               "clearallforwardings yes", "connecttimeout 10"};
    QTest::newRow("remote command and terminal")
        << "RemoteCommand tmux new -A -s main\nRequestTTY yes"
        << own + QStringList{"requesttty false"};
}

// What ssh makes of the session's whole command line for the host (its own -G, which connects
// nowhere): the user's value where the user's configuration sets one, the program's own where
// it leaves the option at ssh's default.
void TestSshConfiguration::userConfigurationWins() try {
    QFETCH(QString, extra);
    QFETCH(QStringList, shown);
    const QStringList words = remote::sshCommandWords(configWith(QStringLiteral("wins"), extra));
    const remote::SshCommand command = remote::sshSessionCommand(words, alias);
    QStringList arguments = command.arguments;
    const qsizetype end = arguments.indexOf(QStringLiteral("--"));
    QVERIFY(end > 0);
    arguments.insert(end, QStringLiteral("-G"));
    const Run ssh = run(command.program, arguments);
    QCOMPARE(ssh.exitCode, 0);
    const QList<QByteArray> lines = ssh.output.split('\n');
    for (const QString& line : shown)
        QVERIFY2(lines.contains(line.toLatin1()), qPrintable(line));
    // The channel runs the program's command, never the host's.
    for (const QByteArray& line : lines)
        QVERIFY2(!line.startsWith("remotecommand "), line.constData());
    QVERIFY(lines.contains("batchmode yes"));
} catch (const WbemError& error) {
    failOn(error);
}

void TestSshConfiguration::hostKeyCheckingIsTheUsers_data() {
    QTest::addColumn<QString>("extra");
    QTest::addColumn<bool>("bound");

    // ssh's default asks, and without anyone to ask refuses.
    QTest::newRow("default") << QString() << false;
    QTest::newRow("accept-new") << "StrictHostKeyChecking accept-new" << true;
    QTest::newRow("strict") << "StrictHostKeyChecking yes" << false;
}

// A host key that known_hosts does not hold yet is taken exactly as the user's configuration
// says: accepted and written by ssh itself where it says accept-new, refused with nothing
// written where it asks or is strict.
void TestSshConfiguration::hostKeyCheckingIsTheUsers() {
    QFETCH(QString, extra);
    QFETCH(bool, bound);
    const QString knownHosts = scratch_.filePath(
        QStringLiteral("known_hosts_%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    QVERIFY(writeFile(knownHosts, {}));
    sshCommand_ = configWith(QStringLiteral("checking"), extra, knownHosts);
    const std::optional<WbemError> failure = bindFailure();
    const QByteArray hostKey =
        readFile(server_->filePath(QStringLiteral("host_key.pub"))).split(' ').value(1);
    if (bound) {
        QVERIFY2(!failure, failure ? qPrintable(failure->description()) : "");
        QVERIFY(readFile(knownHosts).contains(hostKey));
    } else {
        QVERIFY(failure);
        QCOMPARE(failure->code(), WbemCode::AccessDenied);
        QVERIFY2(failure->description().contains(QLatin1String("Host key verification failed")) ||
                     failure->description().contains(QLatin1String("host key is known")),
                 qPrintable(failure->description()));
        QCOMPARE(readFile(knownHosts), QByteArray());
    }
}

// A configuration whose "Match exec" never ends holds the bind no longer than the time
// allowed, and what it started is ended with it.
void TestSshConfiguration::readingTheConfigurationIsBounded() {
    const QString mark = scratch_.filePath(QStringLiteral("match_pid"));
    const QString config = scratch_.filePath(QStringLiteral("endless_config"));
    QVERIFY(writeFile(config, QStringLiteral("Match exec \"echo $$ > '%1'; exec sleep 600\"\n"
                                             "  ConnectTimeout 3\n")
                                  .arg(mark)
                                  .toLocal8Bit()));
    const QStringList words = remote::sshCommandWords(SshServer::sshCommandFor(config));
    try {
        remote::readSshHostConfig(words, alias, 2s);
        QFAIL("read");
    } catch (const WbemError& error) {
        QCOMPARE(error.code(), WbemCode::RpcUnavailable);
        QVERIFY2(error.description().contains(QLatin1String("in time")),
                 qPrintable(error.description()));
    }
    const qint64 started = readFile(mark).trimmed().toLongLong();
    QVERIFY(started > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!zarvik::test::isRunning(started), 10000);
}

// A host that runs tmux for the user's own logins, with a terminal: the program's channel gets
// its own command, without a terminal, and lists.
void TestSshConfiguration::hostRemoteCommandIsNotRun() {
    sshCommand_ = configWith(QStringLiteral("remote_command"),
                             QStringLiteral("RemoteCommand tmux new -A -s main\nRequestTTY yes"));
    const std::optional<WbemError> failure = bindFailure();
    QVERIFY2(!failure, failure ? qPrintable(failure->description()) : "");
}

// A RemoteCommand the user puts into "SshCommand" itself wins, as every option there does; ssh
// then refuses, and the failure says so in ssh's words.
void TestSshConfiguration::remoteCommandInTheWordsFailsInSshsWords() {
    sshCommand_ = configWith(QStringLiteral("words_remote_command"), {}) +
                  QStringLiteral(" -o 'RemoteCommand=tmux new -A -s main'");
    const std::optional<WbemError> failure = bindFailure();
    QVERIFY(failure);
    QVERIFY2(failure->description().contains(
                 QLatin1String("Cannot execute command-line and remote command.")),
             qPrintable(failure->description()));
}

// A configuration that ssh refuses: the failure names what ssh refused, and where, not only
// that it gave up.
void TestSshConfiguration::refusedConfigurationIsShownInSshsWords() {
    sshCommand_ = configWith(QStringLiteral("refused"), QStringLiteral("NoSuchOption yes"));
    const std::optional<WbemError> failure = bindFailure();
    QVERIFY(failure);
    QVERIFY2(failure->description().contains(QLatin1String("line 2: Bad configuration option")),
             qPrintable(failure->description()));
    QVERIFY2(failure->description().contains(QLatin1String("terminating")),
             qPrintable(failure->description()));
}

// A domain account's name holds an '@': ssh takes everything before the last one as the user,
// and so does the program. The server hears that user (and, having no such account, refuses).
void TestSshConfiguration::domainUserReachesSsh() {
    sshCommand_ = configWith(QStringLiteral("domain_user"), {});
    const QString user = QStringLiteral("zk.ad%1@corp.example").arg(::getpid());
    const std::optional<WbemError> failure = bindFailure(user + u'@' + alias);
    QVERIFY(failure);
    QCOMPARE(failure->code(), WbemCode::AccessDenied);
    const QByteArray heard = "Invalid user " + user.toLatin1() + " from 127.0.0.1";
    QTRY_VERIFY2_WITH_TIMEOUT(
        readFile(server_->filePath(QStringLiteral("sshd.log"))).contains(heard), heard.constData(),
        30000);
}

void TestSshConfiguration::changedHostKeyTellsHowToAct_data() {
    QTest::addColumn<QString>("folder");     // where known_hosts is, below the scratch folder
    QTest::addColumn<QString>("shownFile");  // how the message draws its path there

    QTest::newRow("plain") << "plain"
                           << "plain";
    QTest::newRow("blank and quote") << "it's known"
                                     << "it's known";
    QTest::newRow("control character") << QStringLiteral("esc\x1b[7m") << "esc\\x1b[7m";
    QTest::newRow("another script")
        << QString::fromUtf8("j\xc3\xbcrgen") << QString::fromUtf8("j\xc3\xbcrgen");
    QTest::newRow("backslash") << "back\\slash"
                               << "back\\\\slash";
}

// A host whose key changed is refused by ssh without a question; the failure names the new
// key's fingerprint, the known_hosts file and line of the old key, and the command that
// removes it (with the file, which is not ssh-keygen's default), drawn with visible escapes.
// known_hosts stays as it was.
void TestSshConfiguration::changedHostKeyTellsHowToAct() {
    QFETCH(QString, folder);
    QFETCH(QString, shownFile);
    QVERIFY(QDir(scratch_.path()).mkpath(folder));
    const QString knownHosts = scratch_.filePath(folder + QStringLiteral("/known_hosts"));
    QVERIFY(writeFile(knownHosts, changedKnownHosts(*server_)));
    const QByteArray before = readFile(knownHosts);
    sshCommand_ = configWith(QStringLiteral("changed"), {}, knownHosts);
    const std::optional<WbemError> failure = bindFailure();
    QVERIFY(failure);
    QCOMPARE(failure->code(), WbemCode::AccessDenied);
    const QString description = failure->description();
    const QString fingerprint = fingerprintOf(server_->filePath(QStringLiteral("host_key.pub")));
    QVERIFY(fingerprint.startsWith(QLatin1String("SHA256:")));
    const QString shownPath = scratch_.filePath(shownFile + QStringLiteral("/known_hosts"));
    const QString quotedPath = folder == QLatin1String("plain")
                                   ? shownPath
                                   : u'\'' + QString(shownPath).replace(u'\'', "'\"'\"'") + u'\'';
    const QString host = QStringLiteral("[127.0.0.1]:%1").arg(server_->port());
    const QStringList lines = description.split(u'\n');
    QVERIFY2(lines.front().endsWith(QStringLiteral("REMOTE HOST IDENTIFICATION HAS CHANGED for ") +
                                    host + QStringLiteral(": ssh refused it.")),
             qPrintable(description));
    for (const QString& expected :
         {QStringLiteral("The ED25519 key it sent has the fingerprint ") + fingerprint + u'.',
          QStringLiteral("The old key is in ") + shownPath + QStringLiteral(", line 1."),
          QStringLiteral("ssh-keygen -f ") + quotedPath + QStringLiteral(" -R '") + host + u'\''})
        QVERIFY2(lines.contains(expected), qPrintable(expected + u'\n' + description));
    QVERIFY(!description.contains(QChar(0x1b)));
    QCOMPARE(readFile(knownHosts), before);
}

// Where the old key is in ssh-keygen's own file, the command needs no file: ssh's real words
// for a changed key, read as if that file were the default.
void TestSshConfiguration::removalOfTheDefaultFileNamesNoFile() {
    const QString knownHosts = scratch_.filePath(QStringLiteral("default_known_hosts"));
    QVERIFY(writeFile(knownHosts, changedKnownHosts(*server_)));
    const QString config = server_->writeSshConfig(QStringLiteral("default_file"),
                                                   server_->filePath(QStringLiteral("client_key")),
                                                   knownHosts, server_->port());
    const Run ssh = run(QStringLiteral("ssh"),
                        {QStringLiteral("-F"), config, QStringLiteral("-T"), QStringLiteral("-o"),
                         QStringLiteral("BatchMode=yes"), alias, QStringLiteral("true")});
    QCOMPARE(ssh.exitCode, 255);
    const std::optional<remote::HostKeyChange> change = remote::parseHostKeyChange(ssh.errors);
    QVERIFY(change);
    const QString host = QStringLiteral("[127.0.0.1]:%1").arg(server_->port());
    QCOMPARE(remote::hostKeyRemoval(*change, knownHosts),
             QStringLiteral("ssh-keygen -R '%1'").arg(host));
    QCOMPARE(remote::hostKeyRemoval(*change, QStringLiteral("/elsewhere/known_hosts")),
             QStringLiteral("ssh-keygen -f %1 -R '%2'").arg(knownHosts, host));
}

// An account that may not log in (its shell is nologin) ends the login at once, with a reason
// of its own: the failure shows it.
void TestSshConfiguration::accountWithoutShellSaysWhy() {
    if (::geteuid() != 0)
        QSKIP("making an account needs root");
    const QString nologin = QStringLiteral("/usr/sbin/nologin");
    if (!QFileInfo(nologin).isExecutable())
        QSKIP("/usr/sbin/nologin is missing: install the package login");
    // A server that takes the keys of any account's own authorized_keys.
    SshServer server(SshServer::Logins::KeysAndPasswords);
    QVERIFY2(server.isValid(), qPrintable(server.errorString()));
    const QString user = QStringLiteral("zknl%1").arg(::getpid());
    // No password, but not locked either: sshd lets no locked account log in.
    const Run added =
        run(QStringLiteral("useradd"), {QStringLiteral("-m"), QStringLiteral("-p"),
                                        QStringLiteral("*"), QStringLiteral("-s"), nologin, user});
    QVERIFY2(added.exitCode == 0, added.errors.constData());
    // Forced: the session may still be ending; the server stops what is left of it.
    const auto removeUser = qScopeGuard([&] {
        run(QStringLiteral("userdel"), {QStringLiteral("-r"), QStringLiteral("-f"), user});
    });
    const QString home =
        QString::fromLocal8Bit(run(QStringLiteral("getent"), {QStringLiteral("passwd"), user})
                                   .output.trimmed()
                                   .split(':')
                                   .value(5));
    QVERIFY(QDir(home).mkpath(QStringLiteral(".ssh")));
    QVERIFY(writeFile(home + QStringLiteral("/.ssh/authorized_keys"),
                      readFile(server.filePath(QStringLiteral("client_key.pub")))));
    QCOMPARE(run(QStringLiteral("chown"), {QStringLiteral("-R"), user, home}).exitCode, 0);
    const QByteArray reason = run(nologin, {}).output.trimmed();
    QVERIFY(!reason.isEmpty());

    sshCommand_ = SshServer::sshCommandFor(server.sshConfig());
    const std::optional<WbemError> failure = bindFailure(user + u'@' + alias);
    QVERIFY(failure);
    QVERIFY2(failure->code() == WbemCode::NotSupported, qPrintable(failure->description()));
    QVERIFY2(failure->description().contains(QLatin1String("did not run the agent")),
             qPrintable(failure->description()));
    QVERIFY2(failure->description().contains(QString::fromLocal8Bit(reason)),
             qPrintable(failure->description()));
}

QTEST_GUILESS_MAIN(TestSshConfiguration)
#include "test_ssh_configuration.moc"
