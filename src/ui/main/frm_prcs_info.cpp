#include "ui/main/frm_prcs_info.h"

frmPrcsInfo::frmPrcsInfo(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmPrcsInfo"));
    setWindowTitle(QStringLiteral("Zarvik."));
    setFixedSize(6570 / 15, 6795 / 15);
}

void frmPrcsInfo::Show() {
    show();
}
