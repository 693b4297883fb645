/*
 * Holds the state the windows share and fills it from the settings store at start-up.
 * ReadStartupSettings reads each key with a marker as the fallback, writes a default where the
 * marker comes back, and passes the seconds text through CountdownFromText, which relies on
 * CountdownConversion and falls back to 30.
 */
#include "app/module1.h"

#include "platform/settings/settings_store.h"

#include <QDir>
#include <QRegularExpression>
#include <limits>

namespace Module1 {

QString KillMode;
qint32 CountdownSeconds = 30;
QString CancelAnswer;

namespace {

// A stored value equal to this marker counts as absent and is replaced by the default.
const QString Missing = QStringLiteral("XXX");
const QString Section = QStringLiteral("Main");
constexpr qint32 DefaultCountdown = 30;

// Whether the decimal fraction, rounded half to even, adds one to the whole part.
bool roundsUp(const QString& fraction, bool wholeIsOdd) {
    if (fraction.isEmpty() || fraction[0] < QLatin1Char('5'))
        return false;
    if (fraction[0] > QLatin1Char('5'))
        return true;
    // Exactly one half so far: any later nonzero digit puts it above. Otherwise the tie goes to
    // the even number, so 2.5 gives 2 and 3.5 gives 4.
    for (qsizetype i = 1; i < fraction.size(); ++i) {
        if (fraction[i] != QLatin1Char('0'))
            return true;
    }
    return wholeIsOdd;
}

}  // namespace

QString Trim(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<qint32> CountdownConversion(const QString& text) {
    // Takes "5", "5." and ".5", but not a lone ".". Unlike $, \z does not allow a trailing
    // newline.
    static const QRegularExpression number(
        QStringLiteral("\\A([+-]?)(?:([0-9]+)(?:\\.([0-9]*))?|\\.([0-9]+))\\z"));
    const QRegularExpressionMatch match = number.match(Trim(text));
    if (!match.hasMatch())
        return std::nullopt;
    const bool negative = match.captured(1) == QLatin1String("-");
    QString whole = match.captured(2);
    const QString fraction = match.hasCaptured(4) ? match.captured(4) : match.captured(3);
    while (whole.size() > 1 && whole[0] == QLatin1Char('0'))
        whole.remove(0, 1);
    // With leading zeros gone, more than ten digits cannot fit 32 bits, and ten cannot overflow
    // toLongLong.
    if (whole.size() > 10)
        return std::nullopt;
    qint64 magnitude = whole.isEmpty() ? 0 : whole.toLongLong();
    if (roundsUp(fraction, magnitude % 2 != 0))
        ++magnitude;
    // Checked after rounding and sign: 2147483647.5 rounds up to 2147483648 and is refused, while
    // -2147483648 passes.
    const qint64 value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

qint32 CountdownFromText(const QString& text) {
    return CountdownConversion(text).value_or(DefaultCountdown);
}

void ReadStartupSettings() {
    if (GetSetting(AppName, Section, QStringLiteral("TekuciPathPrograma"), Missing) == Missing) {
        QString programPath = Trim(QDir::currentPath());
        // The root folder "/" is thus stored as an empty text.
        if (programPath.endsWith(QLatin1Char('/')))
            programPath.chop(1);
        SaveSetting(AppName, Section, QStringLiteral("TekuciPathPrograma"), programPath);
    }

    KillMode = GetSetting(AppName, Section, QStringLiteral("NacinStartovanja"), Missing);
    if (KillMode == Missing) {
        KillMode = QString();
        SaveSetting(AppName, Section, QStringLiteral("NacinStartovanja"), KillMode);
    }

    QString seconds = GetSetting(AppName, Section, QStringLiteral("SecondsInterval"), Missing);
    if (seconds == Missing) {
        seconds = QString::number(DefaultCountdown);
        SaveSetting(AppName, Section, QStringLiteral("SecondsInterval"), seconds);
    }
    // A stored text that does not convert gives the default for this run and stays as it is,
    // so the program always starts.
    CountdownSeconds = CountdownFromText(seconds);
}

}  // namespace Module1
