// Every control of every window can be told apart by assistive technology: each has an
// accessible name, and the lights say which state they show.
#include "platform/toolkit/shape.h"
#include "ui/about/frm_about.h"
#include "ui/dialogs/frm_dialog_boc.h"
#include "ui/dialogs/frm_settings.h"
#include "ui/main/frm_prcs_info.h"
#include "window_fixture.h"

#include <QAccessible>
#include <QTest>
#include <memory>

using namespace zarvik::test;
using namespace zarvik;
using namespace zarvik::ui;

namespace {

// The named controls of a window, without the parts Qt builds inside them.
QList<QWidget*> controlsOf(QWidget& window) {
    QList<QWidget*> controls;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            controls << widget;
    }
    return controls;
}

QString accessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

}  // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { environment_ = std::make_unique<WindowTestEnvironment>(); }
    void cleanupTestCase() { environment_.reset(); }
    void everyControlHasAName_data();
    void everyControlHasAName();
    void lightsNameTheirState();

private:
    std::unique_ptr<WindowTestEnvironment> environment_;
};

void TestAccessibility::everyControlHasAName_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("main window") << QStringLiteral("frmPrcsInfo");
    QTest::newRow("settings") << QStringLiteral("frmSettings");
    QTest::newRow("countdown") << QStringLiteral("frmDialogBoc");
    QTest::newRow("about") << QStringLiteral("frmAbout");
}

void TestAccessibility::everyControlHasAName() {
    QFETCH(QString, window);
    const std::unique_ptr<QWidget> form = shownForm(window);
    const QList<QWidget*> controls = controlsOf(*form);
    QVERIFY(!controls.isEmpty());
    QStringList unnamed;
    for (QWidget* control : controls) {
        if (accessibleName(control).trimmed().isEmpty())
            unnamed << control->objectName();
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1String(", "))));
}

void TestAccessibility::lightsNameTheirState() {
    frmPrcsInfo window;
    window.show();
    for (const char* name : {"Shape1", "Shape2", "Shape3"}) {
        auto* light = window.findChild<toolkit::Shape*>(QLatin1String(name));
        QVERIFY(light);
        const QString spoken = accessibleName(light);
        QVERIFY2(spoken.contains(QLatin1String("light"), Qt::CaseInsensitive), qPrintable(spoken));
        QVERIFY2(spoken.contains(QLatin1String("on")) || spoken.contains(QLatin1String("off")),
                 qPrintable(spoken));
    }
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
