#include "askpass/frm_askpass.h"

#include "platform/text/visible_text.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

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
    // ssh's words may hold text from the remote side: never read as markup, drawn with every
    // control, invisible or reordering character as a visible escape, and in a scrolled area, so
    // that no length of text pushes the field and the buttons off the screen.
    areaQuestion = new QScrollArea(this);
    areaQuestion->setObjectName(QStringLiteral("areaQuestion"));
    areaQuestion->setFrameShape(QFrame::NoFrame);
    areaQuestion->setWidgetResizable(true);
    lblQuestion = new QLabel(areaQuestion);
    lblQuestion->setObjectName(QStringLiteral("lblQuestion"));
    lblQuestion->setTextFormat(Qt::PlainText);
    lblQuestion->setWordWrap(true);
    lblQuestion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblQuestion->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblQuestion->setText(text::visibleLines(question));
    areaQuestion->setWidget(lblQuestion);
    layout->addWidget(areaQuestion, 1);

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
    fitQuestion();
}

// The area is as tall as the question, up to what the screen leaves beside the field and the
// buttons; beyond that it scrolls (sideways too, for a word longer than the line).
void frmAskpass::fitQuestion() {
    const QScreen* shown = screen();
    const QRect available = shown ? shown->availableGeometry() : QRect(0, 0, 640, 480);
    const int width = std::min(std::max(minimumWidth(), 560), available.width() * 9 / 10);
    const QMargins margins = layout()->contentsMargins();
    const int textWidth = width - margins.left() - margins.right() -
                          areaQuestion->verticalScrollBar()->sizeHint().width();
    const int textHeight = lblQuestion->heightForWidth(textWidth);
    const int others = sizeHint().height() - areaQuestion->sizeHint().height();
    const int room = available.height() * 9 / 10 - others;
    areaQuestion->setMinimumHeight(std::max(0, std::min(textHeight, room)));
    setMaximumSize(available.width(), available.height());
    resize(width, std::min(sizeHint().height(), available.height()));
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
