#pragma once

#include "platform/toolkit/form.h"

class QFrame;
class QLabel;
class QPushButton;

namespace zarvik::toolkit {
class IntervalTimer;
}

namespace zarvik::ui {

struct InfoSection;
class LinkLabel;
class Winsock;

// The About window: the product lines, a link to the product page, and three lines on this
// machine's operating system, processors and memory. 600 ms after loading it collects the
// machine's facts into the settings store and builds the three lines from what was stored.
class frmAbout : public toolkit::Form {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner = nullptr);

    // The product page: the link label's caption and where its click leads.
    static const QString ProductPageAddress;
    // What the three machine lines show until the facts are in.
    static const QString Placeholder;

    // The settings application name the collectors write under; set by the deferred step.
    QString AppName;

    // The deferred display step: stops Timer1, collects, and sets the three machine lines.
    void Timer1_Timer();

    // Each fills one section of the settings store from the local computer's management
    // service: "WINinfo", "CPUinfo", "MEMORYinfo" and "PROCESSORSinfo".
    void CollectOperatingSystemInfo();
    void CollectProcessorInfo();
    void CollectPhysicalMemoryInfo();
    void CollectComputerSystemInfo();

protected:
    void Form_Load() override;

private:
    void Label8_Click();
    void OpenProductPage();
    void collect(const InfoSection& section);
    void announceMachineLines();

    QLabel* Label3;
    QFrame* Frame1;
    QLabel* Label2;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label1;
    QFrame* Frame3;
    QLabel* lblWinName;
    QLabel* lblCPU;
    QLabel* lblMemory;
    QFrame* Frame2;
    QLabel* Label7;
    LinkLabel* Label8;
    QPushButton* cmdOK;
    toolkit::IntervalTimer* Timer1;
    Winsock* Winsock1;
};

}  // namespace zarvik::ui
