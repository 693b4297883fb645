/*
 * Recognises OpenSSH's report of a changed host key and rewrites it as instructions for the user.
 * parseHostKeyChange collects the facts line by line into a HostKeyChange, and
 * describeHostKeyChange words them, with hostKeyRemoval supplying the command. Names change form
 * on the way: ssh's escapes are undone while parsing, shell quotes are added when the command is
 * built, and visibleText is applied only as the message is put together. Comparing or quoting a
 * name therefore works on its real text.
 */
#include "platform/management/remote/ssh_host_key_change.h"

#include "platform/text/byte_text.h"
#include "platform/text/visible_text.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <pwd.h>
#include <unistd.h>

namespace zarvik::wmi::remote {
namespace {

// Trimming also drops a '\r' before the newline, which would keep the patterns anchored with '$'
// from matching.
QString lineText(const QByteArray& line) {
    return text::decodeBytes(line).trimmed();
}

bool isOctal(char c) {
    return c >= '0' && c <= '7';
}

// ssh writes its messages with unsafe bytes (and every byte beyond ASCII) as \ooo and the
// backslash as \\: a name it quotes is turned back into the name's own bytes here.
QString sshUnescaped(const QString& written) {
    const QByteArray bytes = text::encodeBytes(written).value_or(written.toUtf8());
    QByteArray name;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The pair is consumed together, so the second backslash cannot begin an octal escape:
        // \\101 becomes \101, not \A.
        if (bytes[i] == '\\' && i + 1 < bytes.size() && bytes[i + 1] == '\\') {
            name += '\\';
            ++i;
        } else if (bytes[i] == '\\' && i + 3 < bytes.size() && isOctal(bytes[i + 1]) &&
                   isOctal(bytes[i + 2]) && isOctal(bytes[i + 3]) && bytes[i + 1] <= '3') {
            // \303 gives 3*64 + 0*8 + 3 = 195 and \251 gives 169, together the two UTF-8 bytes of
            // "é". The first digit stops at 3 because \377 is 255, the largest byte.
            name +=
                char((bytes[i + 1] - '0') * 64 + (bytes[i + 2] - '0') * 8 + (bytes[i + 3] - '0'));
            i += 3;
        } else {
            // A backslash that starts neither form, such as one cut off at the end, stays as it
            // is.
            name += bytes[i];
        }
    }
    // Decoding waits for the whole name, since one character may be spread over several escapes.
    return text::decodeBytes(name);
}

// As a shell reads it back: plain words as they are, others in single quotes (a quote within
// as '"'"', which holds no backslash for the visible escapes to double).
QString shellQuoted(const QString& word) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9@%_+=:,./-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    // For example, it's becomes 'it'"'"'s': close the quote, add a double-quoted ', open it again.
    quoted.replace(u'\'', QLatin1String("'\"'\"'"));
    return u'\'' + quoted + u'\'';
}

}  // namespace

std::optional<HostKeyChange> parseHostKeyChange(const QByteArray& standardError) {
    // Without this banner nothing is parsed; with it a result is returned even if no other line is
    // recognised, so callers must expect empty fields.
    if (!standardError.contains("REMOTE HOST IDENTIFICATION HAS CHANGED"))
        return std::nullopt;
    // The lines as OpenSSH writes them; the file names may hold anything, so they are taken up
    // to the last ':' of their line, or between the quotes of ssh's own remove command.
    static const QRegularExpression fingerprintFor(
        QStringLiteral("^The fingerprint for the (\\S+) key sent by the remote host is$"));
    static const QRegularExpression offending(
        QStringLiteral("^Offending (?:\\S+ key|key for IP) in (.+):(\\d+)$"));
    // Either kind of quote is accepted, but \1 and \3 demand that each word closes with the kind
    // that opened it.
    static const QRegularExpression removal(
        QStringLiteral("^ssh-keygen -f ([\"'])(.+)\\1 -R ([\"'])(.+)\\3$"));
    static const QRegularExpression changedFor(QStringLiteral("^Host key for (.+) has changed"));

    HostKeyChange change;
    const QList<QByteArray> lines = standardError.split('\n');
    // Walked by index because the fingerprint stands on the line after the one that announces it.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lineText(lines[i]);
        if (const auto match = fingerprintFor.match(line); match.hasMatch()) {
            change.keyType = match.captured(1);
            // Output that ends right after the announcement leaves the fingerprint empty. The full
            // stop removed below ends ssh's sentence and is not part of the fingerprint.
            QString fingerprint = i + 1 < lines.size() ? lineText(lines[i + 1]) : QString();
            if (fingerprint.endsWith(u'.'))
                fingerprint.chop(1);
            change.fingerprint = fingerprint;
        } else if (const auto match = offending.match(line); match.hasMatch()) {
            const HostKeyChange::Line old{sshUnescaped(match.captured(1)),
                                          match.captured(2).toLongLong()};
            // The same file and line reported twice is kept once.
            if (!change.oldKeys.contains(old))
                change.oldKeys.append(old);
        } else if (const auto match = removal.match(line); match.hasMatch()) {
            change.file = sshUnescaped(match.captured(2));
            // The name in the remove command wins wherever it appears: it overwrites one taken
            // from "Host key for", which itself only fills an empty host.
            change.host = sshUnescaped(match.captured(4));
        } else if (const auto match = changedFor.match(line);
                   match.hasMatch() && change.host.isEmpty()) {
            change.host = sshUnescaped(match.captured(1));
        }
    }
    // Without a remove command in the output, the first offending line still tells which file to
    // name.
    if (change.file.isEmpty() && !change.oldKeys.isEmpty())
        change.file = change.oldKeys.front().file;
    return change;
}

QString hostKeyRemoval(const HostKeyChange& change, const QString& defaultFile) {
    // No command can be given without a name to remove.
    if (change.host.isEmpty())
        return {};
    QString command = QStringLiteral("ssh-keygen");
    // The paths are compared as text, so another spelling of the default file keeps its -f. A host
    // such as [example.org]:2222 is quoted for its brackets: ssh-keygen -R '[example.org]:2222'.
    if (!change.file.isEmpty() && change.file != defaultFile)
        command += QStringLiteral(" -f ") + shellQuoted(change.file);
    return command + QStringLiteral(" -R ") + shellQuoted(change.host);
}

QString defaultKnownHosts() {
    // The home directory comes from the account entry, not from HOME. An empty result makes
    // hostKeyRemoval add -f for every file it knows.
    const passwd* account = ::getpwuid(::getuid());
    if (!account || !account->pw_dir)
        return {};
    return QFile::decodeName(account->pw_dir) + QStringLiteral("/.ssh/known_hosts");
}

QString describeHostKeyChange(const HostKeyChange& change, const QString& defaultFile) {
    QStringList lines;
    lines << (change.host.isEmpty()
                  ? QStringLiteral("REMOTE HOST IDENTIFICATION HAS CHANGED: ssh refused the host.")
                  : QStringLiteral("REMOTE HOST IDENTIFICATION HAS CHANGED for %1: ssh refused it.")
                        .arg(text::visibleText(change.host)));
    // Both values go into one arg call, so a "%2" inside the first is not taken for a placeholder.
    if (!change.fingerprint.isEmpty())
        lines << QStringLiteral("The %1 key it sent has the fingerprint %2.")
                     .arg(text::visibleText(change.keyType), text::visibleText(change.fingerprint));
    for (const HostKeyChange::Line& old : change.oldKeys)
        lines << QStringLiteral("The old key is in %1, line %2.")
                     .arg(text::visibleText(old.file), QString::number(old.number));
    if (const QString removal = hostKeyRemoval(change, defaultFile); !removal.isEmpty())
        lines << QStringLiteral("Only when you know why the key changed, remove the old key with:")
              << text::visibleText(removal);
    return lines.join(u'\n');
}

}  // namespace zarvik::wmi::remote
