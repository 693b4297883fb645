/*
 * Builds the main window in code and runs its start-up, its process count and its two dialogs. The
 * constructor creates and connects everything, then loading starts a one-shot timer that fills in
 * the mode letter and the local host name. A second timer polls the list for its row count, so the
 * code that fills the list need not report changes. The mode letter is read from shared state in
 * Module1, at start-up and again after the settings dialog closes.
 */
#include "ui/main/frm_prcs_info.h"

#include "platform/text/visible_text.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/interval_timer.h"
#include "platform/toolkit/list_view.h"
#include "platform/toolkit/shape.h"
#include "platform/toolkit/twips.h"
#include "state/module1.h"
#include "ui/about/frm_about.h"
#include "ui/dialogs/frm_settings.h"
#include "ui/main/mode_letter.h"
#include "ui/main/process_row.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSysInfo>

using zarvik::toolkit::arialFont;
using zarvik::toolkit::Border;
using zarvik::toolkit::Place;

namespace zarvik::ui {

namespace {

// Used both to lay out Label3 and as the fixed base from which fitCountLabel measures, so the two
// cannot drift apart.
constexpr Place CountLabelPlace = {4608, 744, 1644, 204};

toolkit::Shape* Light(QWidget* parent, const QString& name, Place place) {
    auto* light = new toolkit::Shape(parent, name, toolkit::Shape::Kind::Circle);
    light->setGeometry(toolkit::twipsRect(place.left, place.top, place.width, place.height));
    return light;
}

}  // namespace

// createControls has to run first: the three steps after it use the pointers it sets.
frmPrcsInfo::frmPrcsInfo() {
    setObjectName(QStringLiteral("frmPrcsInfo"));
    setWindowTitle(QStringLiteral("Zarvik."));
    setClientSizeTwips(6570, 6795);
    createControls();
    createColumns();
    setFocusOrder();
    connectEvents();
}

// The sink may be delivering the event whose handler is closing the window.
frmPrcsInfo::~frmPrcsInfo() {
    // Ownership is passed on here because the unique_ptr would otherwise delete the sink along
    // with the window's members, possibly in the middle of that delivery.
    wmi::SWbemSink::retire(std::move(sink));
}

void frmPrcsInfo::createControls() {
    const QFont label = arialFont(9);
    const QFont bold = arialFont(10.5, true);
    const Qt::Alignment top = Qt::AlignTop;

    Label1 = toolkit::label(this, QStringLiteral("Label1"), QStringLiteral("Computer Name:"),
                            {336, 48, 2436, 228}, label);
    Text1 = toolkit::textBox(this, QStringLiteral("Text1"), {288, 288, 2100, 312}, bold);
    Text1->setAccessibleName(QStringLiteral("Computer Name"));
    // The caption above the box is its label to assistive tools (labelled-by); it has no
    // mnemonic, so the keyboard is not changed.
    Label1->setBuddy(Text1);
    Command3 =
        toolkit::commandButton(this, QStringLiteral("Command3"), QStringLiteral("Get Processes"),
                               {2460, 312, 1935, 324}, bold);
    lblStatusPrompt = toolkit::label(this, QStringLiteral("lblStatusPrompt"), QStringLiteral("P"),
                                     {4530, 300, 345, 330}, arialFont(12, true),
                                     Qt::AlignHCenter | top, Border::FixedSingle);
    lblStatusPrompt->setAccessibleDescription(QStringLiteral("Termination mode"));
    Label5 = toolkit::label(this, QStringLiteral("Label5"), QStringLiteral("Activity status."),
                            {5040, 24, 1164, 204}, label, Qt::AlignHCenter | top);
    Shape3 = Light(this, QStringLiteral("Shape3"), {4944, 264, 492, 324});
    Shape2 = Light(this, QStringLiteral("Shape2"), {5376, 264, 492, 324});
    Shape1 = Light(this, QStringLiteral("Shape1"), {5808, 264, 492, 324});
    // The shapes are numbered from right to left, so Shape3 is passed as the red light on the left
    // and Shape1 as the green one on the right.
    lights_ = std::make_unique<ActivityLights>(Shape3, Shape2, Shape1);
    lights_->toIdle();
    Label2 = toolkit::label(this, QStringLiteral("Label2"), QStringLiteral("Current Processes."),
                            {312, 744, 2076, 204}, label);
    Label3 = toolkit::label(this, QStringLiteral("Label3"), QString(), CountLabelPlace, label,
                            Qt::AlignRight | top);
    // fitCountLabel measures the caption as a single line, so it must be drawn as one.
    Label3->setWordWrap(false);
    // Until the first count is shown; from then on the name is the caption, count and all.
    Label3->setAccessibleName(QStringLiteral("Total Processes"));

    ListView = new toolkit::ListView(this, QStringLiteral("ListView"));
    ListView->setGeometry(toolkit::twipsRect(276, 960, 6012, 4764));
    ListView->setFont(arialFont(10.5));
    ListView->setAccessibleName(QStringLiteral("Current Processes"));
    // The row text stays the exact name that the termination selects by; it is drawn so that two
    // different names never look the same.
    ListView->setTextDisplay(text::visibleText);

    cmdKillProcess =
        toolkit::commandButton(this, QStringLiteral("cmdKillProcess"),
                               QStringLiteral("Kill Process"), {312, 5832, 6000, 324}, bold);
    // The list starts empty, so there is no row yet whose name could be terminated.
    cmdKillProcess->setEnabled(false);
    cmdExit = toolkit::commandButton(this, QStringLiteral("cmdExit"), QStringLiteral("Exit"),
                                     {288, 6310, 1800, 324}, bold);
    cmdSettings = toolkit::commandButton(this, QStringLiteral("cmdSettings"),
                                         QStringLiteral("Settings"), {2328, 6288, 1800, 324}, bold);
    cmdAbout = toolkit::commandButton(this, QStringLiteral("cmdAbout"), QStringLiteral("About"),
                                      {4464, 6288, 1800, 324}, bold);

    Timer1 = new toolkit::IntervalTimer(this, QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    Timer2 = new toolkit::IntervalTimer(this, QStringLiteral("Timer2"));
    // Nothing sets Timer3 and it has no handler.
    Timer3 = new toolkit::IntervalTimer(this, QStringLiteral("Timer3"));
}

void frmPrcsInfo::createColumns() {
    ListView->addColumnHeader(QStringLiteral("Name"), 2300);
    ListView->addColumnHeader(QStringLiteral("PID"), 900);
    ListView->addColumnHeader(QStringLiteral("Priority"), 826);
    ListView->addColumnHeader(QStringLiteral("Mem Usage"), 1475);
}

// The focus order is set apart from the order of creation: it starts at "Get Processes" and
// reaches About before Settings.
void frmPrcsInfo::setFocusOrder() {
    const QList<QWidget*> order = {Command3, cmdKillProcess, Text1,      ListView,
                                   cmdExit,  cmdAbout,       cmdSettings};
    // Each pass links a widget to the one before it, hence the start at 1: seven widgets give six
    // links. The calls must run from front to back for the links to form one chain.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    Command3->setFocus();
}

// Meant to run once per window: Qt keeps duplicate connections, so a second run would call each
// handler twice per event.
void frmPrcsInfo::connectEvents() {
    connect(Timer1, &toolkit::IntervalTimer::Timer, this, &frmPrcsInfo::Timer1_Timer);
    connect(Timer2, &toolkit::IntervalTimer::Timer, this, &frmPrcsInfo::Timer2_Timer);
    connect(Command3, &QPushButton::clicked, this, &frmPrcsInfo::Command3_Click);
    connect(cmdKillProcess, &QPushButton::clicked, this, &frmPrcsInfo::cmdKillProcess_Click);
    connect(cmdExit, &QPushButton::clicked, this, &frmPrcsInfo::cmdExit_Click);
    connect(cmdSettings, &QPushButton::clicked, this, &frmPrcsInfo::cmdSettings_Click);
    connect(cmdAbout, &QPushButton::clicked, this, &frmPrcsInfo::cmdAbout_Click);
    connect(ListView, &toolkit::ListView::ColumnClick, this, &frmPrcsInfo::ListView_ColumnClick);
    connect(ListView, &toolkit::ListView::ItemClick, this, &frmPrcsInfo::ListView_ItemClick);
    connect(ListView, &toolkit::ListView::SelectionChanged, this, &frmPrcsInfo::followSelectedRow);
}

// Until this timer fires, lblStatusPrompt shows the "P" it was created with and the computer name
// box is empty.
void frmPrcsInfo::Form_Load() {
    Timer2->setInterval(500);
}

// The main window is the last window: closing it ends the program.
void frmPrcsInfo::Form_Unload(bool&) {
    toolkit::End();
}

// The count is read from the list at each tick, so the caption can lag behind the rows by up to a
// second.
void frmPrcsInfo::Timer1_Timer() {
    const QString caption =
        QStringLiteral("Total Processes: ") + QString::number(ListView->Count());
    Label3->setText(caption);
    // Only a change is told to assistive tools, not every tick.
    if (Label3->accessibleName() != caption)
        Label3->setAccessibleName(caption);
    fitCountLabel();
}

// Its laid-out width holds "Total Processes: " and two digits. A longer caption would wrap out
// of sight, so the label keeps its right edge and grows to the left, over empty space.
void frmPrcsInfo::fitCountLabel() {
    // Starts from the laid-out place, not from the label's current geometry, so a caption that
    // gets shorter lets the label shrink back instead of staying wide.
    const QRect place = toolkit::twipsRect(CountLabelPlace.left, CountLabelPlace.top,
                                           CountLabelPlace.width, CountLabelPlace.height);
    // Margin and frame take room on both sides of the text, hence the factor of two.
    const int needed = Label3->fontMetrics().horizontalAdvance(Label3->text()) +
                       2 * (Label3->margin() + Label3->frameWidth());
    QRect fitted = place;
    // Moving only the left edge of a QRect changes its width and keeps its right edge. With a
    // laid-out width of 110 pixels and 125 needed, the left edge moves 15 pixels left and the
    // width becomes 125. With 90 needed, qMax gives 0 and the place stays as laid out.
    fitted.setLeft(place.left() - qMax(0, needed - place.width()));
    Label3->setGeometry(fitted);
}

void frmPrcsInfo::Timer2_Timer() {
    // Stopping the timer makes this a single step. If it kept firing, it would overwrite a
    // computer name typed by the user with the local one every half second.
    Timer2->setInterval(0);
    setModeLetter();
    // Kept apart from the box, so HostName() still gives the local name after the user types
    // another computer's.
    HostName_ = QSysInfo::machineHostName();
    Text1->setText(HostName_);
}

// A mode without a letter leaves the label as it is, so the previous letter stays visible.
void frmPrcsInfo::setModeLetter() {
    if (const std::optional<QString> letter = modeLetter(Module1::KillMode))
        lblStatusPrompt->setText(*letter);
}

void frmPrcsInfo::cmdExit_Click() {
    toolkit::End();
}

void frmPrcsInfo::cmdSettings_Click() {
    // Show(true) handles events until the dialog closes. The QPointer becomes null if the dialog
    // is destroyed in that time, and deleting null does nothing, so it is not freed twice.
    QPointer<frmSettings> settings = new frmSettings(this);
    settings->Show(true);
    delete settings.data();
    // OK in the dialog may have changed Module1::KillMode. After Cancel the mode is unchanged and
    // the same letter is written again.
    setModeLetter();
}

void frmPrcsInfo::cmdAbout_Click() {
    QPointer<frmAbout> about = new frmAbout(this);
    about->Show(true);
    // The dialog is a child of this window; deleting it here frees it on closing instead of
    // keeping it until the window goes.
    delete about.data();
}

}  // namespace zarvik::ui
