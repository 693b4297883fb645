// The windows as a user sees them, at whatever scale the test runs (CTest runs it at 1, 1.5 and
// 2) and with the desktop's own font larger than the forms': every fixed caption whole at its
// font, no control over another, the lights round.
#include "platform/toolkit/list_view.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/shape.h"
#include "ui/about/frm_about.h"
#include "ui/dialogs/frm_dialog_boc.h"
#include "ui/dialogs/frm_settings.h"
#include "ui/main/frm_prcs_info.h"
#include "window_fixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace zarvik::test;
using namespace zarvik;
using namespace zarvik::ui;

namespace {

// Larger than every form's own font, in a face other than Arial.
QFont largeDesktopFont() {
    // Shows each form or message box, works out from font metrics and the widget style how much
    // room its texts need, and compares that with the room they have. The shortfall helpers return
    // an empty string for a fit and otherwise a phrase with both sizes, which becomes the failure
    // message. A DesktopFont is created before the form or box, so that these are built under the
    // font being tested, and it restores the old font at the end of the row. The overlap test
    // compares rectangles instead, and the test of the lights reads painted pixels.
    return QFont(QStringLiteral("DejaVu Sans"), 16);
}

// Sets the application's font for as long as it lives.
class DesktopFont {
public:
    // The old font is saved even when large is false, so the destructor can set it back without
    // asking which case it was.
    explicit DesktopFont(bool large) : saved_(QApplication::font()) {
        if (large)
            QApplication::setFont(largeDesktopFont());
    }
    ~DesktopFont() { QApplication::setFont(saved_); }
    // A copy would put the saved font back when it died, while the first object was still meant to
    // keep the large one in force.
    DesktopFont(const DesktopFont&) = delete;
    DesktopFont& operator=(const DesktopFont&) = delete;

private:
    QFont saved_;
};

QString sizeText(QSize size) {
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

// Empty when text is whole within room; otherwise what is short.
QString shortfall(const QString& what, QSize needed, QSize room) {
    // An exact fit passes. A text of 80 x 16 in a room of 80 x 20 gives an empty string, while 90
    // x 16 gives "needs 90 x 16, has 80 x 20".
    if (needed.width() <= room.width() && needed.height() <= room.height())
        return {};
    return QStringLiteral("%1 needs %2, has %3").arg(what, sizeText(needed), sizeText(room));
}

// The room a button's style gives its caption, as it paints it.
QRect captionRoom(QAbstractButton* button) {
    QStyleOptionButton option;
    // Copies the button's rectangle, font metrics, state and direction, which the style needs to
    // work out the inner rectangle.
    option.initFrom(button);
    option.text = button->text();
    // The two kinds have different inner rectangles: a radio button's caption lies beside its
    // indicator, a push button's inside its frame.
    const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
    return button->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonContents : QStyle::SE_PushButtonContents, &option, button);
}

QString labelShortfall(QLabel* label) {
    if (label->wordWrap()) {
        // Wrapped within its width, every line must lie inside its height, and no single word
        // may be wider than the label.
        const int height = label->heightForWidth(label->width());
        const int widestWord = label->minimumSizeHint().width();
        return shortfall(label->objectName(), QSize(widestWord, height), label->size());
    }
    // An unwrapped label needs its whole size hint, which takes in the margins and frame as well
    // as the text.
    return shortfall(label->objectName(), label->sizeHint(), label->size());
}

// Across, what the style asks for the caption with its margins and indicator; down, the
// caption's line within the room the style paints it in.
QString buttonShortfall(QAbstractButton* button) {
    // With TextShowMnemonic an ampersand that marks a shortcut key is not measured as a character.
    const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    // The height of the size hint is left out on purpose of the measure: a button lower than the
    // style prefers still passes if its line of text fits.
    return shortfall(button->objectName(), QSize(button->sizeHint().width(), text.height()),
                     QSize(button->width(), captionRoom(button).height()));
}

QString headingShortfall(toolkit::ListView* list, int column) {
    QHeaderView* header = list->header();
    const QString heading = list->model()->headerData(column, Qt::Horizontal).toString();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const QFontMetrics metrics(header->font());
    // The margin counts on both sides, so a heading 60 wide with a margin of 4 needs a section of
    // 68.
    const QSize needed(metrics.horizontalAdvance(heading) + 2 * margin, metrics.height());
    // A column has no object name, so the heading itself names it in the message.
    return shortfall(heading, needed, QSize(header->sectionSize(column), header->height()));
}

// Shows a message box as the program does and checks its prompt and buttons while it is open;
// then answers it with its first button. Returns what did not fit.
QStringList checkMessageBox(const QString& prompt, int style, const QString& title) {
    QStringList found;
    // Has to be queued before MsgBox is called, because that call does not return until the box is
    // answered. The zero timer fires once the box's own event loop is running.
    QTimer::singleShot(0, [&found] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            found << QStringLiteral("no message box");
            return;
        }
        // This is the object name Qt gives to the label that holds a message box's text.
        auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (!text)
            found << QStringLiteral("no prompt");
        else if (const QString missing = labelShortfall(text); !missing.isEmpty())
            found << missing;
        for (QAbstractButton* button : box->buttons()) {
            if (const QString missing = buttonShortfall(button); !missing.isEmpty())
                found << missing;
        }
        // Closes the box; without this click MsgBox would go on waiting and the test would hang.
        box->buttons().first()->click();
    });
    // The lambda writes to found by reference, which works because the box is answered, and the
    // lambda finished, before this call returns.
    toolkit::MsgBox(prompt, style, title);
    return found;
}

// The named controls right inside parent, without the parts Qt builds inside them.
QList<QWidget*> controlsIn(QWidget* parent) {
    QList<QWidget*> controls;
    for (QWidget* widget : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QString name = widget->objectName();
        // isHidden tells whether the control itself was hidden, so a control is not left out
        // merely because its parent is not on screen.
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")) && !widget->isHidden())
            controls << widget;
    }
    return controls;
}

// Where a control shows: a shape only where it draws.
QRect shownRect(QWidget* control) {
    if (auto* shape = qobject_cast<toolkit::Shape*>(control))
        return shape->drawnRect().translated(shape->pos()).toAlignedRect();
    return control->geometry();
}

}  // namespace

class TestWindowLayout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { environment_ = std::make_unique<WindowTestEnvironment>(); }
    void cleanupTestCase() { environment_.reset(); }
    // Runs before each row, so it relies on initTestCase having created the environment.
    void init() { environment_->reset(); }

    void everyFixedCaptionFitsItsControl_data();
    void everyFixedCaptionFitsItsControl();
    void messageBoxesShowTheirWholeText_data();
    void messageBoxesShowTheirWholeText();
    void noControlOverlapsAnother_data();
    void noControlOverlapsAnother();
    void lightsAreRound_data();
    void lightsAreRound();

private:
    std::unique_ptr<WindowTestEnvironment> environment_;
};

void TestWindowLayout::everyFixedCaptionFitsItsControl_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("caption");  // null: the caption as laid out
    QTest::addColumn<bool>("largeDesktopFont");

    // Adds each check twice, under the desktop font as it is and under the large one. Without a
    // third argument the caption is null, and the test then measures the text the form already
    // has.
    const auto row = [](const char* window, const char* control, const QString& caption = {}) {
        for (const bool large : {false, true}) {
            // All four parts go into one call of arg, so a percent sign inside a caption is not
            // taken for a placeholder.
            const QString name =
                QStringLiteral("%1 %2%3%4")
                    .arg(QLatin1String(window), QLatin1String(control),
                         caption.isNull() ? QString() : u' ' + caption,
                         large ? QStringLiteral(", large desktop font") : QString());
            QTest::newRow(qPrintable(name))
                << QString::fromLatin1(window) << QString::fromLatin1(control) << caption << large;
        }
    };
    row("frmPrcsInfo", "Label1");
    row("frmPrcsInfo", "Command3");
    // Letters differ in width, so each of the three is put in the label and measured on its own.
    row("frmPrcsInfo", "lblStatusPrompt", QStringLiteral("N"));
    row("frmPrcsInfo", "lblStatusPrompt", QStringLiteral("P"));
    row("frmPrcsInfo", "lblStatusPrompt", QStringLiteral("A"));
    row("frmPrcsInfo", "Label5");
    row("frmPrcsInfo", "Label2");
    row("frmPrcsInfo", "cmdKillProcess");
    row("frmPrcsInfo", "cmdExit");
    row("frmPrcsInfo", "cmdSettings");
    row("frmPrcsInfo", "cmdAbout");
    // For the list the caption carries a column number, which the test turns back into an int.
    for (int column = 0; column < 4; ++column)
        row("frmPrcsInfo", "ListView", QString::number(column));  // the heading of that column

    row("frmSettings", "optKillProcesNow");
    row("frmSettings", "optAfterSeconds");
    row("frmSettings", "Label1");
    row("frmSettings", "cmdOK");
    row("frmSettings", "cmdCancel");
    row("frmSettings", "optPrompt");

    row("frmDialogBoc", "Label1");
    // Two counts are tried, one with a single digit and one with two, since the second makes the
    // line longer.
    row("frmDialogBoc", "Label1", QStringLiteral("Process will be terminated after 0 seconds."));
    row("frmDialogBoc", "Label1", QStringLiteral("Process will be terminated after 32 seconds."));
    row("frmDialogBoc", "cmdCancel");

    row("frmAbout", "Label3");
    row("frmAbout", "Label2");
    row("frmAbout", "Label5");
    row("frmAbout", "Label6");
    row("frmAbout", "Label1");
    row("frmAbout", "lblWinName");
    row("frmAbout", "lblCPU");
    row("frmAbout", "lblMemory");
    // What the operating-system line of a Debian 12 machine says.
    row("frmAbout", "lblWinName",
        QStringLiteral(
            "Debian GNU/Linux 12 (bookworm) [6.1.0-28-amd64] ServicePack 0.0  Build: 1"));
    row("frmAbout", "Label7");
    row("frmAbout", "Label8");
    row("frmAbout", "cmdOK");
}

void TestWindowLayout::everyFixedCaptionFitsItsControl() {
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, caption);
    QFETCH(bool, largeDesktopFont);

    // Declared before the form, so the font is in force while the form is built and is put back
    // only after the form is destroyed.
    const DesktopFont desktop(largeDesktopFont);
    const std::unique_ptr<QWidget> form = shownForm(window);
    QWidget* widget = form->findChild<QWidget*>(control);
    QVERIFY(widget);
    // The form must keep its own font under either desktop font. family returns the name asked
    // for, so this holds even where the system draws another face in its place.
    QVERIFY(widget->font().family() == QLatin1String("Arial"));

    QString missing;
    if (auto* list = qobject_cast<toolkit::ListView*>(widget)) {
        missing = headingShortfall(list, caption.toInt());
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (!caption.isNull())
            label->setText(caption);
        missing = labelShortfall(label);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        // Button rows must leave the caption null; a text given there would otherwise be ignored
        // without a word.
        QVERIFY(caption.isNull());
        missing = buttonShortfall(button);
    } else {
        // A row that names some other kind of control fails here instead of passing unmeasured.
        QFAIL("not a control with a caption");
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void TestWindowLayout::messageBoxesShowTheirWholeText_data() {
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("largeDesktopFont");
    using namespace toolkit::MsgBoxStyle;
    // Each prompt is tried under both desktop fonts, and the suffix keeps the two row names apart.
    const auto row = [](const char* name, const QString& prompt, int style, const QString& title) {
        for (const bool large : {false, true}) {
            QTest::newRow(qPrintable(QLatin1String(name) +
                                     (large ? QStringLiteral(", large desktop font") : QString())))
                << prompt << style << title << large;
        }
    };
    row("confirmation", QStringLiteral("Do you really want to kill that process ?"),
        YesNo | Critical | DefaultButton2, QStringLiteral("ZARVIK."));
    row("no computer name", QStringLiteral("Please enter a Computername"), OKOnly | Exclamation,
        QString());
    row("listing failed",
        QStringLiteral("Error: The RPC server is unavailable. ssh: Could not resolve hostname "
                       "pc1: Name or service not known [0x800706BA]"),
        OKOnly | Critical, QString());
    // The address comes from the About form's own constant, so the measured text follows a change
    // there. The line break makes the prompt at least two lines high.
    row("product page",
        QStringLiteral("The product page could not be opened:\n") + frmAbout::ProductPageAddress,
        Exclamation, QString());
}

void TestWindowLayout::messageBoxesShowTheirWholeText() {
    QFETCH(QString, prompt);
    QFETCH(int, style);
    QFETCH(QString, title);
    QFETCH(bool, largeDesktopFont);
    const DesktopFont desktop(largeDesktopFont);
    const QStringList missing = checkMessageBox(prompt, style, title);
    // Joins all that was found, so one run reports the prompt and the buttons together.
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String("; "))));
}

void TestWindowLayout::noControlOverlapsAnother_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("largeDesktopFont");
    for (const char* window : {"frmPrcsInfo", "frmSettings", "frmDialogBoc", "frmAbout"}) {
        QTest::newRow(window) << QString::fromLatin1(window) << false;
        QTest::newRow(qPrintable(QLatin1String(window) + QStringLiteral(", large desktop font")))
            << QString::fromLatin1(window) << true;
    }
}

// Each control lies inside its window or frame and clear of every other one there.
void TestWindowLayout::noControlOverlapsAnother() {
    QFETCH(QString, window);
    QFETCH(bool, largeDesktopFont);
    const DesktopFont desktop(largeDesktopFont);
    const std::unique_ptr<QWidget> form = shownForm(window);
    // A queue of containers still to be looked at: the form comes first, and frames found on the
    // way are added behind it.
    QList<QWidget*> parents = {form.get()};
    QStringList faults;
    while (!parents.isEmpty()) {
        QWidget* parent = parents.takeFirst();
        const QList<QWidget*> controls = controlsIn(parent);
        for (qsizetype i = 0; i < controls.size(); ++i) {
            // This rectangle is in the parent's coordinates, so it can be compared directly with
            // parent->rect(), which starts at 0, 0.
            const QRect place = shownRect(controls[i]);
            if (!parent->rect().contains(place))
                faults << controls[i]->objectName() + QStringLiteral(" sticks out of ") +
                              parent->objectName();
            // Starting after i compares each pair once and never a control with itself; four
            // controls make six comparisons.
            for (qsizetype j = i + 1; j < controls.size(); ++j) {
                // Controls that merely touch are allowed: columns 0 to 9 and 10 to 19 share no
                // pixel, so they do not intersect.
                if (place.intersects(shownRect(controls[j])))
                    faults << controls[i]->objectName() + QStringLiteral(" overlaps ") +
                                  controls[j]->objectName();
            }
            // Only a frame that holds named controls is searched in turn. Labels have to be
            // excluded by name of type, because QLabel is itself derived from QFrame.
            if (qobject_cast<QFrame*>(controls[i]) && !qobject_cast<QLabel*>(controls[i]) &&
                !controlsIn(controls[i]).isEmpty())
                parents << controls[i];
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("; "))));
}

void TestWindowLayout::lightsAreRound_data() {
    QTest::addColumn<bool>("largeDesktopFont");
    QTest::newRow("desktop font as is") << false;
    QTest::newRow("large desktop font") << true;
}

// Painted at this scale, each light leaves the edges of its box to the window and shows its
// colour in its middle.
void TestWindowLayout::lightsAreRound() {
    QFETCH(bool, largeDesktopFont);
    const DesktopFont desktop(largeDesktopFont);
    frmPrcsInfo window;
    window.show();
    const QImage image = window.grab().toImage();
    // The grabbed image is in device pixels while the widgets count in logical ones. At a scale of
    // 1.5 the logical point 20, 10 is the pixel 30, 15.
    const qreal ratio = image.devicePixelRatio();
    const auto pixel = [&](QPointF at) {
        return image.pixelColor(QPoint(int(at.x() * ratio), int(at.y() * ratio)));
    };
    const QColor background = window.palette().color(QPalette::Window);
    for (const char* name : {"Shape3", "Shape2", "Shape1"}) {
        auto* light = control<toolkit::Shape>(window, QLatin1String(name));
        QVERIFY(light);
        const QRectF box = light->geometry();
        const QRectF drawn = light->drawnRect().translated(light->pos());
        // Equal sides make the outline a circle rather than an ellipse.
        QCOMPARE(drawn.width(), drawn.height());
        // The circle takes the full height of its box, so any space left over lies at the left and
        // right, where the next two points are read.
        QCOMPARE(drawn.height(), box.height());
        // An ellipse stretched over the whole box would reach this point, halfway down the left
        // edge, and colour it.
        QCOMPARE(pixel(QPointF(box.left(), box.center().y())), background);
        // right of a QRectF is left plus width, just past the last column. For a box from 10 with
        // width 20 it is 30, and the point read is 29.
        QCOMPARE(pixel(QPointF(box.right() - 1, box.center().y())), background);
        // The expected colour is taken from the light itself, so the check does not depend on
        // which lights are on when the window opens.
        QCOMPARE(pixel(box.center()), toolkit::Shape::toColor(light->BackColor()));
    }
}

QTEST_MAIN(TestWindowLayout)
#include "test_window_layout.moc"
