/*
 * Replays stored fuzz inputs as ordinary test rows. The data function turns the files below the
 * corpus and regressions folders into rows of a path and a parser name; the replay slot then reads
 * each file whole and hands its bytes to the check chosen by that name.
 */
#include "fuzz/fuzz_checks.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

using namespace zarvik::test;

class TestFuzzInputs : public QObject {
    Q_OBJECT
private slots:
    void replays_data();
    void replays();
};

void TestFuzzInputs::replays_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("parser");
    const QString root = QFINDTESTDATA("fuzz/corpus");
    QVERIFY(!root.isEmpty());
    for (const QString& kind : {QStringLiteral("corpus"), QStringLiteral("regressions")}) {
        QDirIterator it(root + "/../" + kind, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The parser is the name of the folder holding the file: corpus/wql/a gives wql. A
            // file directly in corpus gives corpus and is skipped.
            const QString parser = path.section('/', -2, -2);
            if (parser == kind)
                continue;  // notes about the folder, not an input
            QTest::newRow(qPrintable(kind + '/' + parser + '/' + it.fileName())) << path << parser;
        }
    }
}

void TestFuzzInputs::replays() {
    QFETCH(QString, path);
    QFETCH(QString, parser);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    if (parser == "moniker")
        checkMoniker(data);
    else if (parser == "wql")
        checkWql(data);
    else if (parser == "proc_stat") {
        // Both checks take the same bytes; a folder named after the second would end in QFAIL.
        checkProcStat(data);
        checkStatm(data);
    } else if (parser == "process_name")
        checkProcessName(data);
    else if (parser == "smbios")
        checkSmbios(data);
    else if (parser == "remote_stream")
        checkRemoteStream(data);
    else if (parser == "terminate_request")
        checkTerminateRequest(data);
    else
        QFAIL(qPrintable("no parser " + parser));
}

QTEST_GUILESS_MAIN(TestFuzzInputs)
#include "test_fuzz_inputs.moc"
