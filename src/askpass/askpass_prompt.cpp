#include "askpass/askpass_prompt.h"

namespace zarvik::askpass {

AskpassQuestion askpassQuestion(const QString& prompt, const QString& hint) {
    AskpassQuestion question;
    qsizetype end = prompt.size();
    while (end > 0 && prompt.at(end - 1).isSpace())
        --end;
    question.text = prompt.left(end);
    // ssh asks about a host key it does not know (or one that differs from its address's) as
    // free text that wants "yes" (or the fingerprint), and its question ends in "(yes/no)?" or
    // "(yes/no/[fingerprint])?". Only that question of ssh's own gets the Yes/No form. The
    // prompts of keyboard-interactive authentication are written by the server, and ssh puts
    // "(user@host) " before each of them: whatever such a prompt says, it is a text field.
    const bool fromServer = question.text.startsWith(u'(');
    const bool yesOrNo =
        !fromServer && (question.text.endsWith(QLatin1String("(yes/no)?")) ||
                        question.text.endsWith(QLatin1String("(yes/no/[fingerprint])?")));
    if (hint == QLatin1String("none"))
        question.kind = AskpassKind::Notice;
    else if (hint == QLatin1String("confirm") || yesOrNo)
        question.kind = AskpassKind::Confirm;
    return question;
}

QByteArray askpassAnswer(const AskpassQuestion& question, const QString& typed) {
    switch (question.kind) {
    case AskpassKind::Secret:
        return typed.toUtf8() + '\n';
    case AskpassKind::Confirm:
        return QByteArrayLiteral("yes\n");
    case AskpassKind::Notice:
        break;
    }
    return {};
}

}  // namespace zarvik::askpass
