/*
 * Runs a loopback sshd for tests, along with groups of processes inside that server's PID
 * namespace, and takes both down again. The SshServer constructor works in a fixed order: keys,
 * then an unshare child that holds the namespace, then the sudo account if asked for, then sshd,
 * whose ForceCommand sends sessions through namespaceCommand(). Nothing is thrown: a failure
 * leaves its text in error_, and empty text means valid, while namespaceError_ is kept apart
 * because a server without a namespace can still be used. NamespaceProcesses enters through the
 * same namespaceCommand(), so the server must outlive its processes. Processes are found and
 * checked through /proc, with PIDs as seen from this side unless namespacePid() converts them.
 */
#include "support/ssh_server.h"

#include "support/files.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <cerrno>
#include <crypt.h>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarvik::test {
namespace {

// An absolute path is required, as sshd refuses to start when called by a bare name.
const QString sshd = QStringLiteral("/usr/sbin/sshd");

// A child that must not outlive the test, even when the test dies.
void dieWithParent(QProcess& process) {
    // The modifier runs in the child between fork and exec, so only async-signal-safe calls belong
    // here. The kernel ties this signal to the thread that started the child, so that thread has
    // to live as long as the child is needed.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Returns empty text on success. A failure message starts with the program's name, so it cannot be
// mistaken for success even when the program printed nothing.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return program + QStringLiteral(": ") +
               QString::fromLocal8Bit(process.readAllStandardError()).trimmed() +
               process.errorString();
    return {};
}

// The fields of /proc/PID/stat that follow the command name, the state first; none when the
// process is gone. The name ends at the last ')', as it may hold blanks and parentheses itself.
QList<QByteArray> statFieldsAfterName(qint64 pid) {
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // For "42 (a b) S 7 7" the last ')' is at index 7, so the fields start at index 9: "S", the
    // state, then "7", the parent's PID.
    const qsizetype close = stat.lastIndexOf(')');
    if (close <= 0 || close + 2 >= stat.size())
        return {};
    return stat.mid(close + 2).split(' ');
}

// The kernel lists children under the thread that created them, so the lists of all threads are
// joined. A process that is gone has no task folder and gives an empty result.
QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> children;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray list = readFile(tasks.filePath(task + QStringLiteral("/children")));
        // The list ends with a blank: "12 15 " splits into "12", "15" and an empty piece, which
        // must not become PID 0.
        for (const QByteArray& child : list.split(' ')) {
            if (!child.trimmed().isEmpty())
                children << child.trimmed().toLongLong();
        }
    }
    return children;
}

// Port 0 lets the kernel pick a free port. The listener closes on return, so the port is only
// likely to be free afterwards, which is one reason startServer() tries more than once. Returns 0
// when listening fails.
quint16 freePort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

bool accepts(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

QString userName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

bool isRoot() {
    return ::geteuid() == 0;
}

// Waiting after the kill is what collects the exit status and moves the QProcess to NotRunning, so
// that the same object can be started again, as startServer() does with sshd_.
void killAndReap(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(5000);
}

}  // namespace

// Walks the tree level by level: if 10 has the children 11 and 12, and 11 has the child 13, the
// result is 11, 12, 13. It is a snapshot, so a process forked during the walk can be missed.
QList<qint64> descendantsOf(qint64 pid) {
    QList<qint64> result;
    QList<qint64> level = childrenOf(pid);
    while (!level.isEmpty()) {
        result << level;
        QList<qint64> next;
        for (qint64 child : level)
            next << childrenOf(child);
        level = next;
    }
    return result;
}

qint64 namespacePid(qint64 pid) {
    const QByteArray status = readFile(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QByteArray& line : status.split('\n')) {
        // The line holds one PID for each nested namespace, the innermost last. "NSpid:", a tab,
        // "4321", a tab, "7" is simplified to "4321 7" and gives 7. A process in no nested
        // namespace gives its ordinary PID.
        if (line.startsWith("NSpid:"))
            return line.mid(6).simplified().split(' ').last().toLongLong();
    }
    return 0;
}

bool isRunning(qint64 pid) {
    const QList<QByteArray> fields = statFieldsAfterName(pid);
    // A zombie keeps its stat file until its parent reaps it, so the file's existence alone does
    // not prove that the process runs.
    return !fields.isEmpty() && !fields[0].isEmpty() && fields[0] != "Z" && fields[0] != "X";
}

qint64 parentOf(qint64 pid) {
    const QList<QByteArray> fields = statFieldsAfterName(pid);
    return fields.size() > 1 ? fields[1].toLongLong() : 0;
}

SshServer::SshServer(Logins logins) : logins_(logins) {
    if (!dir_.isValid()) {
        error_ = dir_.errorString();
        return;
    }
    if (!QFile::exists(sshd)) {
        error_ = QStringLiteral("%1 is missing: install the package openssh-server").arg(sshd);
        return;
    }
    if (!makeKeys())
        return;
    // Failing to get a namespace is not an error here: only namespaceError_ is set and the server
    // still starts. Only KeysAsSudoUser insists on one, in makeSudoAccount().
    if (logins_ == Logins::KeysAndPasswords)
        namespaceError_ = QStringLiteral("sessions of any account run without a namespace");
    else
        startNamespace();
    if (logins_ == Logins::KeysAsSudoUser && !makeSudoAccount()) {
        stop();
        return;
    }
    if (!startServer())
        stop();
}

SshServer::~SshServer() {
    stop();
}

bool SshServer::makeKeys() {
    // Only client_key.pub is copied to authorized_keys below, so wrong_key is a well-formed key
    // that this file does not admit.
    for (const QString& key :
         {QStringLiteral("host_key"), QStringLiteral("client_key"), QStringLiteral("wrong_key")}) {
        error_ = run(QStringLiteral("ssh-keygen"),
                     {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                      QStringLiteral("-N"), QString(), QStringLiteral("-C"), key,
                      QStringLiteral("-f"), filePath(key)});
        if (!error_.isEmpty())
            return false;
    }
    if (!QFile::copy(filePath(QStringLiteral("client_key.pub")),
                     filePath(QStringLiteral("authorized_keys")))) {
        error_ = QStringLiteral("cannot write authorized_keys");
        return false;
    }
    return true;
}

// PID 1 of the namespace reaps what is orphaned there, so that ended processes vanish.
void SshServer::startNamespace() {
    // With --fork, holder_ is unshare itself and its child is PID 1 of the namespace. --kill-child
    // carries the end of unshare over to that child, so killing holder_, or the death of the test,
    // takes the whole namespace down.
    QStringList arguments = {QStringLiteral("--pid"), QStringLiteral("--fork"),
                             QStringLiteral("--mount-proc"), QStringLiteral("--kill-child")};
    // Without root, a PID namespace can only be made inside a new user namespace, in which the
    // caller is mapped to root so that /proc can be mounted.
    if (!isRoot())
        arguments << QStringLiteral("--user") << QStringLiteral("--map-root-user");
    arguments << QStringLiteral("/bin/sh") << QStringLiteral("-c")
              << QStringLiteral("while :; do sleep 1 & wait $!; done");
    dieWithParent(holder_);
    holder_.setStandardOutputFile(QProcess::nullDevice());
    holder_.start(QStringLiteral("unshare"), arguments);
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && holder_.state() != QProcess::NotRunning) {
        const QList<qint64> children = childrenOf(holder_.processId());
        // The PID kept is the child's, not that of unshare, which itself stays outside the new PID
        // namespace. The check for 1 confirms that the child really is the first process in there.
        if (!children.isEmpty() && namespacePid(children.front()) == 1) {
            holderPid_ = children.front();
            return;
        }
        // Serves as the pause between two looks, and also lets QProcess notice that unshare has
        // ended, which stops the loop early.
        holder_.waitForFinished(20);
    }
    killAndReap(holder_);
    namespaceError_ = QStringLiteral("PID namespaces are not permitted here: ") +
                      QString::fromLocal8Bit(holder_.readAllStandardError()).trimmed();
}

bool SshServer::makeSudoAccount() {
    if (!isRoot()) {
        error_ = QStringLiteral("the account with sudo rights needs root to set up");
        return false;
    }
    if (!hasNamespace()) {
        error_ = namespaceError_;
        return false;
    }
    // Takes the first user ID from 61000 up that has no account on this machine: if 61000 and
    // 61001 are taken, it is 61002. The same number serves as the group ID.
    sudoUid_ = 61000;
    while (::getpwuid(sudoUid_) && sudoUid_ < 65000)
        ++sudoUid_;
    QByteArray password = QByteArray::number(QRandomGenerator::system()->generate64(), 36) +
                          QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    sudoPassword_ = QString::fromLatin1(password);
    // The null pointer lets the library draw the random bytes itself. Both crypt calls return
    // storage that a later call may overwrite, so the hash has to be written to the shadow file
    // before anything else is hashed.
    const char* salt = ::crypt_gensalt("$6$", 0, nullptr, 0);
    const char* hash = salt ? ::crypt(password.constData(), salt) : nullptr;
    if (!hash || hash[0] == '*') {
        error_ = QStringLiteral("crypt failed");
        return false;
    }
    const QByteArray user = sudoUser().toLatin1();
    const QByteArray uid = QByteArray::number(sudoUid_);
    // Each file is a copy of the machine's own plus one line, so the existing accounts, root
    // included, still resolve inside the namespace. The chain stops at the first failure, and the
    // folder must be made before setSudoRule() writes into it.
    const bool written =
        writeFile(filePath(QStringLiteral("passwd")), readFile(QStringLiteral("/etc/passwd")) +
                                                          user + ":x:" + uid + ':' + uid +
                                                          "::/nonexistent:/bin/sh\n") &&
        writeFile(filePath(QStringLiteral("shadow")), readFile(QStringLiteral("/etc/shadow")) +
                                                          user + ':' + hash +
                                                          ":19000:0:99999:7:::\n") &&
        writeFile(filePath(QStringLiteral("group")),
                  readFile(QStringLiteral("/etc/group")) + user + ":x:" + uid + ":\n") &&
        QDir(dir_.path()).mkdir(QStringLiteral("sudoers.d")) &&
        ::chmod(QFile::encodeName(filePath(QStringLiteral("sudoers.d"))).constData(), 0750) == 0 &&
        setSudoRule({});
    if (!written) {
        error_ = QStringLiteral("cannot write the account's files");
        return false;
    }
    // Inside the namespace only: the server's own mounts are private to it.
    QStringList mount = namespaceCommand();
    // The word "sh" becomes $0, so the temporary folder arrives as $1. -e ends the script at the
    // first mount that fails, and run() then reports it. sudoers.d is bound as a folder, so a rule
    // written later by setSudoRule() shows up inside without another mount.
    mount << QStringLiteral("/bin/sh") << QStringLiteral("-ec")
          << QStringLiteral("for f in passwd shadow group sudoers.d; do "
                            "mount --bind \"$1/$f\" \"/etc/$f\"; done; "
                            "mount -t tmpfs -o mode=0755 tmpfs /run")
          << QStringLiteral("sh") << dir_.path();
    error_ = run(mount.front(), mount.mid(1));
    return error_.isEmpty();
}

// Rewrites the whole file, so a new rule replaces the one before, and an empty rule leaves only
// the Defaults line. A missing final newline is added.
bool SshServer::setSudoRule(const QByteArray& rule) {
    const QString path = filePath(QStringLiteral("sudoers.d/zarvik"));
    // No lecture (sudo would note in a file that it gave one) and no remembered password, so
    // that each case is asked afresh.
    const QByteArray text = "Defaults:" + sudoUser().toLatin1() +
                            " lecture=never, timestamp_timeout=0\n" + rule +
                            (rule.isEmpty() || rule.endsWith('\n') ? "" : "\n");
    return writeFile(path, text) && ::chmod(QFile::encodeName(path).constData(), 0440) == 0;
}

QStringList SshServer::namespaceCommand() const {
    if (!hasNamespace())
        return {};
    // Joins the namespaces of PID 1 as this side sees it. The user namespace is joined only
    // without root, because startNamespace() makes one only then. The closing "--" keeps the
    // options of the appended program from being read by nsenter.
    QStringList command = {QStringLiteral("nsenter"), QStringLiteral("--target"),
                           QString::number(holderPid_)};
    if (!isRoot())
        command << QStringLiteral("--user") << QStringLiteral("--preserve-credentials");
    command << QStringLiteral("--pid") << QStringLiteral("--mount") << QStringLiteral("--");
    return command;
}

QString SshServer::writeSshConfig(const QString& name, const QString& identity,
                                  const QString& knownHosts, quint16 port,
                                  const QString& extra) const {
    const QString path = filePath(name);
    QString own;
    for (const QString& line : extra.split(u'\n', Qt::SkipEmptyParts))
        own += QStringLiteral("  ") + line.trimmed() + u'\n';
    // arg() applies to the literal alone, so a percent sign in extra is left as it is. The four
    // values go in with one call, so a marker such as "%1" inside a path is not replaced in turn.
    const QString text = QStringLiteral("Host ") + hostAlias() + u'\n' + own +
                         QStringLiteral("  HostName 127.0.0.1\n"
                                        "  Port %1\n"
                                        "  User %2\n"
                                        "  IdentityFile \"%3\"\n"
                                        "  IdentitiesOnly yes\n"
                                        "  IdentityAgent none\n"
                                        "  UserKnownHostsFile \"%4\"\n"
                                        "  GlobalKnownHostsFile /dev/null\n"
                                        "  ControlMaster no\n"
                                        "  ControlPath none\n")
                             .arg(QString::number(port), userName(), identity, knownHosts);
    writeFile(path, text.toLocal8Bit());
    return path;
}

// Looks up the effective user, the same account that writeSshConfig() puts in the User line.
QString SshServer::loginShellProblem() {
    const passwd* account = ::getpwuid(::geteuid());
    const QString shell = account ? QString::fromLocal8Bit(account->pw_shell) : QString();
    if (shell.endsWith(QLatin1String("/nologin")) || shell.endsWith(QLatin1String("/false")))
        return QStringLiteral("this account's login shell is %1: sshd cannot run the remote "
                              "side for it")
            .arg(shell);
    return {};
}

QString SshServer::sshCommandFor(const QString& config) {
    return QStringLiteral("ssh -F '%1'").arg(config);
}

bool SshServer::startServer() {
    if (isRoot() && !QFile::exists(QStringLiteral("/run/sshd")))
        ::mkdir("/run/sshd", 0755);  // sshd's privilege separation directory, as its service makes
    const QByteArray hostKey = readFile(filePath(QStringLiteral("host_key.pub")));
    // The public key file reads "type key comment". The first two fields go into known_hosts, and
    // value() yields an empty field instead of failing when the file could not be read.
    const QList<QByteArray> keyFields = hostKey.split(' ');
    // Each try takes a new port and rewrites sshd_config, known_hosts and ssh_config, since all
    // three contain it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freePort();
        // The first arg() fills %1 with the port, and the second fills %2 to %5 in order: host
        // key, key file, yes or no for passwords, and the extra key file, although %5 stands
        // before %4 in the text. StrictModes is off so that the owner and mode of the temporary
        // folder do not matter.
        QString config =
            QStringLiteral("ListenAddress 127.0.0.1:%1\n"
                           "HostKey %2\n"
                           "AuthorizedKeysFile \"%3\"%5\n"
                           "PidFile none\n"
                           "StrictModes no\n"
                           "UsePAM no\n"
                           "UseDNS no\n"
                           "PermitRootLogin prohibit-password\n"
                           "PasswordAuthentication %4\n"
                           "KbdInteractiveAuthentication no\n"
                           "AllowTcpForwarding no\n"
                           "X11Forwarding no\n"
                           "PrintMotd no\n"
                           "MaxStartups 100\n"
                           "LogLevel VERBOSE\n")
                .arg(port_)
                .arg(filePath(QStringLiteral("host_key")),
                     filePath(QStringLiteral("authorized_keys")),
                     logins_ == Logins::KeysAndPasswords ? QStringLiteral("yes")
                                                         : QStringLiteral("no"),
                     logins_ == Logins::KeysAndPasswords ? QStringLiteral(" .ssh/authorized_keys")
                                                         : QString());
        // sshd itself stays outside, and each session enters the namespace through this command.
        // setpriv comes after nsenter because entering needs the root rights that it gives up.
        // Clearing the groups drops root's supplementary ones, which a change of user ID alone
        // would keep.
        if (hasNamespace() && logins_ == Logins::KeysAsSudoUser)
            config += QStringLiteral("ForceCommand exec %1 setpriv --reuid=%2 --regid=%2 "
                                     "--clear-groups /bin/sh -c \"$SSH_ORIGINAL_COMMAND\"\n")
                          .arg(namespaceCommand().join(u' '))
                          .arg(sudoUid_);
        else if (hasNamespace())
            config += QStringLiteral("ForceCommand exec %1 /bin/sh -c \"$SSH_ORIGINAL_COMMAND\"\n")
                          .arg(namespaceCommand().join(u' '));
        writeFile(filePath(QStringLiteral("sshd_config")), config.toLocal8Bit());
        // The form "[address]:port" is what ssh looks up for a port other than 22. Without a
        // matching entry, ssh would ask about the host key instead of connecting.
        writeFile(filePath(QStringLiteral("known_hosts")),
                  QStringLiteral("[127.0.0.1]:%1 ").arg(port_).toLatin1() + keyFields.value(0) +
                      ' ' + keyFields.value(1) + '\n');
        writeSshConfig(QStringLiteral("ssh_config"), filePath(QStringLiteral("client_key")),
                       filePath(QStringLiteral("known_hosts")), port_);

        dieWithParent(sshd_);
        // Appending keeps the output of earlier tries, so the message after the last one shows why
        // each of them failed.
        sshd_.setStandardOutputFile(filePath(QStringLiteral("sshd.log")), QIODevice::Append);
        sshd_.setStandardErrorFile(filePath(QStringLiteral("sshd.log")), QIODevice::Append);
        // -D keeps sshd in the foreground, so processId() is the server itself and
        // sessionProcesses() can find the sessions below it. -e sends the log to standard error,
        // and so to sshd.log.
        sshd_.start(sshd, {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"),
                           filePath(QStringLiteral("sshd_config"))});
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && sshd_.state() != QProcess::NotRunning) {
            if (accepts(port_))
                return true;
            sshd_.waitForFinished(50);
        }
        killAndReap(sshd_);
    }
    error_ = QStringLiteral("sshd did not start: ") +
             QString::fromLocal8Bit(readFile(filePath(QStringLiteral("sshd.log")))).trimmed();
    return false;
}

QList<qint64> SshServer::sessionProcesses() const {
    // processId() is 0 once sshd has ended, so there is no tree to walk.
    if (sshd_.state() == QProcess::NotRunning)
        return {};
    return descendantsOf(sshd_.processId());
}

void SshServer::stop() {
    // The sessions go first, while they can still be found: once sshd has ended, its children get
    // another parent and descendantsOf() no longer reaches them. A second call to stop() finds
    // nothing running, so the destructor may follow a failed constructor.
    for (qint64 pid : sessionProcesses())
        ::kill(pid_t(pid), SIGKILL);
    if (sshd_.state() != QProcess::NotRunning) {
        sshd_.terminate();
        if (!sshd_.waitForFinished(5000))
            killAndReap(sshd_);
    }
    // Ending the namespace's first process ends every process inside it.
    killAndReap(holder_);
    // From here on hasNamespace() is false and namespaceCommand() is empty, so no caller tries to
    // join a PID that has ended.
    holderPid_ = 0;
}

NamespaceProcesses::NamespaceProcesses(const SshServer& server, const QString& name, int count,
                                       const QByteArray& comm, bool ignoreSigterm,
                                       int touchedPages) {
    if (!server.hasNamespace()) {
        error_ = server.namespaceError();
        return;
    }
    // The kernel names a process after the last part of the path it was started by, cut to 15
    // bytes. Starting the test child through a link called name therefore gives it that name.
    const QString program = dir_.filePath(name);
    if (!QFile::link(QStringLiteral(ZARVIK_TEST_CHILD), program)) {
        error_ = QStringLiteral("cannot link %1").arg(program);
        return;
    }
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        error_ = QStringLiteral("pipe failed");
        return;
    }
    QStringList arguments = server.namespaceCommand();
    // "sh" is $0 and count is $1. After the shift, "$@" is the program with its options. For a
    // count of 3 the loop starts it with i at 0, 1 and 2, and the shell then waits for all three.
    arguments << QStringLiteral("/bin/sh") << QStringLiteral("-c")
              << QStringLiteral("n=$1; shift; i=0; while [ $i -lt $n ]; do \"$@\" & "
                                "i=$((i + 1)); done; wait")
              << QStringLiteral("sh") << QString::number(count) << program;
    // Hex lets bytes through that are awkward in an argument: "a b" is passed as 612062.
    if (!comm.isEmpty())
        arguments << QStringLiteral("--comm-hex=") + QString::fromLatin1(comm.toHex());
    if (ignoreSigterm)
        arguments << QStringLiteral("--ignore-sigterm");
    if (touchedPages > 0)
        arguments << QStringLiteral("--touch-pages=%1").arg(touchedPages);
    // The modifier captures this plain number by value. It runs in the forked child, so it must
    // keep to calls that are allowed between fork and exec.
    const int writeEnd = ready[1];
    runner_.setChildProcessModifier([writeEnd] {
        ::dup2(writeEnd, 3);  // the children say on descriptor 3 that they are ready
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    runner_.setStandardOutputFile(QProcess::nullDevice());
    runner_.start(arguments.front(), arguments.mid(1));
    ::close(ready[1]);

    QDeadlineTimer deadline(60000);
    int seen = 0;
    // Counts bytes, not reads, and so relies on one byte from each child: for a count of 5, reads
    // of 2 and 3 bytes end the loop. This side has closed its write end above, since otherwise end
    // of file could not be seen when the processes die early.
    while (seen < count && error_.isEmpty()) {
        pollfd entry{ready[0], POLLIN, 0};
        const int polled = ::poll(&entry, 1, int(deadline.remainingTime()));
        char buffer[4096];
        const ssize_t n = polled > 0 ? ::read(ready[0], buffer, sizeof buffer) : -1;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error_ = QStringLiteral("the processes did not start: ") +
                     QString::fromLocal8Bit(runner_.readAllStandardError());
        else
            seen += int(n);
    }
    ::close(ready[0]);
    // nsenter forks to enter a PID namespace, so runner_ is nsenter, its single child is the
    // shell, and the shell's children are the wanted processes. The lookup comes after the loop,
    // when all of them have reported and therefore exist.
    const QList<qint64> shells = childrenOf(runner_.processId());
    if (error_.isEmpty() && shells.size() == 1) {
        shellPid_ = shells.front();
        pids_ = childrenOf(shellPid_);
    }
    if (error_.isEmpty() && pids_.size() != count)
        error_ = QStringLiteral("started %1 processes, found %2").arg(count).arg(pids_.size());
}

NamespaceProcesses::~NamespaceProcesses() {
    killAll();
}

// Reads /proc at each call and keeps the order of pids_. A process that is gone yields 0 in its
// place, so the two lists still match by index.
QList<qint64> NamespaceProcesses::namespacePids() const {
    QList<qint64> result;
    for (qint64 pid : pids_)
        result << namespacePid(pid);
    return result;
}

// A killed child that the shell has not reaped yet already counts as ended, because isRunning()
// rejects zombies.
int NamespaceProcesses::runningCount() const {
    int running = 0;
    for (qint64 pid : pids_)
        running += isRunning(pid) ? 1 : 0;
    return running;
}

void NamespaceProcesses::killAll() {
    // Only those still waiting as the shell's children: the PID of one that ended may be reused.
    for (qint64 pid : pids_) {
        // shellPid_ stays 0 when the start failed, so nothing is signalled here and the wait below
        // decides whether the fallback is needed.
        if (shellPid_ != 0 && parentOf(pid) == shellPid_)
            ::kill(pid_t(pid), SIGKILL);
    }
    // The shell's wait returns once they are gone, and nsenter ends with it.
    if (runner_.state() != QProcess::NotRunning && !runner_.waitForFinished(10000)) {
        // The fallback for a shell that is still there after ten seconds. The tree is read before
        // runner_ is killed, as its descendants could not be found from it afterwards.
        for (qint64 pid : descendantsOf(runner_.processId()))
            ::kill(pid_t(pid), SIGKILL);
        killAndReap(runner_);
    }
}

}  // namespace zarvik::test
