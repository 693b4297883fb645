#include "askpass/frm_askpass.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zarvik::askpass {

namespace {

// The title of every box of the program that asked.
const QString dialogTitle = QStringLiteral("ZarvikV1");

}  // namespace

frmAskpass::frmAskpass(Mode mode, const QString& question, QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmAskpass"));
    setWindowTitle(dialogTitle);
    // Asked in the middle of another program's work, it must not hide behind that window.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);

    auto* layout = new QVBoxLayout(this);
    lblQuestion = new QLabel(this);
    lblQuestion->setObjectName(QStringLiteral("lblQuestion"));
    // ssh's words may hold text from the remote side: never read as markup.
    lblQuestion->setTextFormat(Qt::PlainText);
    lblQuestion->setWordWrap(true);
    lblQuestion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblQuestion->setText(question);
    layout->addWidget(lblQuestion);

    if (mode == Mode::Secret) {
        txtSecret = new QLineEdit(this);
        txtSecret->setObjectName(QStringLiteral("txtSecret"));
        txtSecret->setEchoMode(QLineEdit::Password);
        txtSecret->setAccessibleName(QStringLiteral("Password"));
        lblQuestion->setBuddy(txtSecret);
        layout->addWidget(txtSecret);
    }

    auto* buttons = new QDialogButtonBox(this);
    const bool confirm = mode == Mode::Confirm;
    cmdOK = buttons->addButton(confirm ? QStringLiteral("&Yes") : QStringLiteral("OK"),
                               QDialogButtonBox::AcceptRole);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = buttons->addButton(confirm ? QStringLiteral("&No") : QStringLiteral("Cancel"),
                                   QDialogButtonBox::RejectRole);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    if (mode == Mode::Notice)
        cmdCancel->hide();
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Return on a yes-or-no question refuses; only a deliberate Yes trusts a key.
    QPushButton* byDefault = confirm ? cmdCancel : cmdOK;
    cmdOK->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);
    byDefault->setDefault(true);
    if (txtSecret)
        txtSecret->setFocus();
    else
        byDefault->setFocus();
    setMinimumWidth(420);
}

frmAskpass::~frmAskpass() {
    forget();
}

QString frmAskpass::typed() const {
    return txtSecret ? txtSecret->text() : QString();
}

void frmAskpass::forget() {
    if (txtSecret)
        txtSecret->clear();
}

}  // namespace zarvik::askpass
