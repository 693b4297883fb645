#include "platform/management/remote/ssh_destination.h"

#include <arpa/inet.h>

namespace zarvik::wmi::remote {
namespace {

constexpr qsizetype maxUserLength = 256;
constexpr qsizetype maxHostLength = 253;  // the longest DNS name

bool isAsciiAlphanumeric(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Letters, digits, '.', '_' and '-', not starting with '-' or '.': DNS names, IPv4 addresses,
// and the names people give hosts in their SSH configuration.
bool isPlainName(QStringView text, qsizetype maxLength) {
    if (text.isEmpty() || text.size() > maxLength || text.front() == u'-' || text.front() == u'.')
        return false;
    for (QChar c : text) {
        if (!isAsciiAlphanumeric(c) && c != u'.' && c != u'_' && c != u'-')
            return false;
    }
    return true;
}

// What ssh takes as the user: everything before the last '@', so that a domain account
// ("ad.user@corp.example") is one user name. Letters and digits of any script and the
// punctuation of account names, no part between two '@' empty; nothing that a shell or ssh
// could read otherwise (a leading '-', blanks, quotes, '$', '\\', globs, control or format
// characters).
bool isUserName(QStringView text) {
    if (text.isEmpty() || text.size() > maxUserLength || text.front() == u'-' ||
        text.front() == u'@' || text.back() == u'@' || text.contains(u"@@"))
        return false;
    for (QChar c : text) {
        if (c.isLetterOrNumber())
            continue;
        if (c != u'.' && c != u'_' && c != u'-' && c != u'+' && c != u'=' && c != u',' &&
            c != u':' && c != u'@')
            return false;
    }
    return true;
}

// [address] with an IPv6 address inside, optionally with a zone ("%eth0").
std::optional<QString> bracketedIpv6(QStringView host) {
    if (host.size() < 4 || host.front() != u'[' || host.back() != u']')
        return std::nullopt;
    const QStringView inner = host.sliced(1, host.size() - 2);
    const qsizetype percent = inner.indexOf(u'%');
    const QStringView address = percent < 0 ? inner : inner.first(percent);
    if (percent >= 0 && !isPlainName(inner.sliced(percent + 1), 64))
        return std::nullopt;
    for (QChar c : address) {
        if (!isAsciiAlphanumeric(c) && c != u':' && c != u'.')
            return std::nullopt;
    }
    in6_addr parsed{};
    if (::inet_pton(AF_INET6, address.toLatin1().constData(), &parsed) != 1)
        return std::nullopt;
    return inner.toString();
}

}  // namespace

std::optional<QString> sshDestination(const QString& text) {
    const qsizetype at = text.lastIndexOf(u'@');
    const QStringView user = at < 0 ? QStringView() : QStringView(text).first(at);
    const QStringView host = at < 0 ? QStringView(text) : QStringView(text).sliced(at + 1);
    if (at >= 0 && !isUserName(user))
        return std::nullopt;
    QString destination;
    if (isPlainName(host, maxHostLength)) {
        destination = host.toString();
    } else if (const auto address = bracketedIpv6(host)) {
        destination = *address;
    } else {
        return std::nullopt;
    }
    return at < 0 ? destination : user.toString() + u'@' + destination;
}

}  // namespace zarvik::wmi::remote
