// The version the program shows is the one its AppStream metadata announces as the newest
// release, so a release bumps both or the suite fails.

#include "state/version.h"

#include <QDate>
#include <QFile>
#include <QTest>
#include <QVersionNumber>
#include <QXmlStreamReader>

using namespace zarvik;

namespace {

struct Release {
    QString version;
    QDate date;
};

// Every <release> of the metadata file, in the file's order; empty when it cannot be read.
QList<Release> releasesOf(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QList<Release> releases;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"release")
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        releases.append(
            {attributes.value(QLatin1String("version")).toString(),
             QDate::fromString(attributes.value(QLatin1String("date")).toString(), Qt::ISODate)});
    }
    if (xml.hasError())
        *error = xml.errorString();
    return releases;
}

}  // namespace

class TestVersion : public QObject {
    Q_OBJECT

private slots:
    void programVersionIsTheNewestRelease();
};

void TestVersion::programVersionIsTheNewestRelease() {
    QString error;
    const QList<Release> releases = releasesOf(QStringLiteral(ZARVIK_METAINFO), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(!releases.isEmpty(), "the metadata lists no release");

    // AppStream wants the newest release first; check that too, by date and by version.
    const Release& newest = releases.first();
    for (const Release& release : releases) {
        QVERIFY2(release.date.isValid(), qPrintable(release.version + " has no valid date"));
        QVERIFY(release.date <= newest.date);
        QVERIFY(QVersionNumber::fromString(release.version) <=
                QVersionNumber::fromString(newest.version));
    }
    QCOMPARE(Module1::ProgramVersion, newest.version);
}

QTEST_GUILESS_MAIN(TestVersion)
#include "test_version.moc"
