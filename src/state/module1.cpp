/*
 * Holds the state the windows share and fills it from the settings store at start-up.
 * readStartupSettings stores a default for each key that reads as missing, then sets KillMode and
 * CountdownSeconds, leaving CancelAnswer alone. The stored seconds go through countdownConversion,
 * whose refusal countdownFromText turns into the default.
 */
#include "state/module1.h"

#include "platform/settings/settings_store.h"

#include <QDir>
#include <QRegularExpression>
#include <limits>

namespace zarvik::Module1 {

using settings::GetSetting;
using settings::SaveSetting;

QString KillMode = DefaultKillMode;
qint32 CountdownSeconds = DefaultCountdownSeconds;
QString CancelAnswer;

void resetSharedVariables() {
    KillMode = DefaultKillMode;
    CountdownSeconds = DefaultCountdownSeconds;
    CancelAnswer = QString();
}

namespace {

// Whether the decimal fraction, rounded half to even, adds one to the whole part.
bool roundsUp(const QString& fraction, bool wholeIsOdd) {
    if (fraction.isEmpty() || fraction[0] < QLatin1Char('5'))
        return false;
    if (fraction[0] > QLatin1Char('5'))
        return true;
    // The first digit is 5, so a later digit other than 0 puts it above half. An exact half goes
    // to the even neighbour: 2.5 gives 2, 3.5 gives 4, 2.501 gives 3.
    for (qsizetype i = 1; i < fraction.size(); ++i) {
        if (fraction[i] != QLatin1Char('0'))
            return true;
    }
    return wholeIsOdd;
}

}  // namespace

QString trim(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<qint32> countdownConversion(const QString& text) {
    static const QRegularExpression number(
        QStringLiteral("\\A([+-]?)(?:([0-9]+)(?:\\.([0-9]*))?|\\.([0-9]+))\\z"));
    const QRegularExpressionMatch match = number.match(trim(text));
    if (!match.hasMatch())
        return std::nullopt;
    const bool negative = match.captured(1) == QLatin1String("-");
    QString whole = match.captured(2);
    // Group 4 is the form without whole digits, as ".5"; group 3 serves "12.5" and is empty for
    // "12.".
    const QString fraction = match.hasCaptured(4) ? match.captured(4) : match.captured(3);
    while (whole.size() > 1 && whole[0] == QLatin1Char('0'))
        whole.remove(0, 1);
    // The 32-bit limits have ten digits, so a longer number is out of range, and ten always fit
    // qint64. Leading zeros went first, so "00000000030" is still 30.
    if (whole.size() > 10)
        return std::nullopt;
    qint64 magnitude = whole.isEmpty() ? 0 : whole.toLongLong();
    if (roundsUp(fraction, magnitude % 2 != 0))
        ++magnitude;
    const qint64 value = negative ? -magnitude : magnitude;
    // Checked after rounding, which can cross the limit: 2147483647.5 becomes 2147483648 and is
    // refused.
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

qint32 countdownFromText(const QString& text) {
    return countdownConversion(text).value_or(DefaultCountdownSeconds);
}

void readStartupSettings() {
    // A key that really holds the NotStoredYet text cannot be told from a missing one and is
    // overwritten.
    if (GetSetting(AppName, MainSection, ProgramFolderKey, NotStoredYet) == NotStoredYet) {
        QString programPath = trim(QDir::currentPath());
        if (programPath.endsWith(QLatin1Char('/')))
            programPath.chop(1);
        SaveSetting(AppName, MainSection, ProgramFolderKey, programPath);
    }

    KillMode = GetSetting(AppName, MainSection, KillModeKey, NotStoredYet);
    if (KillMode == NotStoredYet) {
        KillMode = DefaultKillMode;
        SaveSetting(AppName, MainSection, KillModeKey, KillMode);
    }

    QString seconds = GetSetting(AppName, MainSection, CountdownKey, NotStoredYet);
    if (seconds == NotStoredYet) {
        seconds = QString::number(DefaultCountdownSeconds);
        SaveSetting(AppName, MainSection, CountdownKey, seconds);
    }
    // A stored text that does not convert gives the default for this run and stays as it is,
    // so the program always starts.
    CountdownSeconds = countdownFromText(seconds);
}

}  // namespace zarvik::Module1
