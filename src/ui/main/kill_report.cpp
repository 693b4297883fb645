/*
 * Turns the results of ending a batch of same-named processes into the sentences the user reads.
 * killFailureMessage sorts the outcomes into three tallies, has one helper word a reason for each
 * tally above zero, and joins the reasons behind a common subject. The two administrator texts
 * start from a report handed in by the caller and append to it. Nothing is kept between calls.
 */
#include "ui/main/kill_report.h"

#include "platform/text/visible_text.h"

#include <QStringList>

using zarvik::wmi::TerminateOutcome;

namespace zarvik::ui {

namespace {

// With alone set, the count is left out because the subject of the sentence already gives it: 3
// alone reads "access denied (they belong to another user)", while 1 beside another kind reads
// "access denied for 1 (it belongs to another user)".
QString deniedReason(int count, bool alone) {
    const QString who = count == 1 ? QStringLiteral("it belongs") : QStringLiteral("they belong");
    return (alone ? QStringLiteral("access denied")
                  : QStringLiteral("access denied for %1").arg(count)) +
           QStringLiteral(" (%1 to another user)").arg(who);
}

QString otherReason(int count, bool alone) {
    if (alone)
        return count == 1 ? QStringLiteral("the system could not end it")
                          : QStringLiteral("the system could not end them");
    return QStringLiteral("the system could not end %1").arg(count);
}

// The description is filled in by an arg call of its own, so a "%1" inside it is not taken for the
// count's place.
QString callReason(int count, bool alone, const QString& description) {
    return (alone ? QStringLiteral("the request failed")
                  : QStringLiteral("the request failed for %1").arg(count)) +
           QStringLiteral(" (%1)").arg(description);
}

}  // namespace

std::optional<QString> killFailureMessage(const QString& processName,
                                          const std::vector<TerminateOutcome>& outcomes) {
    int denied = 0;
    int other = 0;
    int failedCalls = 0;
    QString callFailure;
    for (const TerminateOutcome& outcome : outcomes) {
        // An outcome without a result equals neither value and falls to the last branch; a result
        // other than these two is not counted.
        if (outcome.result == zarvik::wmi::TerminateResult::AccessDenied) {
            ++denied;
        } else if (outcome.result == zarvik::wmi::TerminateResult::OtherFailure) {
            ++other;
        } else if (!outcome.result) {
            // The increment runs for each failed call, but only the first one can supply the words
            // shown.
            if (failedCalls++ == 0 && outcome.failure)
                callFailure = outcome.failure->description();
        }
    }
    const int failed = denied + other + failedCalls;
    if (failed == 0)
        return std::nullopt;
    // Each comparison adds 0 or 1: 2 denied, 0 other and 1 failed call make 2 kinds, so each
    // reason then carries its own count.
    const int kinds = (denied > 0) + (other > 0) + (failedCalls > 0);
    const bool alone = kinds == 1;
    QStringList reasons;
    if (denied > 0)
        reasons << deniedReason(denied, alone);
    if (other > 0)
        reasons << otherReason(other, alone);
    if (failedCalls > 0)
        reasons << callReason(failedCalls, alone, callFailure);
    // As the list shows it, so that two names that differ in a byte read differently here too.
    const QString quoted = QLatin1Char('"') + text::visibleText(processName) + QLatin1Char('"');
    // The name is filled in last, so a "%1" in it stays as it is. Two refusals among three
    // outcomes begin "2 of 3 processes named".
    const QString subject = outcomes.size() == 1
                                ? QStringLiteral("The process named %1").arg(quoted)
                                : QStringLiteral("%1 of %2 processes named %3")
                                      .arg(failed)
                                      .arg(outcomes.size())
                                      .arg(quoted);
    return subject + QStringLiteral(" could not be ended: ") + reasons.join(QStringLiteral(", ")) +
           QLatin1Char('.');
}

QString queryFailureMessage(const QString& processName, const zarvik::wmi::WbemError& failure) {
    // Both texts go into one arg call, so a "%2" in the process name is not replaced by the
    // description.
    return QStringLiteral("The processes named \"%1\" could not be ended: the query for them "
                          "failed (%2).")
        .arg(text::visibleText(processName), text::visibleText(failure.description()));
}

QString administratorQuestion(const QString& report, const QString& computer) {
    return report + QStringLiteral("\n\n") +
           (computer.isEmpty() ? QStringLiteral("End them as administrator?")
                               : QStringLiteral("End them as administrator on %1?").arg(computer));
}

QString administratorFailureMessage(const QString& report, qsizetype refused,
                                    const QString& computer, const QString& reason) {
    QString why = reason.trimmed();
    // The sentence below ends with its own full stop, so those of the reason are dropped:
    // "cancelled..." becomes "cancelled".
    while (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    // The system's words (sudo's on a remote computer) are drawn as names are: nothing in them
    // can reorder or hide the rest of the box.
    why = text::visibleText(why);
    const QString where = computer.isEmpty() ? QString() : QStringLiteral(" on %1").arg(computer);
    return report +
           QStringLiteral(" Ending %1 as administrator%2 failed: %3.")
               .arg(refused == 1 ? QStringLiteral("it") : QStringLiteral("them"), where, why);
}

}  // namespace zarvik::ui
