// zarvik-askpass: the program ssh runs (SSH_ASKPASS) to put a question to the user while it
// logs in to a remote computer for Zarvik. The question is ssh's prompt, the only argument; the
// answer goes to ssh on standard output and nowhere else. A refusal or Cancel exits with 1, and
// so does the helper when the ssh that started it is gone.
#include "askpass/askpass_prompt.h"
#include "askpass/frm_askpass.h"
#include "platform/text/byte_text.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace zarvik::askpass;

namespace {

bool writeAll(QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n =
            ::write(STDOUT_FILENO, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    const bool complete = done == data.size();
    data.fill('\0');
    return complete;
}

frmAskpass::Mode modeOf(AskpassKind kind) {
    switch (kind) {
    case AskpassKind::Confirm:
        return frmAskpass::Mode::Confirm;
    case AskpassKind::Notice:
        return frmAskpass::Mode::Notice;
    case AskpassKind::Secret:
        break;
    }
    return frmAskpass::Mode::Secret;
}

// The helper belongs to the ssh that started it. When that ssh is gone (ended with the program
// that started it, say), no one would read the answer, and a question left on the screen would
// only mislead: the helper ends with it. The kernel ends it when its parent goes from now on;
// that the parent went before, it can tell by a new parent, or by a standard output that no one
// reads any more (ssh holds the only reading end of that pipe).
pid_t parentAtStart = 0;

void endWithParent() {
    parentAtStart = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

bool sshIsGone() {
    if (::getppid() != parentAtStart)
        return true;
    pollfd output{STDOUT_FILENO, 0, 0};
    return ::poll(&output, 1, 0) > 0 && (output.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

// Whatever the helper's own toolkit might say would land in ssh's standard error, where it
// would read as the reason a login failed.
void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

int main(int argc, char* argv[]) {
    endWithParent();
    if (sshIsGone())
        return 1;
    qInstallMessageHandler(dropMessage);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zarvik-askpass"));
    QApplication::setDesktopFileName(QStringLiteral("zarvik"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zarvik.svg")));
    // Bytes that are not UTF-8 are kept, to be shown as what they are.
    const QString prompt = argc > 1 ? zarvik::text::decodeBytes(argv[1]) : QString();
    const AskpassQuestion question =
        askpassQuestion(prompt, qEnvironmentVariable("SSH_ASKPASS_PROMPT"));
    frmAskpass dialog(modeOf(question.kind), question.text);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &dialog, [&dialog] {
        if (sshIsGone())
            dialog.reject();
    });
    watch.start(250);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    if (dialog.exec() != QDialog::Accepted)
        return 1;
    QByteArray answer = askpassAnswer(question, dialog.typed());
    dialog.forget();
    return writeAll(answer) ? 0 : 1;
}
