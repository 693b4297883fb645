#include "ui/dialogs/frm_dialog_boc.h"

frmDialogBoc::frmDialogBoc(QWidget* owner) : toolkit::Form(owner) {
    setObjectName(QStringLiteral("frmDialogBoc"));
}

void frmDialogBoc::Seconds(const qint32& lngValue) {
    Q_UNUSED(lngValue);
}
