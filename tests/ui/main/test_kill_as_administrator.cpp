// Ending another user's processes as administrator through the window, the real pkexec and a
// real polkitd: the test runs its own system bus and polkitd in a mount namespace of its own,
// where /run/dbus, polkit's rules and its actions (with the program's own action) are the
// test's, and runs the window as an unprivileged user there. Nothing of it touches this
// machine's bus or polkit. Where polkit is to ask, the window's process has an authentication
// agent of the test's own, which answers through polkit's own helper and a PAM stack of the
// test's that lets every authentication through: what is tested is when polkit asks.
#include "platform/management/local/local_provider.h"
#include "platform/management/service/provider.h"
#include "support/child_process.h"
#include "support/files.h"
#include "ui/main/window_fixture.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zarvik::test;
using zarvik::wmi::makeLocalProvider;
using zarvik::wmi::setLocalProvider;

namespace {

const char* childVariable = "ZARVIK_AS_USER";  // set: this process is the window's user
const char* victimVariable = "ZARVIK_VICTIM";  // the window's user ends the root process named so
// Names of this run's own, so that another run of the suite beside it ends none of its processes.
const QString victimName = qEnvironmentVariableIsSet(victimVariable)
                               ? qEnvironmentVariable(victimVariable)
                               : uniqueName(QStringLiteral("zk-adm-v"), 15);
const QString otherName = uniqueName(QStringLiteral("zk-adm-o"), 15);
const QString polkitd = QStringLiteral("/usr/lib/polkit-1/polkitd");
const QString pkexec = QStringLiteral("/usr/bin/pkexec");
const QString agentHelper = QStringLiteral("/usr/lib/polkit-1/polkit-agent-helper-1");

QByteArray startTime(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(19);
}

// The window's authentication agent: polkit asks it to authenticate an administrator for an
// action, and it grants that (polkit's helper authenticates root, through the test's PAM) or
// refuses as a dismissed dialog does. It grants always, never, or only the first time.
class TestAgent : public QDBusVirtualObject {
public:
    enum Grant { Always, Never, FirstOnly };
    explicit TestAgent(Grant grant) : grant_(grant) {}

    // Registers for this process on the system bus; empty, or why not.
    QString start() {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.registerVirtualObject(path, this))
            return QStringLiteral("cannot register the agent's object: ") +
                   bus.lastError().message();
        QDBusMessage call =
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.PolicyKit1"),
                                           QStringLiteral("/org/freedesktop/PolicyKit1/Authority"),
                                           QStringLiteral("org.freedesktop.PolicyKit1.Authority"),
                                           QStringLiteral("RegisterAuthenticationAgent"));
        QDBusArgument subject;
        subject.beginStructure();
        subject << QStringLiteral("unix-process");
        subject.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QDBusVariant>());
        subject.beginMapEntry();
        subject << QStringLiteral("pid") << QDBusVariant(quint32(::getpid()));
        subject.endMapEntry();
        subject.beginMapEntry();
        subject << QStringLiteral("start-time")
                << QDBusVariant(startTime(::getpid()).toULongLong());
        subject.endMapEntry();
        subject.endMap();
        subject.endStructure();
        call << QVariant::fromValue(subject) << QStringLiteral("C.UTF-8") << path;
        const QDBusMessage reply = bus.call(call, QDBus::Block, 60000);
        return reply.type() == QDBusMessage::ReplyMessage
                   ? QString()
                   : QStringLiteral("polkit took no agent: ") + reply.errorMessage();
    }

    QStringList actions;  // of each question polkit asked, in turn
    QString failure;      // why a grant did not go through

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("CancelAuthentication")) {
            connection.send(message.createReply());
            return true;
        }
        if (message.member() != QLatin1String("BeginAuthentication"))
            return false;
        actions << message.arguments().value(0).toString();
        const bool grant = grant_ == Always || (grant_ == FirstOnly && actions.size() == 1);
        if (grant && authenticate(message.arguments().value(4).toString()))
            connection.send(message.createReply());
        else
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.PolicyKit1.Error.Cancelled"),
                QStringLiteral("dismissed by the test")));
        return true;
    }

private:
    bool authenticate(const QString& cookie) {
        QProcess helper;
        helper.start(agentHelper, {QStringLiteral("root")});
        helper.write(cookie.toUtf8() + '\n');
        helper.closeWriteChannel();
        if (!helper.waitForFinished(60000))
            helper.kill();
        helper.waitForFinished();
        const QByteArray said = helper.readAll();
        if (said.contains("SUCCESS"))
            return true;
        failure = QString::fromLocal8Bit(said + helper.readAllStandardError());
        return false;
    }

    static inline const QString path = QStringLiteral("/org/zarvik/TestAgent");
    Grant grant_;
};

// How the window's user runs: the rule polkit follows for the action (a polkit.Result, or
// empty for the action's own defaults), its agent, its answer to the question and the report
// that follows it, and "PID START" of a process that a child of the window then asks the
// helper for through pkexec on its own (empty: none).
struct UserRun {
    QByteArray verdict;
    QString agent;  // "", or always, never, first only
    QString answer;
    QString report;
    QByteArray childAsks;
};

}  // namespace

class TestKillAsAdministrator : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void endsAsAdministrator_data();
    void endsAsAdministrator();
    void anAuthorisationCoversOnlyTheChosen();
    void asUser();

private:
    // Runs asUser as the unprivileged user in the test's namespace; its output when it failed.
    std::optional<QString> runAsUser(const UserRun& run);

    bool child_ = qEnvironmentVariableIsSet(childVariable);
};

void TestKillAsAdministrator::initTestCase() {
    if (child_)
        return;
    if (::geteuid() != 0)
        QSKIP("a private polkitd and system bus need root to set up (mount namespace), and the "
              "window then runs as an unprivileged user");
    for (const QString& program : {polkitd, pkexec, QStringLiteral("/usr/bin/dbus-daemon")}) {
        if (!QFileInfo(program).isExecutable())
            QSKIP(qPrintable(program + QStringLiteral(" is missing: install the packages "
                                                      "polkitd, pkexec and dbus")));
    }
    if (!::getpwnam("nobody"))
        QSKIP("no account nobody to run the window as");
    struct stat helper = {};
    if (::stat(QFile::encodeName(agentHelper).constData(), &helper) != 0 ||
        (helper.st_mode & S_ISUID) == 0 || helper.st_uid != 0)
        QSKIP(qPrintable(agentHelper + QStringLiteral(" is not there as a set-user-ID program "
                                                      "of root: the agent cannot answer")));
}

void TestKillAsAdministrator::endsAsAdministrator_data() {
    QTest::addColumn<QByteArray>("verdict");  // what polkit's rule answers for the action
    QTest::addColumn<QString>("agent");       // the window's authentication agent
    QTest::addColumn<QString>("answer");      // to the question
    QTest::addColumn<bool>("ended");
    QTest::addColumn<QString>("report");  // the box after Yes, empty: none
    const QString denied =
        QStringLiteral("The process named \"%1\" could not be ended: access denied (it belongs "
                       "to another user).")
            .arg(victimName);
    const QString failed = denied + QStringLiteral(" Ending it as administrator failed: ");
    QTest::newRow("authorised, Yes") << QByteArray("YES") << ""
                                     << "yes" << true << QString();
    QTest::newRow("authorised, No") << QByteArray("YES") << ""
                                    << "no" << false << QString();
    QTest::newRow("not authorised, Yes") << QByteArray("NO") << ""
                                         << "yes" << false << failed + "not authorised.";
    // The action's own defaults: an administrator is asked for.
    QTest::newRow("administrator authenticated, Yes") << QByteArray() << "always"
                                                      << "yes" << true << QString();
    QTest::newRow("authentication dismissed, Yes") << QByteArray() << "never"
                                                   << "yes" << false << failed + "cancelled.";
    QTest::newRow("no agent and no terminal, Yes")
        << QByteArray() << ""
        << "yes" << false << failed + "no authentication agent.";
}

void TestKillAsAdministrator::endsAsAdministrator() {
    if (child_)
        QSKIP("the window's user runs asUser only");
    QFETCH(QByteArray, verdict);
    QFETCH(QString, agent);
    QFETCH(QString, answer);
    QFETCH(bool, ended);
    QFETCH(QString, report);
    // Root's process, which the window's user may not end.
    ChildProcesses victim(victimName);
    QVERIFY2(victim.isValid(), qPrintable(victim.errorString()));
    const std::optional<QString> failure = runAsUser({verdict, agent, answer, report, {}});
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
    QCOMPARE(victim.waitForEnd(0, ended ? 5000 : 0), ended);
}

// The administrator's authentication for one Yes ends the processes chosen and no others:
// a program the window starts right after, which asks pkexec to run the helper for another
// process of root's, is asked for an authentication of its own (which the agent refuses).
void TestKillAsAdministrator::anAuthorisationCoversOnlyTheChosen() {
    if (child_)
        QSKIP("the window's user runs asUser only");
    ChildProcesses victim(victimName);
    ChildProcesses other(otherName);
    QVERIFY2(victim.isValid() && other.isValid(),
             qPrintable(victim.errorString() + other.errorString()));
    const QByteArray otherPair = QByteArray::number(other.pid(0)) + ' ' + startTime(other.pid(0));
    const std::optional<QString> failure =
        runAsUser({{}, QStringLiteral("first only"), QStringLiteral("yes"), {}, otherPair});
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
    QVERIFY(victim.waitForEnd(0, 5000));
    QCOMPARE(other.runningCount(), 1);
}

std::optional<QString> TestKillAsAdministrator::runAsUser(const UserRun& user) {
    const auto failed = [](const QString& why) { return std::optional<QString>(why); };
    // What the window's user runs must be where that user can reach it.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zarvik-polkit-XXXXXX"));
    if (!dir.isValid())
        return failed(QStringLiteral("no temporary folder"));
    const QFile::Permissions reachable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                         QFile::ExeGroup;
    const QString helper = dir.filePath(QStringLiteral("zarvik-terminate"));
    const QString program = dir.filePath(QStringLiteral("test_kill_as_administrator"));
    if (!QFile::setPermissions(dir.path(), reachable) ||
        !QFile::copy(QStringLiteral(ZARVIK_TERMINATE), helper) ||
        !QFile::copy(QCoreApplication::applicationFilePath(), program))
        return failed(QStringLiteral("cannot copy the programs into ") + dir.path());
    const QStringList folders{"dbus", "rules", "actions", "pam"};
    for (const QString& folder : folders) {
        if (!QDir(dir.path()).mkdir(folder))
            return failed(QStringLiteral("cannot make ") + folder);
    }
    if (!QFile::copy(QStringLiteral(ZARVIK_POLKIT_BUS), dir.filePath(QStringLiteral("bus.conf"))))
        return failed(QStringLiteral("cannot copy the bus's configuration"));
    // pkexec's own generic action, and the program's, naming the helper where it is here.
    if (!QFile::copy(QStringLiteral("/usr/share/polkit-1/actions/org.freedesktop.policykit.policy"),
                     dir.filePath(QStringLiteral("actions/org.freedesktop.policykit.policy"))))
        return failed(QStringLiteral("cannot copy pkexec's action"));
    QByteArray action = readFile(QStringLiteral(ZARVIK_POLICY_TEMPLATE));
    action.replace("@ZARVIK_TERMINATE_PATH@", helper.toUtf8());
    // root is the administrator; the rule, when there is one, decides without asking.
    QByteArray rules = "polkit.addAdminRule(function(action, subject) {\n"
                       "    return [\"unix-user:0\"];\n"
                       "});\n";
    if (!user.verdict.isEmpty())
        rules += "polkit.addRule(function(action, subject) {\n"
                 "    if (action.id == \"org.zarvik.terminate\" && subject.user == \"nobody\")\n"
                 "        return polkit.Result." +
                 user.verdict +
                 ";\n"
                 "});\n";
    // The PAM stack polkit's helper and pkexec use: every authentication goes through.
    const QByteArray pam = "auth required pam_permit.so\n"
                           "account required pam_permit.so\n"
                           "password required pam_deny.so\n"
                           "session required pam_permit.so\n";
    if (!writeFile(dir.filePath(QStringLiteral("actions/org.zarvik.terminate.policy")), action) ||
        !writeFile(dir.filePath(QStringLiteral("rules/10-zarvik-test.rules")), rules) ||
        !writeFile(dir.filePath(QStringLiteral("pam/polkit-1")), pam))
        return failed(QStringLiteral("cannot write polkit's files"));
    for (const QString& folder : folders) {
        if (!QFile::setPermissions(dir.filePath(folder), QFile::ReadOwner | QFile::WriteOwner |
                                                             QFile::ExeOwner | QFile::ReadOther |
                                                             QFile::ExeOther))
            return failed(QStringLiteral("cannot open ") + folder);
    }

    // The user's runtime folder, so that nothing lands in /tmp.
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    const passwd* nobody = ::getpwnam("nobody");
    if (!QDir(dir.path()).mkdir(QStringLiteral("runtime")) ||
        ::chown(QFile::encodeName(runtime).constData(), nobody->pw_uid, nobody->pw_gid) != 0 ||
        ::chmod(QFile::encodeName(runtime).constData(), 0700) != 0)
        return failed(QStringLiteral("cannot make the user's runtime folder"));

    QProcess run;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QString::fromLatin1(childVariable), user.answer);
    environment.insert(QString::fromLatin1(victimVariable), victimName);
    environment.insert(QStringLiteral("ZARVIK_HELPER"), helper);
    environment.insert(QStringLiteral("ZARVIK_REPORT"), user.report);
    environment.insert(QStringLiteral("ZARVIK_AGENT"), user.agent);
    environment.insert(QStringLiteral("ZARVIK_CHILD_ASKS"), QString::fromLatin1(user.childAsks));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("unshare"),
              {QStringLiteral("--mount"), QStringLiteral("--propagation"),
               QStringLiteral("private"), QStringLiteral("--"), QStringLiteral("/bin/sh"),
               QStringLiteral(ZARVIK_POLKIT_SCRIPT), dir.path(), QString::number(nobody->pw_uid),
               program, QStringLiteral("asUser")});
    if (!run.waitForFinished(110000)) {
        run.kill();
        run.waitForFinished();
    }
    const QString output = QString::fromLocal8Bit(run.readAll());
    if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        return output;
    return std::nullopt;
}

// The window as the unprivileged user: Kill Process on root's process, the question answered,
// then what the report says.
void TestKillAsAdministrator::asUser() {
    if (!child_)
        QSKIP("run by endsAsAdministrator as an unprivileged user");
    QVERIFY(::geteuid() != 0);
    WindowTestEnvironment environment;
    const QString helper = qEnvironmentVariable("ZARVIK_HELPER");
    setLocalProvider(makeLocalProvider(helper));
    const bool yes = qEnvironmentVariable(childVariable) == QLatin1String("yes");
    const QString report = qEnvironmentVariable("ZARVIK_REPORT");
    const QString agentGrants = qEnvironmentVariable("ZARVIK_AGENT");
    std::unique_ptr<TestAgent> agent;
    if (!agentGrants.isEmpty()) {
        agent = std::make_unique<TestAgent>(
            agentGrants == QLatin1String("always")  ? TestAgent::Always
            : agentGrants == QLatin1String("never") ? TestAgent::Never
                                                    : TestAgent::FirstOnly);
        const QString problem = agent->start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    auto window = shownWindow(QStringLiteral("."));
    QVERIFY(listAndWait(*window));
    QVERIFY(clickRowNamed(*window, victimName));
    ModalAnswers modals(lightsOf(window.get()));
    modals.then(ModalAnswers::click(yes ? QMessageBox::Yes : QMessageBox::No));
    if (!report.isEmpty())
        modals.then(ModalAnswers::click(QMessageBox::Ok));
    // The whole flow runs in the click: the question, pkexec, the report.
    control<QPushButton>(*window, QStringLiteral("cmdKillProcess"))->click();
    QCOMPARE(modals.unexpected, 0);
    QCOMPARE(modals.seen.size(), report.isEmpty() ? 1 : 2);
    const SeenModal& question = modals.seen[0];
    QCOMPARE(question.text,
             QStringLiteral("The process named \"%1\" could not be ended: access denied (it "
                            "belongs to another user).\n\nEnd them as administrator?")
                 .arg(victimName));
    QCOMPARE(question.buttons, QStringList({"Yes", "No"}));
    QCOMPARE(question.defaultButton, QStringLiteral("No"));
    QCOMPARE(question.title, QStringLiteral("ZarvikV1"));
    if (!report.isEmpty()) {
        QCOMPARE(modals.seen[1].text, report);
        QCOMPARE(modals.seen[1].buttons, QStringList({"OK"}));
    }
    if (agent) {
        QVERIFY2(agent->failure.isEmpty(), qPrintable(agent->failure));
        QCOMPARE(agent->actions, QStringList({"org.zarvik.terminate"}));
    }
    const QByteArray childAsks = qgetenv("ZARVIK_CHILD_ASKS");
    if (childAsks.isEmpty())
        return;
    // A program the window starts asks for another process, as the window's own request
    // does: the authentication the window had is not the child's.
    QProcess child;
    child.start(pkexec, {helper, QStringLiteral("1")});
    child.write(childAsks + '\n');
    child.closeWriteChannel();
    QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 60000);
    QCOMPARE(agent->actions, QStringList({"org.zarvik.terminate", "org.zarvik.terminate"}));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 126);  // the agent's refusal, as a dismissed dialog
}

QTEST_MAIN(TestKillAsAdministrator)
#include "test_kill_as_administrator.moc"
