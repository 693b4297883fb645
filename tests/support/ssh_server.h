#pragma once

// A real OpenSSH server for tests and benchmarks: sshd on 127.0.0.1 at a free port, with host
// and client keys made in a temporary folder, a known_hosts entry for it and an ssh_config
// that names it "zarvik-test". When the system allows, every session joins one PID namespace
// of the server's own (unshare --pid --fork --mount-proc, joined through nsenter), so that the
// remote process list differs from this machine's. Everything it started is stopped and reaped when
// the object goes.

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace zarvik::test {

class SshServer {
public:
    // KeysAndPasswords also takes passwords, checked against the system's accounts (which
    // needs root), and the keys of an account's own ~/.ssh/authorized_keys, and runs sessions
    // without a namespace of their own, so that any account can log in.
    //
    // KeysAsSudoUser (needs root) has sessions log in by key as root and then run, inside the
    // namespace, as sudoUser(): an unprivileged account that exists only there (the namespace
    // has /etc/passwd, /etc/shadow and /etc/group of its own, an /etc/sudoers.d that
    // setSudoRule writes, and a /run of its own), so that its sudo rights never touch this
    // machine's.
    enum class Logins { KeysOnly, KeysAndPasswords, KeysAsSudoUser };
    explicit SshServer(Logins logins = Logins::KeysOnly);
    ~SshServer();
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    bool isValid() const { return error_.isEmpty(); }
    QString errorString() const { return error_; }
    // Whether sessions run in their own PID namespace; when not, why not.
    bool hasNamespace() const { return holderPid_ > 0; }
    QString namespaceError() const { return namespaceError_; }

    static QString hostAlias() { return QStringLiteral("zarvik-test"); }
    quint16 port() const { return port_; }
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    // The ssh_config that reaches the server with the right key and known host.
    QString sshConfig() const { return filePath(QStringLiteral("ssh_config")); }
    // An ssh_config for the same alias with another identity, known_hosts file or port. Host
    // keys are checked as ssh does by default (it asks about one it does not know). The lines of
    // extra come first in the alias's block, so that they win over the fixture's own: ssh keeps
    // the first value of each option.
    QString writeSshConfig(const QString& name, const QString& identity, const QString& knownHosts,
                           quint16 port, const QString& extra = {}) const;
    // The words for the setting "SshCommand" that use the given ssh_config.
    static QString sshCommandFor(const QString& config);
    // Why sshd cannot run a remote side for this account (it has no login shell, as system
    // accounts such as nobody), or empty when it can. Tests skip with this reason.
    static QString loginShellProblem();

    // KeysAsSudoUser: the account, its password (new for every server) and its rule in
    // sudoers.d (empty: no rule, the account may not use sudo).
    static QString sudoUser() { return QStringLiteral("zarvik-sudo"); }
    QString sudoPassword() const { return sudoPassword_; }
    bool setSudoRule(const QByteArray& rule);

    // The PID (seen from here) of a process inside the namespace that nsenter can join.
    qint64 namespaceHolder() const { return holderPid_; }
    // The command that runs a program inside the namespace (empty without one).
    QStringList namespaceCommand() const;

    // Every process the server runs for its sessions, seen from here.
    QList<qint64> sessionProcesses() const;

private:
    bool makeKeys();
    void startNamespace();
    bool makeSudoAccount();
    bool startServer();
    void stop();

    QTemporaryDir dir_;
    QString error_;
    QString namespaceError_;
    Logins logins_;
    quint16 port_ = 0;
    uint sudoUid_ = 0;
    QString sudoPassword_;
    QProcess holder_;
    qint64 holderPid_ = 0;
    QProcess sshd_;
};

// Processes of one program name started inside the server's namespace, each a real child
// process that waits to be killed (the tests' child program). Killed and reaped when the object
// goes.
class NamespaceProcesses {
public:
    // comm, when not empty, is the kernel name the processes give themselves (any bytes); each
    // writes to touchedPages fresh pages before it is ready.
    NamespaceProcesses(const SshServer& server, const QString& name, int count,
                       const QByteArray& comm = {}, bool ignoreSigterm = false,
                       int touchedPages = 0);
    ~NamespaceProcesses();
    NamespaceProcesses(const NamespaceProcesses&) = delete;
    NamespaceProcesses& operator=(const NamespaceProcesses&) = delete;

    bool isValid() const { return error_.isEmpty(); }
    QString errorString() const { return error_; }
    // Their PIDs as seen from here and as seen inside the namespace, in the same order.
    QList<qint64> pids() const { return pids_; }
    QList<qint64> namespacePids() const;
    // How many of them still run (are neither gone nor zombies).
    int runningCount() const;
    void killAll();

private:
    QTemporaryDir dir_;
    QProcess runner_;
    qint64 shellPid_ = 0;
    QList<qint64> pids_;
    QString error_;
};

// Descendants of pid (children first), from the kernel's children lists.
QList<qint64> descendantsOf(qint64 pid);
// The PID inside the innermost namespace of a process seen from here, or 0.
qint64 namespacePid(qint64 pid);
// Whether a process runs: exists and is not a zombie.
bool isRunning(qint64 pid);
// The parent of a process seen from here, or 0 when it is gone.
qint64 parentOf(qint64 pid);

}  // namespace zarvik::test

// In a test function: starts the test sshd as `server`, in a PID namespace of its own. Skips,
// saying why, where this account has no login shell or the system gives the server no
// namespace; a server that does not start fails the test. A macro because QSKIP and QVERIFY
// return from the test function itself.
#define ZARVIK_START_SSHD_WITH_NAMESPACE(server)                                                   \
    if (const QString problem = ::zarvik::test::SshServer::loginShellProblem();                    \
        !problem.isEmpty())                                                                        \
        QSKIP(qPrintable(problem));                                                                \
    ::zarvik::test::SshServer server;                                                              \
    QVERIFY2(server.isValid(), qPrintable(server.errorString()));                                  \
    if (!server.hasNamespace())                                                                    \
    QSKIP(qPrintable("the remote side needs its own PID namespace, and " + server.namespaceError()))
