// The askpass helper's dialog, driven through its widgets as a user would.
#include "askpass/frm_askpass.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using namespace zarvik::askpass;

namespace {

// Builds the dialog in its Secret or Confirm mode, finds its widgets by object name and checks
// what they show, what closes it and how it is sized. Tests that need a result go through run(),
// which queues the key presses or clicks before the modal loop starts and returns what exec()
// gives. The drawing test reads the label without showing the dialog, while the size test shows it
// without a modal loop, since only a window on the screen has its final geometry.
const QString hostKeyQuestion = QStringLiteral(
    "The authenticity of host '[127.0.0.1]:2222 ([127.0.0.1]:2222)' can't be established.\n"
    "ED25519 key fingerprint is SHA256:Wq3l2B1cXzYFb2mV0Qf0d2rI7nX8W9yTq1tZp4k5d6E.\n"
    "This key is not known by any other names.\n"
    "Are you sure you want to continue connecting (yes/no/[fingerprint])?");

// Null when the dialog has no widget of that type and name; the tests use this to check that a
// mode leaves a widget out.
template <typename T> T* child(const QWidget& dialog, const char* name) {
    return dialog.findChild<T*>(QLatin1String(name));
}

// Runs the dialog modally and acts on it once it shows; its result.
int run(frmAskpass& dialog, const std::function<void()>& act) {
    // Queued before exec() blocks, so it runs from the dialog's own event loop.
    QTimer::singleShot(0, &dialog, act);
    // A dialog that nothing closes is rejected after a minute instead of hanging the test. The
    // timer is tied to the dialog and does nothing once that is destroyed.
    QTimer::singleShot(60000, &dialog, &QDialog::reject);
    return dialog.exec();
}

}  // namespace

class TestFrmAskpass : public QObject {
    Q_OBJECT
private slots:
    void secretIsTypedUnseen();
    void cancelRefuses_data();
    void cancelRefuses();
    void hostKeyQuestionDefaultsToNo_data();
    void hostKeyQuestionDefaultsToNo();
    void questionIsDrawnVisibly_data();
    void questionIsDrawnVisibly();
    void longQuestionScrollsWithinTheScreen_data();
    void longQuestionScrollsWithinTheScreen();
};

void TestFrmAskpass::secretIsTypedUnseen() {
    frmAskpass dialog(frmAskpass::Mode::Secret,
                      QStringLiteral("Enter passphrase for key '/home/me/.ssh/id_ed25519':"));
    auto* field = child<QLineEdit>(dialog, "txtSecret");
    QVERIFY(field);
    // The field has the focus before the dialog is even shown, so typing needs no click first.
    QCOMPARE(dialog.focusWidget(), field);
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    QCOMPARE(child<QLabel>(dialog, "lblQuestion")->text(),
             QStringLiteral("Enter passphrase for key '/home/me/.ssh/id_ed25519':"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("ZarvikV1"));
    const int result = run(dialog, [&] {
        QTest::keyClicks(field, QStringLiteral("s3cret pass"));
        QTest::keyClick(field, Qt::Key_Return);
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(dialog.typed(), QStringLiteral("s3cret pass"));
    // typed() has to be read before this, as forget() empties the field it was typed into.
    dialog.forget();
    QCOMPARE(field->text(), QString());
}

void TestFrmAskpass::cancelRefuses_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Escape") << true;
}

// Text is typed first, so the refusal comes from the way the dialog is closed and not from an
// empty field.
void TestFrmAskpass::cancelRefuses() {
    QFETCH(bool, escape);
    frmAskpass dialog(frmAskpass::Mode::Secret, QStringLiteral("me@host's password:"));
    const int result = run(dialog, [&] {
        QTest::keyClicks(child<QLineEdit>(dialog, "txtSecret"), QStringLiteral("typed"));
        if (escape)
            QTest::keyClick(child<QLineEdit>(dialog, "txtSecret"), Qt::Key_Escape);
        else
            child<QPushButton>(dialog, "cmdCancel")->click();
    });
    QCOMPARE(result, int(QDialog::Rejected));
}

void TestFrmAskpass::hostKeyQuestionDefaultsToNo_data() {
    QTest::addColumn<QString>("button");  // empty: Return
    QTest::addColumn<int>("result");
    QTest::newRow("Return") << QString() << int(QDialog::Rejected);
    QTest::newRow("No") << "cmdCancel" << int(QDialog::Rejected);
    QTest::newRow("Yes") << "cmdOK" << int(QDialog::Accepted);
}

void TestFrmAskpass::hostKeyQuestionDefaultsToNo() {
    QFETCH(QString, button);
    QFETCH(int, result);
    frmAskpass dialog(frmAskpass::Mode::Confirm, hostKeyQuestion);
    // A Confirm has no field at all: the answer is one of the two buttons.
    QVERIFY(!child<QLineEdit>(dialog, "txtSecret"));
    QCOMPARE(child<QLabel>(dialog, "lblQuestion")->text(), hostKeyQuestion);
    QCOMPARE(child<QLabel>(dialog, "lblQuestion")->textFormat(), Qt::PlainText);
    auto* yes = child<QPushButton>(dialog, "cmdOK");
    auto* no = child<QPushButton>(dialog, "cmdCancel");
    // The ampersand makes the letter after it the button's shortcut, here Alt+Y.
    QCOMPARE(yes->text(), QStringLiteral("&Yes"));
    QCOMPARE(no->text(), QStringLiteral("&No"));
    // Return presses the default button, so an unthinking Return must land on No and not accept an
    // unknown host.
    QVERIFY(no->isDefault());
    QVERIFY(!yes->isDefault());
    const int answered = run(dialog, [&] {
        // Sent to the dialog and not to a button: QDialog itself clicks the default one, which
        // gives Rejected.
        if (button.isEmpty())
            QTest::keyClick(&dialog, Qt::Key_Return);
        else
            dialog.findChild<QPushButton*>(button)->click();
    });
    QCOMPARE(answered, result);
}

void TestFrmAskpass::questionIsDrawnVisibly_data() {
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("drawn");
    // Unescaped, U+202E would turn the rest around on the screen, and "etnuocca ruoy" would read
    // as "your account".
    QTest::newRow("right-to-left override")
        << QStringLiteral("(me@h) Password for \u202Etnuocca ruoy:")
        << QStringLiteral("(me@h) Password for \\u202etnuocca ruoy:");
    QTest::newRow("isolates and zero width")
        << QStringLiteral("a\u2066b\u200Bc\uFEFF") << QStringLiteral("a\\u2066b\\u200bc\\ufeff");
    QTest::newRow("carriage return hides the line")
        << QStringLiteral("fake text\rPassword:") << QStringLiteral("fake text\\rPassword:");
    // Tab gets its short form \t; escape and delete get two hex digits, \x1b and \x7f.
    QTest::newRow("controls and tab")
        << QStringLiteral("a\x1b[2Jb\tc\x7f") << QStringLiteral("a\\x1b[2Jb\\tc\\x7f");
    // The byte f6 arrives as the lone surrogate 0xDCF6, which is 0xDC00 + 0xF6, and is drawn as
    // \xf6.
    QTest::newRow("byte that is not UTF-8")
        << QStringLiteral("j") + QChar(0xDCF6) + QStringLiteral("rg's password:")
        << QStringLiteral("j\\xf6rg's password:");
    // A backslash is doubled, so text that spells out \x41 cannot be taken for an escape.
    QTest::newRow("backslash") << QStringLiteral("C:\\x41") << QStringLiteral("C:\\\\x41");
    // The line feed is kept as it is, unlike the line separator U+2028 in the next row.
    QTest::newRow("line breaks stay lines")
        << QStringLiteral("first\nsecond") << QStringLiteral("first\nsecond");
    QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QStringLiteral("a\\u2028b");
}

// The question is drawn with the same visible escapes as process names in the list.
void TestFrmAskpass::questionIsDrawnVisibly() {
    QFETCH(QString, question);
    QFETCH(QString, drawn);
    frmAskpass dialog(frmAskpass::Mode::Secret, question);
    QCOMPARE(child<QLabel>(dialog, "lblQuestion")->text(), drawn);
    // Plain text keeps the label from rendering markup that a question might contain.
    QCOMPARE(child<QLabel>(dialog, "lblQuestion")->textFormat(), Qt::PlainText);
}

void TestFrmAskpass::longQuestionScrollsWithinTheScreen_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("question");
    QTest::newRow("200 line breaks")
        << int(frmAskpass::Mode::Secret)
        << QStringLiteral("(me@h) ") + QString(200, u'\n') + QStringLiteral("Password:");
    QTest::newRow("200 lines of a Yes/No question")
        << int(frmAskpass::Mode::Confirm)
        << QStringLiteral("line\n").repeated(200) + QStringLiteral("Continue (yes/no)?");
    QTest::newRow("100 KB of words")
        << int(frmAskpass::Mode::Secret) << QStringLiteral("word ").repeated(20000);
    // With no space to break at, this row strains the width where the others strain the height.
    QTest::newRow("one word of 20,000 letters")
        << int(frmAskpass::Mode::Secret) << QString(20000, u'w');
}

// However long the question, the dialog fits on the screen with its field and buttons; the
// question scrolls.
void TestFrmAskpass::longQuestionScrollsWithinTheScreen() {
    QFETCH(int, mode);
    QFETCH(QString, question);
    frmAskpass dialog(frmAskpass::Mode(mode), question);
    dialog.show();
    // Frame size and scroll bar visibility mean little until the window is on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QRect screen = dialog.screen()->availableGeometry();
    QVERIFY2(
        dialog.frameGeometry().height() <= screen.height(),
        qPrintable(
            QStringLiteral("%1 > %2").arg(dialog.frameGeometry().height()).arg(screen.height())));
    QVERIFY(dialog.frameGeometry().width() <= screen.width());
    for (const char* name : {"txtSecret", "cmdOK", "cmdCancel"}) {
        auto* widget = child<QWidget>(dialog, name);
        // A Confirm has no txtSecret, so child() gives null there and the name is passed over.
        if (!widget || !widget->isVisibleTo(&dialog))
            continue;
        // A widget's position is relative to its parent, so it is mapped to the dialog before the
        // two rectangles are compared.
        const QRect inDialog(widget->mapTo(&dialog, QPoint(0, 0)), widget->size());
        QVERIFY2(dialog.rect().contains(inDialog), name);
        QVERIFY(widget->height() > 0);
    }
    auto* area = child<QScrollArea>(dialog, "areaQuestion");
    QVERIFY(area);
    // Either bar shows that the question did not fit and can be scrolled; which one depends on the
    // text.
    QVERIFY(area->verticalScrollBar()->isVisible() || area->horizontalScrollBar()->isVisible());
    // The area may shrink to fit the screen, but not below the height of one line of text.
    QVERIFY(area->height() >= dialog.fontMetrics().height());
}

QTEST_MAIN(TestFrmAskpass)
#include "test_frm_askpass.moc"
