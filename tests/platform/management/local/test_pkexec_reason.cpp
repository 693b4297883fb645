// What the user is told when pkexec did not run the helper, from pkexec's own exit statuses and
// words (the real pkexec's refusals are in the window's test with a polkitd of its own).
#include "platform/management/local/pkexec_terminator.h"

#include <QTest>

using zarvik::wmi::pkexecFailureReason;

class TestPkexecReason : public QObject {
    Q_OBJECT
private slots:
    void reason_data();
    void reason();
};

// Each row pairs an exit status and pkexec's error output with the text for the user.
void TestPkexecReason::reason_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("said");
    QTest::addColumn<QString>("reason");
    // Status 126 is enough on its own: there is no output to go by.
    QTest::newRow("dismissed") << 126 << QByteArray() << "cancelled";
    // Status 127 covers several failures, so from here on the words decide. A dismissed request
    // has to read the same as under 126.
    QTest::newRow("request dismissed")
        << 127 << QByteArray("Error executing command as another user: Request dismissed\n")
        << "cancelled";
    QTest::newRow("not authorised")
        << 127
        << QByteArray("Error executing command as another user: Not authorized\n\n"
                      "This incident has been reported.\n")
        << "not authorised";
    QTest::newRow("no agent")
        << 127
        << QByteArray("Error executing command as another user: No authentication agent found.\n")
        << "no authentication agent";
    // Without a terminal pkexec cannot start its own text agent either, and its quite different
    // message leads to the same reason as the row above.
    QTest::newRow("no agent and no terminal")
        << 127
        << QByteArray("Error creating textual authentication agent: Error opening current "
                      "controlling terminal for the process (`/dev/tty'): No such device or "
                      "address\n")
        << "no authentication agent";
    // Words that match no known case are passed on as they are, without the final newline.
    QTest::newRow("other refusal")
        << 127 << QByteArray("Refusing to render service to dead parents.\n")
        << "Refusing to render service to dead parents.";
    // A status other than 126 and 127 comes from the helper, whose own message is quoted in
    // parentheses.
    QTest::newRow("helper refused")
        << 2 << QByteArray("zarvik-terminate: COUNT must be a number from 1 to 4194304\n")
        << "the helper refused the request (zarvik-terminate: COUNT must be a number from 1 to "
           "4194304)";
    // With nothing said, the status is all that is left to report.
    QTest::newRow("silent") << 3 << QByteArray() << "pkexec ended with status 3";
}

void TestPkexecReason::reason() {
    QFETCH(int, status);
    QFETCH(QByteArray, said);
    QFETCH(QString, reason);
    QCOMPARE(pkexecFailureReason(status, said), reason);
}

QTEST_GUILESS_MAIN(TestPkexecReason)
#include "test_pkexec_reason.moc"
