// The askpass helper's dialog, driven through its widgets as a user would.
#include "askpass/frm_askpass.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace zarvik::askpass;

namespace {

const QString hostKeyQuestion = QStringLiteral(
    "The authenticity of host '[127.0.0.1]:2222 ([127.0.0.1]:2222)' can't be established.\n"
    "ED25519 key fingerprint is SHA256:Wq3l2B1cXzYFb2mV0Qf0d2rI7nX8W9yTq1tZp4k5d6E.\n"
    "This key is not known by any other names.\n"
    "Are you sure you want to continue connecting (yes/no/[fingerprint])?");

template <typename T> T* child(const QWidget& dialog, const char* name) {
    return dialog.findChild<T*>(QLatin1String(name));
}

// Runs the dialog modally and acts on it once it shows; its result.
int run(frmAskpass& dialog, const std::function<void()>& act) {
    QTimer::singleShot(0, &dialog, act);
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
};

void TestFrmAskpass::secretIsTypedUnseen() {
    frmAskpass dialog(frmAskpass::Mode::Secret,
                      QStringLiteral("Enter passphrase for key '/home/me/.ssh/id_ed25519':"));
    auto* field = child<QLineEdit>(dialog, "txtSecret");
    QVERIFY(field);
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
    dialog.forget();
    QCOMPARE(field->text(), QString());
}

void TestFrmAskpass::cancelRefuses_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Escape") << true;
}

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
    QVERIFY(!child<QLineEdit>(dialog, "txtSecret"));
    QCOMPARE(child<QLabel>(dialog, "lblQuestion")->text(), hostKeyQuestion);
    QCOMPARE(child<QLabel>(dialog, "lblQuestion")->textFormat(), Qt::PlainText);
    auto* yes = child<QPushButton>(dialog, "cmdOK");
    auto* no = child<QPushButton>(dialog, "cmdCancel");
    QCOMPARE(yes->text(), QStringLiteral("&Yes"));
    QCOMPARE(no->text(), QStringLiteral("&No"));
    QVERIFY(no->isDefault());
    QVERIFY(!yes->isDefault());
    const int answered = run(dialog, [&] {
        if (button.isEmpty())
            QTest::keyClick(&dialog, Qt::Key_Return);
        else
            dialog.findChild<QPushButton*>(button)->click();
    });
    QCOMPARE(answered, result);
}

QTEST_MAIN(TestFrmAskpass)
#include "test_frm_askpass.moc"
