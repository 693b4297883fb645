/*
 * Checks the settings dialog frmSettings from load to store: its layout, the fill that Timer1 runs
 * half a second after Load, the check on the typed length, and what OK, Cancel and the close box
 * leave behind. Choices travel between the store file, the shared Module1::KillMode and
 * Module1::CountdownSeconds, and the controls, so many tests compare all three places. A test sets
 * the mode and the store first, then loads the form, and lets the fill run before it touches a
 * control, because the fill overwrites the controls. Each test gets its own configuration home and
 * reset shared variables.
 */
#include "platform/settings/settings_store.h"
#include "platform/toolkit/interval_timer.h"
#include "platform/toolkit/twips.h"
#include "state/module1.h"
#include "support/modal_answers.h"
#include "support/temp_config_home.h"
#include "ui/dialogs/frm_dialog_boc.h"
#include "ui/dialogs/frm_settings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace zarvik;
using namespace zarvik::ui;
using namespace zarvik::settings;
using namespace zarvik::test;

namespace {

const QString App = QStringLiteral("ZarvikV1");
const QString Section = QStringLiteral("Main");
const QString ModeKey = QStringLiteral("NacinStartovanja");
const QString SecondsKey = QStringLiteral("SecondsInterval");
// Doubles as the default for a missing key, which keeps "missing" apart from a stored empty
// string, and as the data row marker for a length that is not to be stored.
const QString NotStored = QStringLiteral("XXX");

// Matches on both type and object name and gives null when either differs, so a control that
// changes its class is no longer found.
template <typename Control> Control* control(QWidget& form, const QString& name) {
    return form.findChild<Control*>(name);
}

QLineEdit* txtSeconds(QWidget& form) {
    return control<QLineEdit>(form, QStringLiteral("txtSeconds"));
}

QPushButton* button(QWidget& form, const QString& name) {
    return control<QPushButton>(form, name);
}

int timer1Interval(QWidget& form) {
    return control<toolkit::IntervalTimer>(form, QStringLiteral("Timer1"))->Interval();
}

// The name of the one selected option, "" when none is; "several" would break the group.
QString selectedOption(QWidget& form) {
    QStringList selected;
    for (QRadioButton* option : form.findChildren<QRadioButton*>()) {
        if (option->isChecked())
            selected << option->objectName();
    }
    // value(0) of an empty list is an empty string, so a form without a selection needs no branch.
    // "several" equals no option's name and therefore fails whichever comparison follows.
    return selected.size() > 1 ? QStringLiteral("several") : selected.value(0);
}

void store(const QString& key, const QString& value) {
    SaveSetting(App, Section, key, value);
}

// What the store file holds, read afresh as a new process would.
QString storedOnDisk(const QString& key) {
    zarvik::settings::resetStoreCache();
    // The default makes a key that was not written show up as "XXX" and not as an empty value,
    // which is itself a valid mode.
    return GetSetting(App, Section, key, NotStored);
}

QByteArray storeFileContent() {
    QFile file(zarvik::settings::settingsFilePath(App));
    // A file that cannot be opened reads as empty, so comparisons before and after also work when
    // nothing has been stored yet.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Loads the form and runs its deferred fill at once instead of half a second later.
void loadAndFill(frmSettings& form) {
    // Load has to come first, since it empties the controls and sets the timer to 500 ms. The call
    // below fills them and sets the interval back to 0, so no second fill follows later.
    form.Load();
    form.Timer1_Timer();
}

// Waits inside the open dialog until the deferred fill has run.
bool waitForTheFill(frmSettings& form) {
    // The wait handles events, which lets the form's own timer fire. An interval of 0 marks the
    // fill as done, but it is also the value before Load, so call this on a loaded form. The 30
    // seconds are an upper limit; running out of them gives false.
    return QTest::qWaitFor([&] { return timer1Interval(form) == 0; }, 30000);
}

}  // namespace

class TestFrmSettings : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controlsStandAtTheirPlaces_data();
    void controlsStandAtTheirPlaces();
    void loadsEmptyWithTheTabOrder();
    void optionsFormOneExclusiveGroup();
    void centredOnItsOwner();
    void fillsHalfASecondAfterLoad();
    void fillSelectsTheOptionOfTheMode_data();
    void fillSelectsTheOptionOfTheMode();
    void changeCheckKeepsOrReplaces_data();
    void changeCheckKeepsOrReplaces();
    void typingOverTheOldLength();
    void okStoresTheChoice_data();
    void okStoresTheChoice();
    void cancelAndCloseBoxStoreNothing_data();
    void cancelAndCloseBoxStoreNothing();
    void okBeforeTheFill_data();
    void okBeforeTheFill();
    void storedLengthsOfEveryKind_data();
    void storedLengthsOfEveryKind();
    void secondShowingStartsFresh();

private:
    // Replaced for each test and data row, so a length stored by one row is gone in the next. The
    // "not stored" row depends on that.
    std::unique_ptr<TempConfigHome> configHome_;
};

void TestFrmSettings::init() {
    // The new home must be in place before a test stores or reads a setting; if it is not valid,
    // the check below fails and the test body is skipped.
    configHome_ = std::make_unique<TempConfigHome>();
    QVERIFY(configHome_->isValid());
    Module1::resetSharedVariables();
}

void TestFrmSettings::cleanup() {
    configHome_.reset();
}

void TestFrmSettings::controlsStandAtTheirPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("place");
    using toolkit::twipsRect;
    QTest::newRow("optKillProcesNow") << "optKillProcesNow"
                                      << "Kill proces now." << twipsRect(288, 192, 2892, 348);
    // Widened by 135 twips so that its caption is whole; the rest of its row moves right by as
    // much.
    QTest::newRow("optAfterSeconds") << "optAfterSeconds"
                                     << "Kill proces after" << twipsRect(264, 1464, 2259, 348);
    // The option to the left ends at 264 + 2259 = 2523, 12 twips before this box, and the box ends
    // at 2535 + 804 = 3339, 60 before Label1. A change to one width therefore has to move its
    // right-hand neighbours. The text is empty because the fill has not run.
    QTest::newRow("txtSeconds") << "txtSeconds"
                                << "" << twipsRect(2535, 1464, 804, 348);
    QTest::newRow("Label1") << "Label1"
                            << "seconds." << twipsRect(3399, 1488, 1188, 300);
    QTest::newRow("cmdOK") << "cmdOK"
                           << "OK" << twipsRect(624, 2184, 1908, 372);
    QTest::newRow("cmdCancel") << "cmdCancel"
                               << "Cancel" << twipsRect(2730, 2184, 1908, 372);
    QTest::newRow("optPrompt") << "optPrompt"
                               << "Prompt before Kill process." << twipsRect(264, 792, 3924, 348);
}

void TestFrmSettings::controlsStandAtTheirPlaces() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, place);
    frmSettings form;
    form.Load();
    // Looked up as a plain QWidget so that one test serves all rows. QWidget has no text(), so the
    // casts below pick the class that has; the last branch takes push buttons and radio buttons
    // alike.
    auto* widget = control<QWidget>(form, name);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), place);
    QCOMPARE(widget->font().family(), QStringLiteral("Arial"));
    QCOMPARE(widget->font().pointSize(), 12);
    QVERIFY(widget->font().bold());
    if (auto* box = qobject_cast<QLineEdit*>(widget))
        QCOMPARE(box->text(), caption);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->text(), caption);
    else
        QCOMPARE(qobject_cast<QAbstractButton*>(widget)->text(), caption);
    // Without a default button, Enter in the length box does not trigger OK, which
    // typingOverTheOldLength relies on.
    if (auto* command = qobject_cast<QPushButton*>(widget))
        QVERIFY(!command->isDefault());
}

void TestFrmSettings::loadsEmptyWithTheTabOrder() {
    frmSettings form;
    QCOMPARE(timer1Interval(form), 0);
    form.Load();
    QCOMPARE(form.windowTitle(), QStringLiteral("Settings."));
    QCOMPARE(form.size(), toolkit::twipsSize(5280, 2955));
    QCOMPARE(selectedOption(form), QString());
    QCOMPARE(txtSeconds(form)->text(), QString());
    QCOMPARE(txtSeconds(form)->alignment(), Qt::AlignCenter);
    QCOMPARE(timer1Interval(form), 500);

    QStringList chain;
    auto* first = control<QWidget>(form, QStringLiteral("optKillProcesNow"));
    QCOMPARE(form.focusWidget(), first);
    // The focus chain is a ring that also holds widgets Tab skips, such as labels, so the walk
    // ends on returning to its start and keeps those with the Tab bit in their policy. optPrompt
    // comes last although it stands between the other two options.
    QWidget* widget = first;
    do {
        if (widget->focusPolicy() & Qt::TabFocus)
            chain << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != first);
    QCOMPARE(chain, QStringList({"optKillProcesNow", "optAfterSeconds", "txtSeconds", "cmdOK",
                                 "cmdCancel", "optPrompt"}));
    form.Unload();
}

void TestFrmSettings::optionsFormOneExclusiveGroup() {
    frmSettings form;
    loadAndFill(form);
    QCOMPARE(selectedOption(form), QStringLiteral("optKillProcesNow"));
    // optAfterSeconds is clicked twice on purpose: a second click on the selected option must not
    // clear it.
    for (const QString name : {"optPrompt", "optAfterSeconds", "optAfterSeconds"}) {
        control<QRadioButton>(form, name)->click();
        QCOMPARE(selectedOption(form), name);
    }
    form.Unload();
}

void TestFrmSettings::centredOnItsOwner() {
    QWidget owner;
    owner.setGeometry(150, 100, 500, 400);
    owner.show();
    frmSettings form(&owner);
    QPoint centre;
    QVERIFY(showModal(form, [&](QWidget*) {
        // Taken while the dialog is open, before the click closes it.
        centre = form.geometry().center();
        button(form, QStringLiteral("cmdCancel"))->click();
    }));
    // Within the width of a window frame: the form's frame is placed, not its client area.
    QVERIFY2((centre - owner.geometry().center()).manhattanLength() <= 8,
             qPrintable(QStringLiteral("centre %1,%2").arg(centre.x()).arg(centre.y())));
}

void TestFrmSettings::fillsHalfASecondAfterLoad() {
    Module1::KillMode = QStringLiteral("prompt");
    store(SecondsKey, QStringLiteral("12"));
    frmSettings form;
    // "?" is a value the form does not give, so if the callback did not run, the comparisons with
    // an empty string fail instead of passing by accident.
    QString optionAtOpening = QStringLiteral("?");
    QString boxAtOpening = QStringLiteral("?");
    bool filled = false;
    QElapsedTimer open;
    open.start();
    QVERIFY(showModal(form, [&](QWidget* modal) {
        QCOMPARE(modal, &form);
        optionAtOpening = selectedOption(form);
        boxAtOpening = txtSeconds(form)->text();
        filled = waitForTheFill(form);
        button(form, QStringLiteral("cmdCancel"))->click();
    }));
    QCOMPARE(optionAtOpening, QString());
    QCOMPARE(boxAtOpening, QString());
    QVERIFY(filled);
    // The fill is due 500 ms after the load; the 50 ms of slack allow for a timer that fires
    // slightly early.
    QVERIFY(open.elapsed() >= 450);
    // The controls keep their contents after the dialog closes, until the next Load empties them,
    // so they can still be read here.
    QCOMPARE(selectedOption(form), QStringLiteral("optPrompt"));
    QCOMPARE(txtSeconds(form)->text(), QStringLiteral("12"));
    QCOMPARE(Module1::CountdownSeconds, 12);
}

void TestFrmSettings::fillSelectsTheOptionOfTheMode_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("option");
    QTest::newRow("at once") << ""
                             << "optKillProcesNow";
    QTest::newRow("prompt") << "prompt"
                            << "optPrompt";
    QTest::newRow("after") << "after"
                           << "optAfterSeconds";
    // Modes are matched exactly: another case or a trailing blank selects no option, and the mode
    // itself is left as it was, not corrected.
    QTest::newRow("Prompt, other case") << "Prompt"
                                        << "";
    QTest::newRow("after, with a blank") << "after "
                                         << "";
}

void TestFrmSettings::fillSelectsTheOptionOfTheMode() {
    QFETCH(QString, mode);
    QFETCH(QString, option);
    Module1::KillMode = mode;
    store(SecondsKey, QStringLiteral("12"));
    frmSettings form;
    loadAndFill(form);
    QCOMPARE(selectedOption(form), option);
    QCOMPARE(txtSeconds(form)->text(), QStringLiteral("12"));
    QCOMPARE(timer1Interval(form), 0);
    QCOMPARE(Module1::KillMode, mode);
}

void TestFrmSettings::changeCheckKeepsOrReplaces_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("32") << "32" << true;
    QTest::newRow("leading blank") << " 7" << true;
    QTest::newRow("blanks around") << "  7 " << true;
    // The range 1 to 32 applies to the rounded number, with halves going to the even neighbour:
    // 0.6 becomes 1 and 32.5 becomes 32, both accepted, while 0.5 becomes 0 and 32.6 becomes 33,
    // both rejected.
    QTest::newRow("0.6") << "0.6" << true;
    QTest::newRow("32.5") << "32.5" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("33") << "33" << false;
    QTest::newRow("-1") << "-1" << false;
    QTest::newRow("0.5") << "0.5" << false;
    QTest::newRow("32.6") << "32.6" << false;
    QTest::newRow("letters") << "abc" << false;
    QTest::newRow("emptied") << "" << false;
    QTest::newRow("blanks only") << "   " << false;
    // Blanks around a number are accepted, but a tab is not, so a general trim of white space
    // would break this row.
    QTest::newRow("tab before") << "\t7" << false;
    // This is 2 to the power of 32 plus 5. Cut down to 32 bits it would read as an acceptable 5,
    // so it has to be rejected for overflow.
    QTest::newRow("beyond 32 bits") << "4294967301" << false;
}

void TestFrmSettings::changeCheckKeepsOrReplaces() {
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    store(SecondsKey, QStringLiteral("12"));
    frmSettings form;
    loadAndFill(form);
    QSignalSpy changes(txtSeconds(form), &QLineEdit::textChanged);
    txtSeconds(form)->setText(typed);
    QCOMPARE(txtSeconds(form)->text(), accepted ? typed : QStringLiteral("12"));
    // An accepted text changes the box once. A rejected one changes it twice, first to the typed
    // text and then back to "12".
    QCOMPARE(changes.count(), accepted ? 1 : 2);
    // Even an accepted text leaves the shared length alone; it is taken over when OK is clicked.
    QCOMPARE(Module1::CountdownSeconds, 12);
}

void TestFrmSettings::typingOverTheOldLength() {
    store(SecondsKey, QStringLiteral("12"));
    frmSettings form;
    loadAndFill(form);
    QLineEdit* box = txtSeconds(form);
    // Typing over a selection replaces it in a single change. Deleting first would empty the box,
    // and an empty box at once gets the old length back.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("5"));
    QCOMPARE(box->text(), QStringLiteral("5"));
    QTest::keyClick(box, Qt::Key_Backspace);  // emptied: the length comes back at once
    QCOMPARE(box->text(), QStringLiteral("12"));
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("7"));
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClick(box, Qt::Key_Space);
    QCOMPARE(box->text(), QStringLiteral(" 7"));
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClicks(box, QStringLiteral("0"));  // 70 is too long
    // What comes back is the length from the fill, not the last accepted text, which was " 7".
    QCOMPARE(box->text(), QStringLiteral("12"));

    // Neither Enter nor Esc in the box closes the dialog or stores anything.
    const QByteArray before = storeFileContent();
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(form.IsLoaded());
    QCOMPARE(storeFileContent(), before);
    QCOMPARE(Module1::CountdownSeconds, 12);
    form.Unload();
}

void TestFrmSettings::okStoresTheChoice_data() {
    QTest::addColumn<QString>("modeBefore");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<qint32>("seconds");
    QTest::newRow("at once") << "prompt"
                             << "optKillProcesNow"
                             << "5"
                             << "" << 5;
    // The text is stored just as typed, blank included, while the shared length gets the number 7.
    QTest::newRow("prompt, blanks kept") << ""
                                         << "optPrompt"
                                         << " 7"
                                         << "prompt" << 7;
    QTest::newRow("after") << "prompt"
                           << "optAfterSeconds"
                           << "5"
                           << "after" << 5;
    QTest::newRow("after, rounded to even") << ""
                                            << "optAfterSeconds"
                                            << "32.5"
                                            << "after" << 32;
    // "Prompt" matches no option, so the fill selects none. OK then stores the new length but must
    // not replace a mode it does not know.
    QTest::newRow("unknown mode left alone") << "Prompt"
                                             << ""
                                             << "8"
                                             << "Prompt" << 8;
}

void TestFrmSettings::okStoresTheChoice() {
    QFETCH(QString, modeBefore);
    QFETCH(QString, option);
    QFETCH(QString, typed);
    QFETCH(QString, mode);
    QFETCH(qint32, seconds);
    Module1::KillMode = modeBefore;
    // Stored as well as set in Module1, because in the row without an option OK leaves the stored
    // mode as it finds it, and the check on the disk needs something to find.
    store(ModeKey, modeBefore);
    store(SecondsKey, QStringLiteral("12"));
    frmSettings form;
    QString filledOption = QStringLiteral("?");
    QVERIFY(showModal(form, [&](QWidget*) {
        // Choosing before the fill would be pointless, as the fill would then overwrite the option
        // and the text.
        if (waitForTheFill(form))
            filledOption = selectedOption(form);
        if (!option.isEmpty())
            control<QRadioButton>(form, option)->click();
        txtSeconds(form)->setText(typed);
        button(form, QStringLiteral("cmdOK"))->click();
    }));
    if (option.isEmpty())
        QCOMPARE(filledOption, QString());
    QVERIFY(!form.IsLoaded());
    QCOMPARE(Module1::KillMode, mode);
    QCOMPARE(Module1::CountdownSeconds, seconds);
    QCOMPARE(storedOnDisk(ModeKey), mode);
    QCOMPARE(storedOnDisk(SecondsKey), typed);

    // The next countdown starts from the new length, and a new run reads the same choice.
    frmDialogBoc countdown;
    countdown.Load();
    countdown.Seconds(Module1::CountdownSeconds);
    QCOMPARE(control<QLabel>(countdown, QStringLiteral("Label1"))->text(),
             QStringLiteral("Process will be terminated after %1 seconds.").arg(seconds));
    // Wrong values go in first and the cache is dropped, so the right ones below can only have
    // come from the file.
    Module1::KillMode = QStringLiteral("stale");
    Module1::CountdownSeconds = -1;
    zarvik::settings::resetStoreCache();
    Module1::readStartupSettings();
    QCOMPARE(Module1::KillMode, mode);
    QCOMPARE(Module1::CountdownSeconds, seconds);
}

void TestFrmSettings::cancelAndCloseBoxStoreNothing_data() {
    QTest::addColumn<bool>("byCloseBox");
    QTest::newRow("cmdCancel") << false;
    QTest::newRow("close box") << true;
}

void TestFrmSettings::cancelAndCloseBoxStoreNothing() {
    QFETCH(bool, byCloseBox);
    Module1::KillMode = QStringLiteral("prompt");
    store(ModeKey, QStringLiteral("prompt"));
    store(SecondsKey, QStringLiteral("12"));
    const QByteArray before = storeFileContent();
    frmSettings form;
    QVERIFY(showModal(form, [&](QWidget*) {
        waitForTheFill(form);
        control<QRadioButton>(form, QStringLiteral("optAfterSeconds"))->click();
        txtSeconds(form)->setText(QStringLiteral("5"));
        if (byCloseBox)
            form.close();
        else
            button(form, QStringLiteral("cmdCancel"))->click();
    }));
    QVERIFY(!form.IsLoaded());
    // Comparing the whole file also catches a key that was rewritten or added, not just a changed
    // length.
    QCOMPARE(storeFileContent(), before);
    QCOMPARE(Module1::KillMode, QStringLiteral("prompt"));
    QCOMPARE(Module1::CountdownSeconds, 12);  // re-read when the dialog opened
}

void TestFrmSettings::okBeforeTheFill_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("mode");
    QTest::newRow("an option selected") << "optPrompt"
                                        << "prompt";
    QTest::newRow("no option selected") << ""
                                        << "after";
}

void TestFrmSettings::okBeforeTheFill() {
    QFETCH(QString, option);
    QFETCH(QString, mode);
    Module1::KillMode = QStringLiteral("after");
    store(ModeKey, QStringLiteral("after"));
    store(SecondsKey, QStringLiteral("12"));
    const QByteArray before = storeFileContent();
    frmSettings form;
    form.Load();
    if (!option.isEmpty())
        control<QRadioButton>(form, option)->click();
    // click() acts at once and this test runs no event loop of its own before it, so the 500 ms
    // timer has no chance to fill the form first.
    button(form, QStringLiteral("cmdOK"))->click();
    QVERIFY(!form.IsLoaded());
    QCOMPARE(timer1Interval(form), 0);  // no late fill
    QCOMPARE(Module1::KillMode, mode);
    // The stored 12 has not been read, since the fill did not run, so the shared length is 30. The
    // empty box must not overwrite the stored "12" either.
    QCOMPARE(Module1::CountdownSeconds, 30);
    QCOMPARE(storedOnDisk(ModeKey), mode);
    QCOMPARE(storedOnDisk(SecondsKey), QStringLiteral("12"));
    // With an option clicked, the mode in the file changes from "after" to "prompt", so the file
    // can be the same only when none was clicked.
    if (option.isEmpty())
        QCOMPARE(storeFileContent(), before);
}

void TestFrmSettings::storedLengthsOfEveryKind_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<qint32>("seconds");
    QTest::newRow("blanks around") << " 9 "
                                   << "9" << 9;
    QTest::newRow("not stored") << NotStored << "30" << 30;
    QTest::newRow("empty") << ""
                           << "30" << 30;
    QTest::newRow("not a number") << "abc"
                                  << "30" << 30;
    // This is 2 to the power of 32, which would wrap to 0 in 32 bits. It must count as unusable
    // and give 30, unlike a stored "0", which is kept.
    QTest::newRow("beyond 32 bits") << "4294967296"
                                    << "30" << 30;
    // Lengths outside 1 to 32 from a hand-edited store stay in the box as put back.
    QTest::newRow("above 32") << "100"
                              << "100" << 100;
    QTest::newRow("zero") << "0"
                          << "0" << 0;
    QTest::newRow("negative") << "-5"
                              << "-5" << -5;
}

void TestFrmSettings::storedLengthsOfEveryKind() {
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(qint32, seconds);
    store(ModeKey, QStringLiteral("after"));
    if (stored != NotStored)
        store(SecondsKey, stored);
    Module1::KillMode = QStringLiteral("after");
    // 77 is not expected in any row, so a fill that failed to set the length would be noticed.
    Module1::CountdownSeconds = 77;
    const QByteArray before = storeFileContent();
    frmSettings form;
    loadAndFill(form);
    QCOMPARE(txtSeconds(form)->text(), shown);
    QCOMPARE(Module1::CountdownSeconds, seconds);
    QCOMPARE(storeFileContent(), before);  // the fill reads only

    QSignalSpy changes(txtSeconds(form), &QLineEdit::textChanged);
    // For a stored 100, 0 or -5 the text put back is itself outside the range that typing allows.
    // Putting it back must not count as another bad entry, or the old length could not be
    // restored.
    txtSeconds(form)->setText(QStringLiteral("abc"));
    QCOMPARE(txtSeconds(form)->text(), shown);
    QCOMPARE(changes.count(), 2);  // the rejected text and the one put back, no more

    button(form, QStringLiteral("cmdOK"))->click();
    // OK stores what the box shows, so " 9 " becomes "9" and a missing or unreadable length
    // becomes "30".
    QCOMPARE(storedOnDisk(SecondsKey), shown);
    QVERIFY(Module1::countdownConversion(shown).has_value());
    QCOMPARE(Module1::CountdownSeconds, seconds);
    Module1::CountdownSeconds = 77;
    Module1::readStartupSettings();
    QCOMPARE(Module1::CountdownSeconds, seconds);
}

void TestFrmSettings::secondShowingStartsFresh() {
    Module1::KillMode = QStringLiteral("prompt");
    store(SecondsKey, QStringLiteral("12"));
    frmSettings form;
    loadAndFill(form);
    button(form, QStringLiteral("cmdCancel"))->click();
    QVERIFY(!form.IsLoaded());

    form.Load();
    // The first showing left optPrompt and "12" in the controls, so Load has to clear them and
    // start the half second again.
    QCOMPARE(selectedOption(form), QString());
    QCOMPARE(txtSeconds(form)->text(), QString());
    QCOMPARE(timer1Interval(form), 500);
    form.Timer1_Timer();
    QCOMPARE(selectedOption(form), QStringLiteral("optPrompt"));
    QCOMPARE(txtSeconds(form)->text(), QStringLiteral("12"));
    form.Unload();
}

QTEST_MAIN(TestFrmSettings)
#include "test_frm_settings.moc"
