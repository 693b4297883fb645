#pragma once

#include "platform/toolkit/form.h"

// The About window (placeholder until the real window lands).
class frmAbout : public toolkit::Form {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner = nullptr);
};
