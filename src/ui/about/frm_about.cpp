#include "ui/about/frm_about.h"

frmAbout::frmAbout(QWidget* owner) : toolkit::Form(owner) {
    setObjectName(QStringLiteral("frmAbout"));
}
