// zarvik-askpass: the program ssh runs (SSH_ASKPASS) to put a question to the user while it
// logs in to a remote computer for Zarvik. The question is ssh's prompt, the only argument; the
// answer goes to ssh on standard output and nowhere else. A refusal or Cancel exits with 1.
#include "askpass/askpass_prompt.h"
#include "askpass/frm_askpass.h"

#include <QApplication>
#include <QIcon>
#include <cerrno>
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

// Whatever the helper's own toolkit might say would land in ssh's standard error, where it
// would read as the reason a login failed.
void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

int main(int argc, char* argv[]) {
    qInstallMessageHandler(dropMessage);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zarvik-askpass"));
    QApplication::setDesktopFileName(QStringLiteral("zarvik"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zarvik.svg")));
    const QString prompt = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const AskpassQuestion question =
        askpassQuestion(prompt, qEnvironmentVariable("SSH_ASKPASS_PROMPT"));
    frmAskpass dialog(modeOf(question.kind), question.text);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    if (dialog.exec() != QDialog::Accepted)
        return 1;
    QByteArray answer = askpassAnswer(question, dialog.typed());
    dialog.forget();
    return writeAll(answer) ? 0 : 1;
}
