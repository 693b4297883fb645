#pragma once

// The ssh process of one session: started in a process group of its own, so that ending it
// reaches its askpass helper and anything else it started, and nothing outlives the program.

#include "platform/management/remote/ssh_command.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class QProcess;

namespace zarvik::wmi::remote {

class SshProcess {
public:
    // Called on the thread that started ssh, while events are processed.
    struct Handlers {
        std::function<void()> output;    // standard output has more
        std::function<void()> finished;  // ssh has ended
        // endAll is ending ssh; no handler is called after this one.
        std::function<void()> ending;
    };

    SshProcess();
    // Closes ssh's standard input, which ends the remote script and with it ssh, by itself;
    // what is still running after a while is killed, group and all.
    ~SshProcess();
    SshProcess(const SshProcess&) = delete;
    SshProcess& operator=(const SshProcess&) = delete;

    // Starts ssh and waits, with events flowing, until it runs; why not when it could not be
    // started.
    std::optional<QString> start(const SshCommand& command, Handlers handlers);

    bool isRunning() const;
    void write(const QByteArray& bytes);
    QByteArray readOutput();
    // The last of what ssh has said on its standard error (up to 16 KiB), read up to now.
    const QByteArray& standardError();
    // Whether ssh is asking the user something through the command's askpass helper right now.
    bool questionOpen() const;
    // Looks whether ssh has ended since events were last processed, without waiting.
    void noticeEnd();
    // Kills ssh now, without waiting.
    void kill();
    // The same, and waits for ssh's end.
    void killAndWait();
    // How it ended.
    bool crashed() const;
    int exitCode() const;

    // Ends every ssh of this process at once, for a program that is about to exit: ssh and
    // everything it started (its askpass helper, a proxy command) get SIGTERM together, and
    // SIGKILL when they have not ended a second later. Waits for them.
    static void endAll();
    // The same from any thread, whatever the UI thread is doing (busy, or in a wait), for a
    // program that ends next: ssh's process groups get SIGTERM, and SIGKILL a second later at
    // the latest. Touches no SshProcess and calls no handler.
    static void endAllFromAnyThread();

private:
    void endNow();

    // Deleted later: the last reference to a session may go inside one of its signals.
    QProcess* process_;
    std::function<void()> ending_;
    QByteArray standardError_;
    QString askpass_;  // the helper's canonical path, empty without one
};

}  // namespace zarvik::wmi::remote
