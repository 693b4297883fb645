#include "askpass/askpass_prompt.h"

namespace zarvik::askpass {

AskpassQuestion askpassQuestion(const QString& prompt, const QString& hint) {
    AskpassQuestion question;
    qsizetype end = prompt.size();
    while (end > 0 && prompt.at(end - 1).isSpace())
        --end;
    question.text = prompt.left(end);
    // An unknown host key is asked as free text that wants "yes" (or the fingerprint): the
    // question ends in "(yes/no)?" or "(yes/no/[fingerprint])?".
    const bool yesOrNo = question.text.endsWith(QLatin1String("?")) &&
                         question.text.contains(QLatin1String("(yes/no"));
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
