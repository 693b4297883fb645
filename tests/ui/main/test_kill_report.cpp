// The texts of the termination flow's boxes where they carry words from elsewhere: the reason
// the system gave (sudo's words on a remote computer, pkexec's here) and a failed query's
// description are drawn with the same visible escapes as process names.
#include "platform/management/service/wbem.h"
#include "platform/text/visible_text.h"
#include "ui/main/kill_report.h"

#include <QTest>

using namespace zarvik::wmi;
using namespace zarvik::ui;

// Runs one table of system texts through two message builders. Each row pairs a raw text with the
// form in which administratorFailureMessage must show it, compared as a literal. The same raw text
// then becomes a WbemError description, and queryFailureMessage must show it just as visibleText
// gives it.
class TestKillReport : public QObject {
    Q_OBJECT
private slots:
    void systemWordsAreDrawnVisibly_data();
    void systemWordsAreDrawnVisibly();
};

void TestKillReport::systemWordsAreDrawnVisibly_data() {
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("drawn");
    // The raw text ends in a full stop and the drawn one does not: the message adds its own, so
    // the sentence ends "sudoers file." and not "sudoers file..".
    QTest::newRow("plain") << QStringLiteral("zarvik-sudo is not in the sudoers file.")
                           << QStringLiteral("zarvik-sudo is not in the sudoers file");
    // Left raw, U+202E would make the rest display backwards, as "success: all processes ended."
    QTest::newRow("right-to-left override")
        << QStringLiteral("sudo: \u202e.dedne sessecorp lla :sseccus")
        << QStringLiteral("sudo: \\u202e.dedne sessecorp lla :sseccus");
    QTest::newRow("terminal escapes")
        << QStringLiteral("\x1b[2J\x1b[31mdenied") << QStringLiteral("\\x1b[2J\\x1b[31mdenied");
    QTest::newRow("a line break") << QStringLiteral("one\nSuccess: all processes ended")
                                  << QStringLiteral("one\\nSuccess: all processes ended");
    QTest::newRow("a byte that is not UTF-8")
        << QStringLiteral("bad ") + QChar(0xDCFF) << QStringLiteral("bad \\xff");
}

void TestKillReport::systemWordsAreDrawnVisibly() {
    QFETCH(QString, said);
    QFETCH(QString, drawn);
    const QString report = QStringLiteral("The process named \"x\" could not be ended: access "
                                          "denied (it belongs to another user).");
    QCOMPARE(administratorFailureMessage(report, 1, QStringLiteral("host"), said),
             report + QStringLiteral(" Ending it as administrator on host failed: ") + drawn +
                 QLatin1Char('.'));
    const WbemError failure(WbemCode::GenericFailure, said);
    // Here the description is not trimmed: the plain row keeps its full stop inside the brackets,
    // giving "file.)." at the end.
    QCOMPARE(queryFailureMessage(QStringLiteral("x"), failure),
             QStringLiteral("The processes named \"x\" could not be ended: the query for them "
                            "failed (") +
                 zarvik::text::visibleText(said) + QStringLiteral(")."));
}

QTEST_GUILESS_MAIN(TestKillReport)
#include "test_kill_report.moc"
