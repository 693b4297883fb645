/*
 * Splits a moniker into its host and a local-or-remote flag, and builds monikers in the forms the
 * parser accepts. Parsing consumes the text from the left: prefix, optional security part with its
 * "!", two separators, host up to the next separator, and the remainder as namespace. The steps
 * work on views into the caller's string, which must therefore outlive them; the returned Moniker
 * holds its own copy of the host. Errors of form carry the whole moniker, an unsupported namespace
 * only itself.
 */
#include "platform/management/service/provider.h"

#include <QStringView>
#include <QSysInfo>

namespace zarvik::wmi {
namespace {

const QLatin1String prefix("winmgmts:");
const QLatin1String security("{impersonationLevel=impersonate}");

bool isSeparator(QChar c) {
    return c == u'/' || c == u'\\';
}

bool startsWith(QStringView text, QLatin1String start) {
    return text.startsWith(start, Qt::CaseInsensitive);
}

[[noreturn]] void unparsable(const QString& moniker) {
    throw WbemError::fromCode(WbemCode::InvalidSyntax, moniker);
}

// What can never stand in a host position: blanks, control characters and the moniker's own
// punctuation. Anything else (user@host, [::1], a name that does not resolve) is for the
// provider of that host to accept or refuse.
bool isPossibleHost(QStringView host) {
    for (QChar c : host) {
        if (c.isSpace() || c.category() == QChar::Other_Control ||
            c.category() == QChar::Other_Format || c == u'{' || c == u'}' || c == u'!')
            return false;
    }
    return true;
}

// root\cimv2, with either separator and an optional trailing one; empty is the default.
bool isDefaultNamespace(QStringView ns) {
    if (ns.isEmpty())
        return true;
    // Only one separator is dropped, and a namespace that consisted of nothing else is then
    // refused: "//pc1/" has an empty namespace and passes, "//pc1//" leaves "/" and does not.
    if (isSeparator(ns.back()))
        ns.chop(1);
    // Four characters of "root", a separator at index 4 and five of "cimv2" from index 5 make 10.
    // The size test comes first so that ns[4] is in range.
    return ns.size() == 10 && ns.left(4).compare(QLatin1String("root"), Qt::CaseInsensitive) == 0 &&
           isSeparator(ns[4]) &&
           ns.mid(5).compare(QLatin1String("cimv2"), Qt::CaseInsensitive) == 0;
}

bool isLocalHost(QStringView host) {
    if (host.isEmpty() || host == u"." || host == u"127.0.0.1" || host == u"::1" ||
        host == u"[::1]" || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // The whole name has to match, so any other name or address of this computer that is not
    // listed above counts as remote.
    return host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

}  // namespace

Moniker parseMoniker(const QString& moniker) {
    QStringView rest(moniker);
    if (!startsWith(rest, prefix))
        unparsable(moniker);
    rest = rest.mid(prefix.size());
    if (startsWith(rest, security)) {
        rest = rest.mid(security.size());
        if (!rest.startsWith(u'!'))
            unparsable(moniker);
        rest = rest.mid(1);
    }
    // The size test protects the two index reads. The separators need not be alike.
    if (rest.size() < 2 || !isSeparator(rest[0]) || !isSeparator(rest[1]))
        unparsable(moniker);
    rest = rest.mid(2);

    qsizetype end = 0;
    // For "pc1\root\cimv2" this stops at 3: the host is "pc1" and the namespace, taken from index
    // 4, is "root\cimv2". Without a separator the host runs to the end and the namespace stays
    // empty, which means the default.
    while (end < rest.size() && !isSeparator(rest[end]))
        ++end;
    const QStringView host = rest.left(end);
    if (!isPossibleHost(host))
        unparsable(moniker);
    const QStringView ns = end < rest.size() ? rest.mid(end + 1) : QStringView();
    if (!isDefaultNamespace(ns))
        throw WbemError::fromCode(WbemCode::InvalidNamespace, ns.toString());

    return Moniker{host.toString(), isLocalHost(host)};
}

QString buildMoniker(MonikerForm form, const QString& host) {
    switch (form) {
    case MonikerForm::Plain:
        return prefix + QStringLiteral("//") + host;
    case MonikerForm::Impersonate:
        return prefix + security + QStringLiteral("!//") + host;
    case MonikerForm::ImpersonateNamespace:
        return prefix + security + QStringLiteral("!\\\\") + host + QStringLiteral("\\root\\cimv2");
    }
    Q_UNREACHABLE();
}

}  // namespace zarvik::wmi
