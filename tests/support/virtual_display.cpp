/*
 * Starts a private Xvfb server for the lifetime of one object and runs command-line X tools
 * against it. The constructor leaves either a display name or an error text, so isValid() comes
 * before any other call. The later calls hand name_ to each child process as DISPLAY and leave the
 * test's own environment alone. A tool that fails gives an empty result or false.
 */
#include "support/virtual_display.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <csignal>
#include <sys/prctl.h>

namespace zarvik::test {

VirtualDisplay::VirtualDisplay() {
    // Both tools are looked up before the server starts, so a missing one is reported by name and
    // the destructor has no process to stop.
    for (const char* tool : {"Xvfb", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            error_ = QStringLiteral("%1 is not installed (scripts/deps.sh installs it)")
                         .arg(QString::fromLatin1(tool));
            return;
        }
    }
    // Runs in the child before Xvfb replaces it. The kernel then kills the server when the thread
    // that started it dies, so a crashed test, which never reaches the destructor, leaves none
    // behind.
    server_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    server_.setStandardErrorFile(QProcess::nullDevice());
    // Xvfb picks a free display itself and names it on standard output once it accepts clients:
    // no race with other tests that start one at the same time. It does not reset when its last
    // client leaves (its default), which would refuse a client that connects meanwhile: the
    // program starting while xdotool looks for its window.
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-noreset")});
    QByteArray line;
    QDeadlineTimer deadline(20000);
    // The number can arrive in pieces, so reading goes on to the newline: "1" out of "12\n" would
    // name another display. A server that exits early ends the wait at once.
    while (!line.contains('\n') && !deadline.hasExpired() &&
           server_.state() != QProcess::NotRunning) {
        // The deadline can pass just after the loop's check; the wait is then still 1 ms, not 0.
        server_.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1)));
        line += server_.readAllStandardOutput();
    }
    bool ok = false;
    const int number = line.trimmed().toInt(&ok);
    if (!ok) {
        error_ = QStringLiteral("Xvfb did not start");
        return;
    }
    name_ = QStringLiteral(":%1").arg(number);
}

VirtualDisplay::~VirtualDisplay() {
    // The server gets five seconds to end by itself before it is killed.
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }
}

QString VirtualDisplay::xdotool(const QStringList& arguments) const {
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), name_);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    // The wait also fails when xdotool could not be started at all.
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit) {
        tool.kill();
        tool.waitForFinished(1000);
        return {};
    }
    if (tool.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

QString VirtualDisplay::screenshotProblem() {
    if (QStandardPaths::findExecutable(QStringLiteral("xwd")).isEmpty())
        return QStringLiteral("xwd is not installed (package x11-apps)");
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
        return QStringLiteral("convert is not installed (package imagemagick)");
    return {};
}

bool VirtualDisplay::showsDarkIn(const QString& window, int left, int top, int width,
                                 int height) const {
    QProcess shot;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), name_);
    shot.setProcessEnvironment(environment);
    // The shell is there for the pipe. Window and area go in as $1 and $2, so their text is not
    // parsed as shell code; "sh" fills $0. Left 10, top 20, width 100, height 30 become
    // "100x30+10+20". One pixel darker than half grey is enough to print 1.
    shot.start(QStringLiteral("/bin/sh"),
               {QStringLiteral("-c"),
                QStringLiteral("xwd -silent -id \"$1\" | convert xwd:- -crop \"$2\" +repage "
                               "-colorspace Gray -format '%[fx:minima<0.5?1:0]' info:"),
                QStringLiteral("sh"), window,
                QStringLiteral("%1x%2+%3+%4").arg(width).arg(height).arg(left).arg(top)});
    if (!shot.waitForFinished(30000) || shot.exitStatus() != QProcess::NormalExit) {
        shot.kill();
        shot.waitForFinished(1000);
        return false;
    }
    return shot.exitCode() == 0 && shot.readAllStandardOutput().trimmed() == "1";
}

QStringList VirtualDisplay::windowsTitled(const QString& title) const {
    QStringList found;
    // xdotool's search ignores case and takes a pattern: the exact title is checked after it.
    const QString ids = xdotool(
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
         QStringLiteral("^") + QRegularExpression::escape(title) + QStringLiteral("$")});
    for (const QString& id : ids.split(u'\n', Qt::SkipEmptyParts)) {
        // A window that closed after the search gives a null string here and drops out.
        if (xdotool({QStringLiteral("getwindowname"), id}).trimmed() == title)
            found << id;
    }
    return found;
}

}  // namespace zarvik::test
