/*
 * Drives the real About form against the in-memory machine and checks its layout, colours, machine
 * lines and link. Before each test init() sets up fresh settings, a fresh provider and the route
 * to it, so a form created in the test body meets only those. The machine lines appear in a
 * delayed step: tests either wait for it in the event loop or call it directly. The link tests put
 * recorder_ in the place of the https handler, and cleanup() takes it out again.
 */
#include "about_fixture.h"
#include "platform/toolkit/contrast.h"
#include "platform/toolkit/interval_timer.h"
#include "platform/toolkit/twips.h"
#include "state/version.h"
#include "support/modal_answers.h"
#include "ui/about/frm_about.h"

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>

using namespace zarvik::test;
using namespace zarvik::wmi;
using namespace zarvik;
using namespace zarvik::ui;
using namespace zarvik::settings;

namespace {

// What the form has to make of standardMachine(). "ServicePack 3.0" joins the major number 3 and
// the minor number 0.
const QString StandardOperatingSystemLine =
    QStringLiteral("Zarvik OS 12  [6.1.7601] ServicePack 3.0  Build: 7601");
// Compared character by character with the label, so blanks and spelling must stay the same as in
// the form.
const QString StandardProcessorLine = QStringLiteral(
    "   Zarvik Core @ 3.20GHz, 3201 Mhz, 4 Core(s), 1 Physiscal Processor(s), 8 Logical "
    "Processor(s), Manufacturer: GenuineZarvik");
// Describes the first of the two modules only: 8589934592 / 1024^3 = 8 GB.
const QString StandardMemoryLine = QStringLiteral(
    "Memory type: Physical Memory 1, Size: 8 GB, Speed: 1600 (NanoSec), Manufacturer: Maker A");

// Callers use the result at once, so a label that is missing ends the program here with its name
// and does not come back as a null pointer.
QLabel* label(const QWidget& form, const char* name) {
    auto* found = form.findChild<QLabel*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no label %s", name);
    return found;
}

// The order is operating system, processor, memory; the expected lists in the tests follow it.
QStringList machineLines(const QWidget& form) {
    return {label(form, "lblWinName")->text(), label(form, "lblCPU")->text(),
            label(form, "lblMemory")->text()};
}

// Shows the About window modally as the main window's About button does, and presses Exit as
// soon as the machine lines are in. Returns the lines seen.
QStringList openAndClose(QWidget* owner) {
    QStringList seen;
    frmAbout form(owner);
    QTimer watcher;
    // Show(true) returns only when the window has closed, so everything to be seen in the open
    // window is checked from this timer, which runs in the form's own event loop and has to be
    // started before it.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (label(form, "lblMemory")->text() == frmAbout::Placeholder)
            return;
        // Stopped before the click, so that the check does not run again while the form closes.
        watcher.stop();
        seen = machineLines(form);
        // Two pixels in all are allowed, as halving odd sizes rounds: an offset of (1, 1) passes,
        // (2, 1) does not. A deviation is added to the lines, so that the caller's comparison
        // fails and shows it.
        const QPoint offset = form.frameGeometry().center() - owner->frameGeometry().center();
        if (offset.manhattanLength() > 2)
            seen << QStringLiteral("not centred on its owner");
        form.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    watcher.start(20);
    form.Show(true);
    // Exit has to unload the form, not merely hide it.
    if (form.IsLoaded())
        seen << QStringLiteral("still loaded");
    return seen;
}

// Stands in for the desktop's browser: records what it is asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    // Runs parallel to opened: entry i tells whether the link was enabled during opening i.
    QList<bool> labelEnabledWhileOpening;
    // Must point to the live label before the first address is opened, since open() uses it
    // unchecked.
    QLabel* link = nullptr;

public slots:
    // Qt finds this slot by its name, and calls it directly from within the opening, so it sees
    // the label in its state at that moment.
    void open(const QUrl& url) {
        opened << url;
        labelEnabledWhileOpening << link->isEnabled();
    }
};

}  // namespace

class TestAboutWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void controlsStandAsLaidOut_data();
    void controlsStandAsLaidOut();
    void windowAndLinkLook();
    void fixedColoursStayReadable_data();
    void fixedColoursStayReadable();
    void placeholdersUntilTheDeferredStep();
    void linesJoinTheStoredValues_data();
    void linesJoinTheStoredValues();
    void twoOpeningsCollectTwice();
    void linkOpensTheProductPage();
    void linkIsALinkPressedByAssistiveTools();
    void failedOpeningSaysSo();

private:
    // Held by pointer so that init() can build all three anew and cleanup() can choose the order
    // in which they end.
    std::unique_ptr<TemporarySettings> settings_;
    std::shared_ptr<MemoryProvider> provider_;
    std::unique_ptr<ScopedProviderOverride> route_;
    UrlRecorder recorder_;
};

// Qt Test runs this before every data row too, not just once for each function, so rows do not see
// each other's settings or queries.
void TestAboutWindow::init() {
    // Fixes the decimal point in expected texts such as "1.001 KB", whatever locale the machine
    // has.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    settings_ = std::make_unique<TemporarySettings>();
    provider_ = providerWith(standardMachine());
    route_ = std::make_unique<ScopedProviderOverride>(provider_);
    // The recorder lives as long as the test object, so its lists have to be emptied between
    // tests.
    recorder_.opened.clear();
    recorder_.labelEnabledWhileOpening.clear();
}

void TestAboutWindow::cleanup() {
    // Done here because a failed check returns from the test at once and would skip a reset at its
    // end.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // The reverse of init(): the route goes before the provider it leads to, and the settings
    // folder goes last.
    route_.reset();
    provider_.reset();
    settings_.reset();
}

void TestAboutWindow::controlsStandAsLaidOut_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("caption");  // null: not checked here
    QTest::addColumn<QRect>("place");      // in twips
    QTest::addColumn<double>("points");    // 0: a frame
    QTest::addColumn<bool>("bold");

    // The control's name serves as the row's title too. The four numbers of a place are left, top,
    // width and height, relative to the parent.
    const auto row = [](const char* name, const char* parent, const QString& caption, QRect place,
                        double points, bool bold = false) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << caption
                            << place << points << bold;
    };
    const QString placeholder = QStringLiteral("MMMMMMMMMMMMMMMMM");
    row("Label3", "frmAbout", QStringLiteral("Zarvik"), {432, 312, 7164, 684}, 28.5, true);
    row("Frame1", "frmAbout", {}, {439, 1080, 7150, 1668}, 0);
    // The null caption leaves the text out of this comparison; windowAndLinkLook() looks for a key
    // word in Label2 and Label6 instead.
    row("Label2", "Frame1", {}, {168, 240, 6888, 264}, 9.75);
    row("Label5", "Frame1",
        QStringLiteral("Application working at all 32-bit and 64-bit Linux platforms."),
        {168, 600, 6564, 264}, 9.75);
    row("Label6", "Frame1", {}, {168, 960, 6288, 288}, 9.75);
    // The version itself is checked against the package's metadata in tests/packaging.
    row("Label1", "Frame1", QStringLiteral("Application number: ") + Module1::ProgramVersion,
        {170, 1272, 2832, 288}, 9.75);
    row("Frame3", "frmAbout", {}, {439, 2832, 7150, 1740}, 0);
    // Widened so that a usual Linux line fits.
    row("lblWinName", "Frame3", placeholder, {170, 216, 6930, 288}, 9.75);
    row("lblCPU", "Frame3", placeholder, {168, 576, 6768, 528}, 9.75);
    row("lblMemory", "Frame3", placeholder, {168, 1128, 6792, 530}, 9.75);
    row("Frame2", "frmAbout", {}, {456, 4680, 7150, 660}, 0);
    row("Label7", "Frame2", QStringLiteral("Please view other our products at:  "),
        {168, 240, 3030, 288}, 9.75);
    // Starts after the widened Label7, keeping its right edge.
    row("Label8", "Frame2", frmAbout::ProductPageAddress, {3240, 168, 3720, 372}, 12, true);
    row("cmdOK", "frmAbout", QStringLiteral("Exit"), {5736, 5568, 1884, 375}, 10.5, true);
}

void TestAboutWindow::controlsStandAsLaidOut() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QString, caption);
    QFETCH(QRect, place);
    QFETCH(double, points);
    QFETCH(bool, bold);

    // The form is not shown: places, fonts and captions must already be set by its constructor.
    frmAbout form;
    auto* control = form.findChild<QWidget*>(name);
    QVERIFY(control);
    // A place means something only within its parent, so the parent is checked first.
    QCOMPARE(control->parentWidget()->objectName(), parent);
    // Twips are 1440 to the inch. The expected rectangle goes through the toolkit's own
    // conversion, so no pixel numbers or rounding are fixed here.
    QCOMPARE(control->geometry(),
             toolkit::twipsRect(place.x(), place.y(), place.width(), place.height()));
    if (!caption.isNull()) {
        // Only cmdOK is a button. Every other row with a caption must name a label, or the cast
        // gives null.
        auto* button = qobject_cast<QPushButton*>(control);
        QCOMPARE(button ? button->text() : qobject_cast<QLabel*>(control)->text(), caption);
    }
    if (points > 0) {
        QCOMPARE(control->font().family(), QStringLiteral("Arial"));
        QCOMPARE(control->font().pointSizeF(), points);
        QCOMPARE(control->font().bold(), bold);
    }
}

void TestAboutWindow::windowAndLinkLook() {
    frmAbout form;
    QCOMPARE(form.windowTitle(), QStringLiteral("About."));
    QCOMPARE(form.size(), toolkit::twipsSize(8040, 6420));
    // Neither of the two buttons may be there; testing the combined flags for zero covers both.
    QVERIFY(!(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(label(form, "Label2")->text().contains(QStringLiteral("Qt 6")));
    QVERIFY(label(form, "Label6")->text().contains(QStringLiteral("Zarvik")));

    const QColor darkBlue(0x00, 0x00, 0xC0);
    for (const char* name : {"Label3", "Label8"}) {
        QLabel* shown = label(form, name);
        QCOMPARE(shown->palette().color(QPalette::Active, QPalette::WindowText), darkBlue);
        QCOMPARE(shown->frameShape(), QFrame::Box);
        // The alignment is a set of flags, so only the horizontal part is tested and the vertical
        // one stays free.
        QVERIFY(shown->alignment() & Qt::AlignHCenter);
    }
    QCOMPARE(label(form, "Label8")->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(form.findChild<QObject*>(QStringLiteral("Winsock1")));
    auto* timer = form.findChild<toolkit::IntervalTimer*>(QStringLiteral("Timer1"));
    QVERIFY(timer);
    // Zero until the form is shown: creating a form alone must not start the collection. Showing
    // it sets 600, as placeholdersUntilTheDeferredStep() checks.
    QCOMPARE(timer->Interval(), 0);
}

void TestAboutWindow::fixedColoursStayReadable_data() {
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("light");
    QTest::newRow("the default light palette") << QApplication::palette() << true;
    QPalette dark;  // as dark styles (Adwaita-Dark, Fusion with a dark palette) have it
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, Qt::white);
    // Has to come after the WindowText line above: setColor() without a group writes all groups
    // and would overwrite the grey.
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x7f, 0x7f, 0x7f));
    QTest::newRow("a dark palette") << dark << false;
    // Differs from the dark palette in the window colour alone, so a text colour that just passes
    // on grey is tried on full black as well.
    QPalette black = dark;
    black.setColor(QPalette::Window, Qt::black);
    QTest::newRow("black") << black << false;
}

// Every text drawn in a colour of its own (not the palette's) reads at a contrast of 4.5 or
// more against the background actually drawn behind it: the colour the most pixels of the
// label have in the drawn window. On the default light palette the colours are as given.
void TestAboutWindow::fixedColoursStayReadable() {
    QFETCH(QPalette, palette);
    QFETCH(bool, light);
    const QPalette before = QApplication::palette();
    // The palette belongs to the whole application, and QVERIFY2 returns early on failure; the
    // guard puts the old one back on every way out.
    const auto restore = qScopeGuard([before] { QApplication::setPalette(before); });
    // Set before the form is created, so that the form can choose its colours for this palette.
    QApplication::setPalette(palette);
    frmAbout form;
    const QImage drawn = form.grab().toImage();
    int checked = 0;
    for (QLabel* shown : form.findChildren<QLabel*>()) {
        const QColor text = shown->palette().color(QPalette::Active, QPalette::WindowText);
        // A label in the palette's own text colour is the style's concern and is passed over.
        if (text == palette.color(QPalette::Active, QPalette::WindowText))
            continue;
        ++checked;
        if (light)
            QCOMPARE(text, QColor(0x00, 0x00, 0xC0));
        QHash<QRgb, int> pixels;
        // Labels inside a frame have positions relative to that frame, so they are mapped to the
        // form, whose picture is read. Picture pixels match widget coordinates at a device pixel
        // ratio of 1.
        const QRect area(shown->mapTo(&form, QPoint(0, 0)), shown->size());
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                ++pixels[drawn.pixel(x, y)];
        }
        // While the start value is not among the pixels its count reads as -1, so the first colour
        // found replaces it; from then on a colour must have more pixels than the best so far.
        QRgb background = 0;
        for (auto it = pixels.cbegin(); it != pixels.cend(); ++it) {
            if (it.value() > pixels.value(background, -1))
                background = it.key();
        }
        const double contrast = toolkit::contrastRatio(text, QColor::fromRgb(background));
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1: %2 on %3, %4:1")
                                                 .arg(shown->objectName(), text.name(),
                                                      QColor::fromRgb(background).name())
                                                 .arg(contrast, 0, 'f', 2)));
    }
    // Without this count the test would pass with nothing checked if all labels took the palette's
    // colour.
    QCOMPARE(checked, 2);  // the title and the link
}

void TestAboutWindow::placeholdersUntilTheDeferredStep() {
    frmAbout form;
    // Returns at once, and no events are processed before the checks below, so they see the form
    // before its delayed step.
    form.Show(false);
    auto* timer = form.findChild<toolkit::IntervalTimer*>(QStringLiteral("Timer1"));
    QCOMPARE(timer->Interval(), 600);
    QCOMPARE(machineLines(form), QStringList(3, QStringLiteral("MMMMMMMMMMMMMMMMM")));
    // Showing the window must not reach for the management service yet.
    QCOMPARE(provider_->bindCount(), 0);

    // Runs the event loop until the first line changes. The other lines are compared without a
    // further wait, so the step has to fill them all in one go.
    QTRY_VERIFY_WITH_TIMEOUT(label(form, "lblWinName")->text() != frmAbout::Placeholder, 60000);
    // Back at 0, so the step does not repeat.
    QCOMPARE(timer->Interval(), 0);
    QCOMPARE(label(form, "lblCPU")->toolTip(), StandardProcessorLine);
    // The line shows the build number alone; its tooltip adds the kernel's whole build text.
    QProcess uname;
    // The build text depends on the kernel the test runs on, so it is asked for here and not
    // written down.
    uname.start(QStringLiteral("uname"), {QStringLiteral("-v")});
    QVERIFY(uname.waitForFinished(10000));
    const QString build = QString::fromLocal8Bit(uname.readAllStandardOutput()).trimmed();
    // An empty text would reduce the tooltip check to a trailing line break.
    QVERIFY(!build.isEmpty());
    QCOMPARE(label(form, "lblWinName")->toolTip(), StandardOperatingSystemLine + u'\n' + build);
    QCOMPARE(form.AppName, QStringLiteral("ZarvikV1"));
    QCOMPARE(machineLines(form),
             (QStringList{StandardOperatingSystemLine, StandardProcessorLine, StandardMemoryLine}));
    QStringList order;
    for (const WqlQuery& query : provider_->queries())
        order << query.className;
    // One query for each class, in this order; the two memory modules come from a single query.
    QCOMPARE(order, (QStringList{"Win32_OperatingSystem", "Win32_Processor", "Win32_PhysicalMemory",
                                 "Win32_ComputerSystem"}));
    form.Unload();
}

// The service cannot be bound, so the lines show exactly what an earlier showing stored.
void TestAboutWindow::linesJoinTheStoredValues_data() {
    QTest::addColumn<QStringList>("stored");  // "section/key=value"
    QTest::addColumn<QStringList>("lines");

    // The number at the end of a key tells the object. The two entries for module 2 are there to
    // show that they do not reach the line.
    const QStringList standard = {
        "WINinfo/Caption1=Zarvik OS 12 ",
        "WINinfo/Version1=6.1.7601",
        "WINinfo/ServicePackMajorVersion1=3.0",
        "WINinfo/BuildNumber1=7601",
        "CPUinfo/Name1=   Zarvik Core @ 3.20GHz",
        "CPUinfo/MaximumClockSpeed1=3201",
        "CPUinfo/NumberOfCores1=4",
        "CPUinfo/Manufacturer1=GenuineZarvik",
        "PROCESSORSinfo/NumberOfProcessors1=1",
        "PROCESSORSinfo/NumberOfLogicalProcessors1=8",
        "MEMORYinfo/Capacity1=8589934592",
        "MEMORYinfo/Name1=Physical Memory 1",
        "MEMORYinfo/Speed1=1600",
        "MEMORYinfo/Manufacturer1=Maker A",
        "MEMORYinfo/Capacity2=1",
        "MEMORYinfo/Manufacturer2=Maker B",
    };
    const auto memory = [](const char* size, const char* ending) {
        return QStringLiteral("Memory type: Physical Memory 1, Size: %1, Speed: 1600 (NanoSec), "
                              "Manufacturer: %2")
            .arg(QLatin1String(size), QLatin1String(ending));
    };
    QTest::newRow("earlier values, first objects only")
        << standard
        << QStringList{StandardOperatingSystemLine, StandardProcessorLine, StandardMemoryLine};
    // Entries are saved in order, so the appended one replaces the earlier value of the same key.
    // An empty manufacturer reads as "MIXED."
    QTest::newRow("empty manufacturer")
        << (QStringList(standard) << "MEMORYinfo/Manufacturer1=")
        << QStringList{StandardOperatingSystemLine, StandardProcessorLine,
                       memory("8 GB", "MIXED.")};
    // 1048576 / 1024 = 1024, which stays in KB: exactly 1024 does not yet move on to the next
    // unit.
    QTest::newRow("exactly 1024 KB")
        << (QStringList(standard) << "MEMORYinfo/Capacity1=1048576")
        << QStringList{StandardOperatingSystemLine, StandardProcessorLine,
                       memory("1024 KB", "Maker A")};
    // The blanks around the number are ignored, and 1025 / 1024 = 1.00098 is rounded to three
    // decimals.
    QTest::newRow("capacity with blanks")
        << (QStringList(standard) << "MEMORYinfo/Capacity1= 1025 ")
        << QStringList{StandardOperatingSystemLine, StandardProcessorLine,
                       memory("1.001 KB", "Maker A")};
    // Text after the digits makes the whole value unusable; the 8 is not picked out.
    QTest::newRow("capacity not a number")
        << (QStringList(standard) << "MEMORYinfo/Capacity1=8 GB")
        << QStringList{StandardOperatingSystemLine, StandardProcessorLine,
                       memory("unknown", "Maker A")};
    // Missing values count as empty text, while the fixed words and blanks between them stay.
    QTest::newRow("nothing stored")
        << QStringList{}
        << QStringList{" [] ServicePack   Build: ",
                       ",  Mhz,  Core(s),  Physiscal Processor(s),  Logical Processor(s), "
                       "Manufacturer: ",
                       "Memory type: , Size: unknown, Speed:  (NanoSec), Manufacturer: MIXED."};
}

void TestAboutWindow::linesJoinTheStoredValues() {
    QFETCH(QStringList, stored);
    QFETCH(QStringList, lines);

    for (const QString& entry : stored) {
        // Splits at the first slash and the first equals sign: "MEMORYinfo/Capacity1= 1025 " gives
        // the section "MEMORYinfo", the key "Capacity1" (20 - 10 - 1 = 9 characters) and the value
        // " 1025 " with its blanks.
        const qsizetype slash = entry.indexOf(u'/');
        const qsizetype equals = entry.indexOf(u'=');
        QVERIFY(SaveSetting(Module1::AppName, entry.left(slash),
                            entry.mid(slash + 1, equals - slash - 1), entry.mid(equals + 1)));
    }
    // Taken after the entries are stored; the comparison at the end shows that a collection that
    // fails leaves the file byte for byte as it was.
    const QByteArray before = settings_->fileBytes();
    provider_->setBindFailure(WbemError::fromCode(WbemCode::RpcUnavailable));

    frmAbout form;
    // Calls the delayed step directly, so the test needs neither a shown window nor a wait.
    form.Timer1_Timer();
    QCOMPARE(machineLines(form), lines);
    QCOMPARE(settings_->fileBytes(), before);
}

void TestAboutWindow::twoOpeningsCollectTwice() {
    QWidget owner;
    // A fixed place and size give openAndClose() something to measure the centring against.
    owner.setGeometry(100, 100, 600, 450);
    owner.show();

    QCOMPARE(openAndClose(&owner),
             (QStringList{StandardOperatingSystemLine, StandardProcessorLine, StandardMemoryLine}));
    // Four bindings for one opening; the total of 8 further down shows that the second opening
    // asks the service again and does not reuse the stored values.
    QCOMPARE(provider_->bindCount(), 4);

    // The first module now has twice the memory and no manufacturer.
    provider_->clearObjects();
    QList<MemoryObject> machine = standardMachine();
    // Index 2 is the first module; 17179869184 / 1024^3 = 16.
    setValue(machine[2], QStringLiteral("Capacity"), unsignedInteger(17179869184));
    // The first opening has already seen "Maker A", so the empty value must replace it for the
    // line to end in "MIXED."
    setValue(machine[2], QStringLiteral("Manufacturer"), QString());
    for (const MemoryObject& object : machine)
        provider_->addObject(object);

    QCOMPARE(openAndClose(&owner),
             (QStringList{StandardOperatingSystemLine, StandardProcessorLine,
                          "Memory type: Physical Memory 1, Size: 16 GB, Speed: 1600 (NanoSec), "
                          "Manufacturer: MIXED."}));
    QCOMPARE(provider_->bindCount(), 8);
}

void TestAboutWindow::linkOpensTheProductPage() {
    frmAbout form;
    form.Show(false);
    QLabel* link = label(form, "Label8");
    recorder_.link = link;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder_, "open");

    // The link is disabled while the page is being opened and enabled again afterwards; the
    // recorder notes the first, the next line checks the second.
    QTest::mouseClick(link, Qt::LeftButton);
    QVERIFY(link->isEnabled());
    link->setFocus();
    QTest::keyClick(link, Qt::Key_Space);

    const QUrl page(frmAbout::ProductPageAddress);
    // One opening from the click and one from the space key.
    QCOMPARE(recorder_.opened, (QList<QUrl>{page, page}));
    QCOMPARE(recorder_.labelEnabledWhileOpening, (QList<bool>{false, false}));
    QVERIFY(link->isEnabled());
    QVERIFY(page.isValid());
    // The recorder is registered for https alone, so an address with another scheme would not
    // reach it.
    QCOMPARE(page.scheme(), QStringLiteral("https"));
    form.Unload();
}

// To a screen reader the link is a link whose press action does what a click does; the window
// opens with the focus on it, and the focus shows.
void TestAboutWindow::linkIsALinkPressedByAssistiveTools() {
    QWidget owner;
    owner.setGeometry(100, 100, 600, 450);
    owner.show();
    frmAbout form(&owner);
    form.Show(false);
    // A widget gets the keyboard focus only in an active window, so the focus check has to wait
    // for this.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QLabel* link = label(form, "Label8");
    recorder_.link = link;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder_, "open");

    QTRY_COMPARE(QApplication::focusWidget(), link);
    // Drawn once with the focus and once after the Exit button has taken it; equal pictures would
    // mean that a keyboard user cannot see where the focus is.
    const QImage focused = link->grab().toImage();
    form.findChild<QPushButton*>(QStringLiteral("cmdOK"))->setFocus();
    QVERIFY2(link->grab().toImage() != focused, "the focus does not show on the link");

    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(link);
    QVERIFY(face && face->actionInterface());
    QCOMPARE(face->role(), QAccessible::Link);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Product page"));
    QVERIFY(
        face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The action may do its work later from the event loop, so the result is awaited below.
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    const QUrl page(frmAbout::ProductPageAddress);
    QTRY_COMPARE(recorder_.opened, QList<QUrl>{page});
    QCOMPARE(recorder_.labelEnabledWhileOpening, QList<bool>{false});
    QVERIFY(link->isEnabled());
    form.Unload();
}

// A handler that cannot be called makes the opening fail, without any browser.
void TestAboutWindow::failedOpeningSaysSo() {
    frmAbout form;
    form.Show(false);
    QLabel* link = label(form, "Label8");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder_, "noSuchSlot");
    // Qt warns about the slot it cannot find. The message is announced before the click; it is
    // then expected, and the test fails if it does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("noSuchSlot")));

    // Starts as true, so the check below also fails if no box ever opened.
    bool enabledWhileBoxOpen = true;
    ModalAnswers answers;
    // Registered before the click, because the click does not return until the message box has
    // been closed.
    answers.then([&](QWidget* modal) {
        enabledWhileBoxOpen = link->isEnabled();
        ModalAnswers::click(QMessageBox::Ok)(modal);
    });
    QTest::mouseClick(link, Qt::LeftButton);

    QCOMPARE(answers.seen.size(), 1);
    QCOMPARE(answers.seen[0].text, QStringLiteral("The product page could not be opened:\n") +
                                       frmAbout::ProductPageAddress);
    QVERIFY(!enabledWhileBoxOpen);
    QVERIFY(link->isEnabled());
    QVERIFY(recorder_.opened.isEmpty());
    form.Unload();
}

// The form and its labels are widgets and need a full QApplication, which this macro creates.
QTEST_MAIN(TestAboutWindow)
#include "test_about_window.moc"
