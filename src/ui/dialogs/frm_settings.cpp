#include "ui/dialogs/frm_settings.h"

frmSettings::frmSettings(QWidget* owner) : toolkit::Form(owner) {
    setObjectName(QStringLiteral("frmSettings"));
}
