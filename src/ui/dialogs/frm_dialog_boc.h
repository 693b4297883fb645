#pragma once

#include "platform/toolkit/form.h"

// The countdown shown before a delayed termination (placeholder until the real dialog lands).
class frmDialogBoc : public toolkit::Form {
    Q_OBJECT
public:
    explicit frmDialogBoc(QWidget* owner = nullptr);
    // Starts the countdown from lngValue seconds; lngValue is only read.
    void Seconds(const qint32& lngValue);
};
