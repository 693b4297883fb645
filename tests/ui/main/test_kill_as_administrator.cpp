// Ending another user's processes as administrator through the window, the real pkexec and a
// real polkitd: the test runs its own system bus and polkitd in a mount namespace of its own,
// where /run/dbus, polkit's rules and its actions (with the program's own action) are the
// test's, and runs the window as an unprivileged user there. Nothing of it touches this
// machine's bus or polkit.
#include "platform/management/local/local_provider.h"
#include "platform/management/service/provider.h"
#include "support/child_process.h"
#include "support/files.h"
#include "ui/main/window_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zarvik::test;
using zarvik::wmi::makeLocalProvider;
using zarvik::wmi::setLocalProvider;

namespace {

const QString victimName = QStringLiteral("zk-admin-vict");
const char* childVariable = "ZARVIK_AS_USER";  // set: this process is the window's user
const QString polkitd = QStringLiteral("/usr/lib/polkit-1/polkitd");
const QString pkexec = QStringLiteral("/usr/bin/pkexec");

}  // namespace

class TestKillAsAdministrator : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void endsAsAdministrator_data();
    void endsAsAdministrator();
    void asUser();

private:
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
}

void TestKillAsAdministrator::endsAsAdministrator_data() {
    QTest::addColumn<QByteArray>("verdict");  // what polkit's rule answers for the action
    QTest::addColumn<QString>("answer");      // to the question
    QTest::addColumn<bool>("ended");
    QTest::addColumn<QString>("report");  // the box after Yes, empty: none
    const QString denied =
        QStringLiteral("The process named \"%1\" could not be ended: access denied (it belongs "
                       "to another user).")
            .arg(victimName);
    QTest::newRow("authorised, Yes") << QByteArray("YES") << "yes" << true << QString();
    QTest::newRow("authorised, No") << QByteArray("YES") << "no" << false << QString();
    QTest::newRow("not authorised, Yes")
        << QByteArray("NO") << "yes" << false
        << denied + QStringLiteral(" Ending it as administrator failed: not authorised.");
}

void TestKillAsAdministrator::endsAsAdministrator() {
    if (child_)
        QSKIP("the window's user runs asUser only");
    QFETCH(QByteArray, verdict);
    QFETCH(QString, answer);
    QFETCH(bool, ended);
    QFETCH(QString, report);

    // What the window's user runs must be where that user can reach it.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zarvik-polkit-XXXXXX"));
    QVERIFY(dir.isValid());
    QVERIFY(QFile::setPermissions(
        dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                        QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    const QString helper = dir.filePath(QStringLiteral("zarvik-terminate"));
    const QString program = dir.filePath(QStringLiteral("test_kill_as_administrator"));
    QVERIFY(QFile::copy(QStringLiteral(ZARVIK_TERMINATE), helper));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    for (const QString& folder : QStringList{"dbus", "rules", "actions"})
        QVERIFY(QDir(dir.path()).mkdir(folder));
    QVERIFY(
        QFile::copy(QStringLiteral(ZARVIK_POLKIT_BUS), dir.filePath(QStringLiteral("bus.conf"))));
    // pkexec's own generic action, and the program's, naming the helper where it is here.
    QVERIFY(
        QFile::copy(QStringLiteral("/usr/share/polkit-1/actions/org.freedesktop.policykit.policy"),
                    dir.filePath(QStringLiteral("actions/org.freedesktop.policykit.policy"))));
    QByteArray action = readFile(QStringLiteral(ZARVIK_POLICY_TEMPLATE));
    action.replace("@ZARVIK_TERMINATE_PATH@", helper.toUtf8());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("actions/org.zarvik.terminate.policy")), action));
    QVERIFY(
        writeFile(dir.filePath(QStringLiteral("rules/10-zarvik-test.rules")),
                  "polkit.addRule(function(action, subject) {\n"
                  "    if (action.id == \"org.zarvik.terminate\" && subject.user == \"nobody\")\n"
                  "        return polkit.Result." +
                      verdict +
                      ";\n"
                      "});\n"));
    for (const QString& folder : QStringList{"dbus", "rules", "actions"})
        QVERIFY(QFile::setPermissions(dir.filePath(folder), QFile::ReadOwner | QFile::WriteOwner |
                                                                QFile::ExeOwner | QFile::ReadOther |
                                                                QFile::ExeOther));

    // The user's runtime folder, so that nothing lands in /tmp.
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    const passwd* user = ::getpwnam("nobody");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("runtime")) &&
            ::chown(QFile::encodeName(runtime).constData(), user->pw_uid, user->pw_gid) == 0 &&
            ::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);

    // Root's process, which the window's user may not end.
    ChildProcesses victim(victimName);
    QVERIFY2(victim.isValid(), qPrintable(victim.errorString()));

    QProcess run;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QString::fromLatin1(childVariable), answer);
    environment.insert(QStringLiteral("ZARVIK_HELPER"), helper);
    environment.insert(QStringLiteral("ZARVIK_REPORT"), report);
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("unshare"),
              {QStringLiteral("--mount"), QStringLiteral("--propagation"),
               QStringLiteral("private"), QStringLiteral("--"), QStringLiteral("/bin/sh"),
               QStringLiteral(ZARVIK_POLKIT_SCRIPT), dir.path(), QString::number(user->pw_uid),
               program, QStringLiteral("asUser")});
    QVERIFY(run.waitForFinished(110000));
    const QString output = QString::fromLocal8Bit(run.readAll());
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, qPrintable(output));
    QCOMPARE(victim.waitForEnd(0, ended ? 5000 : 0), ended);
}

// The window as the unprivileged user: Kill Process on root's process, the question answered,
// then what the report says.
void TestKillAsAdministrator::asUser() {
    if (!child_)
        QSKIP("run by endsAsAdministrator as an unprivileged user");
    QVERIFY(::geteuid() != 0);
    WindowTestEnvironment environment;
    setLocalProvider(makeLocalProvider(qEnvironmentVariable("ZARVIK_HELPER")));
    const bool yes = qEnvironmentVariable(childVariable) == QLatin1String("yes");
    const QString report = qEnvironmentVariable("ZARVIK_REPORT");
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
}

QTEST_MAIN(TestKillAsAdministrator)
#include "test_kill_as_administrator.moc"
