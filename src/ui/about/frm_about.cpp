#include "ui/about/frm_about.h"

#include "platform/toolkit/announcement.h"
#include "platform/toolkit/contrast.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/interval_timer.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/resume_next.h"
#include "platform/toolkit/shape.h"
#include "platform/toolkit/twips.h"
#include "state/module1.h"
#include "state/version.h"
#include "ui/about/link_label.h"
#include "ui/about/machine_lines.h"
#include "ui/about/system_info_sections.h"
#include "ui/about/winsock.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <sys/utsname.h>

using zarvik::toolkit::arialFont;
using zarvik::toolkit::Border;
using zarvik::toolkit::Place;

namespace zarvik::ui {

const QString frmAbout::ProductPageAddress = QStringLiteral("https://zarvik.example.org/");
const QString frmAbout::Placeholder = QStringLiteral("MMMMMMMMMMMMMMMMM");

namespace {

constexpr quint32 DarkBlue = 0xC00000;  // blue-green-red
constexpr int deferredStepMsecs = 600;

// The light face the fixed colours were chosen for, and the grey of disabled text on it.
const QColor DesignedBackground(0xF0, 0xF0, 0xF0);
const QColor DisabledOnDesigned(0x6D, 0x6D, 0x6D);
constexpr double readableContrast = 4.5;

// Text in the given colour while enabled; greyed out as usual while disabled. On a palette
// whose window colour leaves the colour unreadable (a dark style), the label draws the light
// background the colour was chosen for.
void setTextColour(QLabel* label, quint32 bgr) {
    QPalette palette = label->palette();
    const QColor colour = toolkit::Shape::toColor(bgr);
    palette.setColor(QPalette::Active, QPalette::WindowText, colour);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
    if (toolkit::contrastRatio(colour, palette.color(QPalette::Window)) < readableContrast) {
        palette.setColor(QPalette::Window, DesignedBackground);
        palette.setColor(QPalette::Disabled, QPalette::WindowText, DisabledOnDesigned);
        label->setAutoFillBackground(true);
    }
    label->setPalette(palette);
}

// A machine line can be longer than its label has room for; the tooltip shows all of it.
void showLine(QLabel* label, const QString& line) {
    label->setText(line);
    label->setToolTip(line);
}

// The running kernel's whole build text (uname -v), of which the line shows only the build
// number; empty when the system does not say.
QString kernelBuildText() {
    struct utsname names = {};
    if (uname(&names) != 0)
        return {};
    return QString::fromLocal8Bit(names.version).trimmed();
}

QLabel* bodyLabel(QWidget* parent, const char* name, const QString& caption, Place place) {
    return toolkit::label(parent, QString::fromLatin1(name), caption, place, arialFont(9.75));
}

}  // namespace

frmAbout::frmAbout(QWidget* owner) : toolkit::Form(owner) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About."));
    setClientSizeTwips(8040, 6420);
    setStartUpPosition(toolkit::StartUpPosition::CenterOwner);

    Label3 = toolkit::label(this, QStringLiteral("Label3"), QStringLiteral("Zarvik"),
                            {432, 312, 7164, 684}, arialFont(28.5, true), Qt::AlignHCenter,
                            Border::FixedSingle);
    setTextColour(Label3, DarkBlue);

    Frame1 = toolkit::frame(this, QStringLiteral("Frame1"), {439, 1080, 7150, 1668});
    Frame1->setAccessibleName(QStringLiteral("Application"));
    Label2 =
        bodyLabel(Frame1, "Label2",
                  QStringLiteral("Built with C++20 and Qt %1.").arg(QLatin1String(QT_VERSION_STR)),
                  {168, 240, 6888, 264});
    Label5 =
        bodyLabel(Frame1, "Label5",
                  QStringLiteral("Application working at all 32-bit and 64-bit Linux platforms."),
                  {168, 600, 6564, 264});
    Label6 = bodyLabel(
        Frame1, "Label6",
        QStringLiteral("\u00A9 The Zarvik developers. Free software under the MIT licence."),
        {168, 960, 6288, 288});
    Label1 = bodyLabel(Frame1, "Label1",
                       QStringLiteral("Application number: ") + Module1::ProgramVersion,
                       {170, 1272, 2832, 288});

    Frame3 = toolkit::frame(this, QStringLiteral("Frame3"), {439, 2832, 7150, 1740});
    Frame3->setAccessibleName(QStringLiteral("This computer"));
    // A screen reader reads each machine line itself (its caption is its name), and what the
    // line is about. The first is widened from 6624 twips to the frame's inner edge: the line is
    // one line high, and a usual Linux line ("Debian GNU/Linux 12 (bookworm) [6.1.0-28-amd64]
    // ServicePack 0.0  Build: 1") is wider than 6624 twips in Arial 9.75 pt.
    lblWinName = bodyLabel(Frame3, "lblWinName", Placeholder, {170, 216, 6930, 288});
    lblWinName->setAccessibleDescription(QStringLiteral("Operating system"));
    lblCPU = bodyLabel(Frame3, "lblCPU", Placeholder, {168, 576, 6768, 528});
    lblCPU->setAccessibleDescription(QStringLiteral("Processors"));
    lblMemory = bodyLabel(Frame3, "lblMemory", Placeholder, {168, 1128, 6792, 530});
    lblMemory->setAccessibleDescription(QStringLiteral("Memory"));

    Frame2 = toolkit::frame(this, QStringLiteral("Frame2"), {456, 4680, 7150, 660});
    Frame2->setAccessibleName(QStringLiteral("Other products"));
    // 2856 twips cut "at:" off the caption in Arial 9.75 pt, and the label reached 24 twips into
    // the link. It is widened so the caption is whole, and the link starts after it, keeping its
    // right edge; the address still fits the link with room to spare.
    Label7 = bodyLabel(Frame2, "Label7", QStringLiteral("Please view other our products at:  "),
                       {168, 240, 3030, 288});
    Label8 = new LinkLabel(ProductPageAddress, Frame2);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label8->setGeometry(toolkit::twipsRect(3240, 168, 3720, 372));
    Label8->setFont(arialFont(12, true));
    Label8->setAlignment(Qt::AlignHCenter);
    Label8->setWordWrap(true);
    Label8->setTextFormat(Qt::PlainText);
    Label8->setFrameStyle(QFrame::Box | QFrame::Plain);
    setTextColour(Label8, DarkBlue);
    Label8->setAccessibleName(QStringLiteral("Product page"));
    Label8->setAccessibleDescription(ProductPageAddress);
    Label8->setToolTip(ProductPageAddress);
    connect(Label8, &LinkLabel::Click, this, &frmAbout::Label8_Click);

    cmdOK = toolkit::commandButton(this, QStringLiteral("cmdOK"), QStringLiteral("Exit"),
                                   {5736, 5568, 1884, 375}, arialFont(10.5, true));
    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::Unload);

    Timer1 = new toolkit::IntervalTimer(this, QStringLiteral("Timer1"));
    connect(Timer1, &toolkit::IntervalTimer::Timer, this, &frmAbout::Timer1_Timer);
    Winsock1 = new Winsock(this, QStringLiteral("Winsock1"));
}

void frmAbout::Form_Load() {
    Timer1->setInterval(deferredStepMsecs);
}

void frmAbout::Timer1_Timer() {
    Timer1->setInterval(0);
    AppName = Module1::AppName;
    CollectOperatingSystemInfo();
    CollectProcessorInfo();
    CollectPhysicalMemoryInfo();
    CollectComputerSystemInfo();
    showLine(lblWinName, operatingSystemLine(Module1::AppName));
    if (const QString build = kernelBuildText(); !build.isEmpty())
        lblWinName->setToolTip(lblWinName->toolTip() + u'\n' + build);
    showLine(lblCPU, processorLine(Module1::AppName));
    showLine(lblMemory, memoryLine(Module1::AppName));
    announceMachineLines();
}

// A screen reader reads the window's lines once, as it opens, when the machine lines still hold
// the placeholder: they are announced as they arrive.
void frmAbout::announceMachineLines() {
    if (!isVisible())
        return;
    toolkit::Announcement::say(
        Frame3, QStringList({lblWinName->text(), lblCPU->text(), lblMemory->text()}).join(u' '));
}

void frmAbout::CollectOperatingSystemInfo() {
    collect(operatingSystemSection());
}

void frmAbout::CollectProcessorInfo() {
    collect(processorSection());
}

void frmAbout::CollectPhysicalMemoryInfo() {
    collect(physicalMemorySection());
}

void frmAbout::CollectComputerSystemInfo() {
    collect(computerSystemSection());
}

void frmAbout::collect(const InfoSection& section) {
    QString hostName;
    toolkit::ResumeNext([&] { hostName = Winsock1->LocalHostName(); });
    collectSection(AppName, hostName, section);
}

// Disabling the link moves the keyboard focus on to the next control; once the link is enabled
// again the focus comes back to it, so that opening it from the keyboard leaves the user where
// they were.
void frmAbout::Label8_Click() {
    const bool focused = Label8->hasFocus();
    Label8->setEnabled(false);
    OpenProductPage();
    if (focused && Label8->isEnabled())
        Label8->setFocus(Qt::OtherFocusReason);
}

// The desktop's own browser opens the page; each click asks for it again.
void frmAbout::OpenProductPage() {
    if (!QDesktopServices::openUrl(QUrl(ProductPageAddress))) {
        toolkit::MsgBox(QStringLiteral("The product page could not be opened:\n") +
                            ProductPageAddress,
                        toolkit::MsgBoxStyle::Exclamation, {}, this);
    }
    Label8->setEnabled(true);
}

}  // namespace zarvik::ui
