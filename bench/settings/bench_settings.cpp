// Times the settings store on a large file: the first read of a run (the whole file is read and
// parsed) and one save (the whole file is read again and rewritten), for a file of KEYS keys of
// about 100 bytes each against one of a tenth as many, each on a fresh copy in a folder of its
// own; and the first read of a file of KEYS keys of 1 KB each, beyond the store's bound, which
// is refused without being read. Prints medians, the times of the large file and its ratio to
// the small one.
//
// Usage: zarvik_bench_settings [KEYS] [RUNS]

#include "common/bench_stats.h"
#include "platform/settings/settings_store.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <vector>

using zarvik::bench::median;
using zarvik::bench::reportTarget;
using zarvik::bench::secondsOf;

namespace {

const QString App = QStringLiteral("ZarvikV1");

QByteArray fileOf(int keys, int valueBytes) {
    const QByteArray value(valueBytes, 'v');
    QByteArray text = "[Main]\nNacinStartovanja=after\nSecondsInterval=5\n"
                      "TekuciPathPrograma=/opt/zarvik\n\n[Bulk]\n";
    for (int i = 0; i < keys; ++i)
        text += "Key" + QByteArray::number(i) + '=' + value + '\n';
    return text;
}

struct Times {
    double read = 0;
    double save = 0;
};

// One run on a fresh copy of content; stored: whether the store is to read it.
Times once(const QByteArray& content, bool stored = true) {
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    zarvik::settings::resetStoreCache();
    QDir().mkpath(home.path() + QStringLiteral("/ZarvikV1"));
    QFile file(zarvik::settings::settingsFilePath(App));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        std::abort();
    file.close();
    Times times;
    QString mode;
    times.read = secondsOf([&] {
        mode = zarvik::settings::GetSetting(App, QStringLiteral("Main"),
                                            QStringLiteral("NacinStartovanja"), QString());
    });
    bool saved = false;
    times.save = secondsOf([&] {
        saved = zarvik::settings::SaveSetting(
            App, QStringLiteral("Main"), QStringLiteral("SecondsInterval"), QStringLiteral("7"));
    });
    if (mode != (stored ? QStringLiteral("after") : QString()) || !saved)
        std::abort();
    zarvik::settings::resetStoreCache();
    return times;
}

}  // namespace

int main(int argc, char* argv[]) {
    const int keys = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const QByteArray large = fileOf(keys, 100);
    const QByteArray small = fileOf(keys / 10, 100);
    const QByteArray beyond = fileOf(keys, 1000);
    std::vector<double> largeRead, largeSave, smallRead, smallSave, beyondRead;
    for (int run = 0; run < runs; ++run) {
        const Times s = once(small);
        const Times l = once(large);
        const Times b = once(beyond, beyond.size() <= zarvik::settings::maxSettingsFileBytes);
        smallRead.push_back(s.read);
        smallSave.push_back(s.save);
        largeRead.push_back(l.read);
        largeSave.push_back(l.save);
        beyondRead.push_back(b.read);
    }
    std::printf("settings file of %d keys (%.1f MB) against %d keys: read %.3f s / %.3f s, "
                "save %.3f s / %.3f s; %.1f MB: read %.3f s\n",
                keys, double(large.size()) / 1e6, keys / 10, median(largeRead), median(smallRead),
                median(largeSave), median(smallSave), double(beyond.size()) / 1e6,
                median(beyondRead));
    bool ok = true;
    ok &= reportTarget("settings_read_beyond_bound_ms", median(beyondRead) * 1000, "<", 100);
    ok &= reportTarget("settings_read_ms", median(largeRead) * 1000, "<", 1000);
    ok &= reportTarget("settings_save_ms", median(largeSave) * 1000, "<", 1000);
    // Linear: ten times the keys costs about ten times as much, not a hundred.
    ok &= reportTarget("settings_read_ratio_to_tenth", median(largeRead) / median(smallRead),
                       "<=", 15);
    ok &= reportTarget("settings_save_ratio_to_tenth", median(largeSave) / median(smallSave),
                       "<=", 15);
    return ok ? 0 : 1;
}
