// The settings fuzzer's inputs kept in the tree (seeds and the reproducers of past failures),
// replayed on every test run.

#include "fuzz/settings_checks.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

using namespace zarvik::test;

class TestSettingsFuzzInputs : public QObject {
    Q_OBJECT
private slots:
    void replays_data();
    void replays();
};

void TestSettingsFuzzInputs::replays_data() {
    QTest::addColumn<QString>("path");
    // Finding the corpus folder proves the test data is there; a missing folder fails here instead
    // of passing with no rows.
    const QString root = QFINDTESTDATA("fuzz/corpus");
    QVERIFY(!root.isEmpty());
    for (const QString& kind : {QStringLiteral("corpus"), QStringLiteral("regressions")}) {
        // The path steps up from corpus, so one loop reaches both sibling folders.
        QDirIterator it(root + "/../" + kind + "/settings", QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            QTest::newRow(qPrintable(kind + '/' + it.fileName())) << path;
        }
    }
}

void TestSettingsFuzzInputs::replays() {
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A broken promise aborts the whole program, so the rows after it do not run.
    checkSettingsFile(file.readAll());
}

QTEST_GUILESS_MAIN(TestSettingsFuzzInputs)
#include "test_settings_fuzz_inputs.moc"
