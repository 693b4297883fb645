// What kind of answer each of ssh's prompts wants, and what goes back to ssh.
#include "askpass/askpass_prompt.h"

#include <QTest>

using namespace zarvik::askpass;

// Checks on plain data, with no dialog, the two steps between ssh's prompt and its answer:
// askpassQuestion() turns a prompt and a hint into a kind and a text, and askpassAnswer() turns
// that question and what was typed into bytes. The rows of kinds_data() go through the first step
// in kinds(), one at a time. answers() chains both steps for a Secret, a Confirm and a Notice, so
// it relies on the kinds being chosen as the rows say.
class TestAskpassPrompt : public QObject {
    Q_OBJECT
private slots:
    void kinds_data();
    void kinds();
    void answers();
};

void TestAskpassPrompt::kinds_data() {
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("kind");
    // The prompt without the space or line break at its end; line breaks inside it stay, as in the
    // host key rows.
    QTest::addColumn<QString>("text");

    QTest::newRow("passphrase") << "Enter passphrase for key '/root/.ssh/id_ed25519': "
                                << "" << int(AskpassKind::Secret)
                                << "Enter passphrase for key '/root/.ssh/id_ed25519':";
    QTest::newRow("password") << "me@host's password: "
                              << "" << int(AskpassKind::Secret) << "me@host's password:";
    // With an empty hint the ending decides: (yes/no/[fingerprint])? makes it a Confirm.
    QTest::newRow("host key")
        << "The authenticity of host 'h (1.2.3.4)' can't be established.\nED25519 key "
           "fingerprint is SHA256:abc.\nAre you sure you want to continue connecting "
           "(yes/no/[fingerprint])? "
        << "" << int(AskpassKind::Confirm)
        << "The authenticity of host 'h (1.2.3.4)' can't be established.\nED25519 key "
           "fingerprint is SHA256:abc.\nAre you sure you want to continue connecting "
           "(yes/no/[fingerprint])?";
    // No bracketed choice at the end, so the answer is typed: a button could not give a
    // fingerprint.
    QTest::newRow("host key again")
        << "Please type 'yes', 'no' or the fingerprint: "
        << "" << int(AskpassKind::Secret) << "Please type 'yes', 'no' or the fingerprint:";
    // The hint alone makes this a Confirm; the prompt holds no (yes/no).
    QTest::newRow("confirm hint") << "Allow use of key id?"
                                  << "confirm" << int(AskpassKind::Confirm)
                                  << "Allow use of key id?";
    QTest::newRow("notice hint") << "Confirm user presence for key\n"
                                 << "none" << int(AskpassKind::Notice)
                                 << "Confirm user presence for key";
    // The shorter (yes/no)? at the end counts as well.
    QTest::newRow("changed address key")
        << "Warning: the ED25519 host key for 'h' differs from the key for the IP address "
           "'1.2.3.4'\nOffending key for IP in /home/me/.ssh/known_hosts:3\nAre you sure you "
           "want to continue connecting (yes/no)? "
        << "" << int(AskpassKind::Confirm)
        << "Warning: the ED25519 host key for 'h' differs from the key for the IP address "
           "'1.2.3.4'\nOffending key for IP in /home/me/.ssh/known_hosts:3\nAre you sure you "
           "want to continue connecting (yes/no)?";
    // Keyboard-interactive prompts are the server's words, which ssh marks with "(user@host) ":
    // always typed, however much they look like ssh's own question.
    QTest::newRow("server's prompt") << "(me@h) Password: "
                                     << "" << int(AskpassKind::Secret) << "(me@h) Password:";
    // The words of the host key row after a leading (me@h), which alone turns the Confirm into a
    // Secret.
    QTest::newRow("server's prompt that ends like the host key question")
        << "(me@h) The authenticity of host 'h (1.2.3.4)' can't be established.\nED25519 key "
           "fingerprint is SHA256:abc.\nAre you sure you want to continue connecting "
           "(yes/no/[fingerprint])? "
        << "" << int(AskpassKind::Secret)
        << "(me@h) The authenticity of host 'h (1.2.3.4)' can't be established.\nED25519 key "
           "fingerprint is SHA256:abc.\nAre you sure you want to continue connecting "
           "(yes/no/[fingerprint])?";
    QTest::newRow("server's prompt that ends in yes/no")
        << "(me@h) Continue (yes/no)? "
        << "" << int(AskpassKind::Secret) << "(me@h) Continue (yes/no)?";
    // The choice must close the prompt: here more text follows it, so a field is wanted.
    QTest::newRow("yes/no not at the end")
        << "Continue (yes/no)? then type more: "
        << "" << int(AskpassKind::Secret) << "Continue (yes/no)? then type more:";
    // A password prompt that happens to hold the words is still asked as a secret.
    QTest::newRow("yes/no inside a password prompt")
        << "(yes/no) user's password: "
        << "" << int(AskpassKind::Secret) << "(yes/no) user's password:";
}

void TestAskpassPrompt::kinds() {
    QFETCH(QString, prompt);
    QFETCH(QString, hint);
    QFETCH(int, kind);
    QFETCH(QString, text);
    const AskpassQuestion question = askpassQuestion(prompt, hint);
    QCOMPARE(int(question.kind), kind);
    QCOMPARE(question.text, text);
}

void TestAskpassPrompt::answers() {
    // The é becomes the two UTF-8 bytes c3 a9, the space inside is kept, and one line break ends
    // the answer.
    QCOMPARE(askpassAnswer(askpassQuestion(QStringLiteral("pw: "), {}), QStringLiteral("é x")),
             QByteArray("\xc3\xa9 x\n"));
    // Nothing is typed for a Confirm: the answer is yes and a line break all the same.
    QCOMPARE(askpassAnswer(askpassQuestion(QStringLiteral("Continue (yes/no)? "), {}), {}),
             QByteArray("yes\n"));
    // A Notice sends no bytes, not even a line break.
    QCOMPARE(askpassAnswer(askpassQuestion(QStringLiteral("Touch"), QStringLiteral("none")), {}),
             QByteArray());
}

// No application object is created, so the functions under test must work without one.
QTEST_APPLESS_MAIN(TestAskpassPrompt)
#include "test_askpass_prompt.moc"
