#pragma once

#include "platform/toolkit/form.h"

// The settings dialog (placeholder until the real dialog lands).
class frmSettings : public toolkit::Form {
    Q_OBJECT
public:
    explicit frmSettings(QWidget* owner = nullptr);
};
