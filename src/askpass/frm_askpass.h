#pragma once

// The dialog of the askpass helper: one question that ssh puts to the user while it logs in to
// a remote computer, in ssh's own words, drawn so that nothing in them hides or reorders what
// is shown, in an area that scrolls rather than grow beyond the screen. A password or passphrase is
// typed into a field that shows nothing of it; a yes-or-no question (trust a host key not known
// yet?) has two buttons, and the default one refuses.

#include <QDialog>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace zarvik::askpass {

class frmAskpass : public QDialog {
    Q_OBJECT
public:
    enum class Mode : std::uint8_t { Secret, Confirm, Notice };

    frmAskpass(Mode mode, const QString& question, QWidget* owner = nullptr);
    ~frmAskpass() override;

    // What was typed (Secret). The caller hands it on and then calls forget().
    QString typed() const;
    // Clears the field, so that the secret does not stay in this process longer than needed.
    void forget();

private:
    void fitQuestion();

    QScrollArea* areaQuestion;
    QLabel* lblQuestion;
    QLineEdit* txtSecret = nullptr;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
};

}  // namespace zarvik::askpass
