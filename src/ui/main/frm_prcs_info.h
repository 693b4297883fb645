#pragma once

#include <QWidget>

// The main window (placeholder until the real window lands: an empty window of its caption and
// client size).
class frmPrcsInfo : public QWidget {
    Q_OBJECT
public:
    explicit frmPrcsInfo(QWidget* parent = nullptr);
    void Show();
};
