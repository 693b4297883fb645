// Uses the settings store from a process of its own, as another run of the program would.
// Every argument after the command is hex of the bytes it stands for, and values in and out are
// those bytes (support/probe.h).
//   zarvik_settings_probe get APP SECTION KEY DEFAULT   prints the value
//   zarvik_settings_probe save APP SECTION KEY          saves standard input; exit 1 if not saved
//   zarvik_settings_probe keys APP                      prints every key that Qt's own INI reader
//                                                       finds in the file (not the store), one a
//                                                       line
#include "platform/settings/settings_store.h"
#include "platform/text/byte_text.h"

#include <QFile>
#include <QSettings>
#include <cstdio>

using namespace zarvik;
using namespace zarvik::settings;

namespace {

QString decode(const QByteArray& bytes) {
    return text::decodeBytes(bytes);
}

QString arg(char* hex) {
    return decode(QByteArray::fromHex(hex));
}

void print(const QString& text) {
    const QByteArray bytes = text::encodeBytes(text).value_or(text.toUtf8());
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    const QString command = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    if (command == QLatin1String("get") && argc == 6) {
        print(GetSetting(arg(argv[2]), arg(argv[3]), arg(argv[4]), arg(argv[5])));
        return 0;
    }
    if (command == QLatin1String("save") && argc == 5) {
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly))
            return 2;
        const QString value = decode(input.readAll());
        return SaveSetting(arg(argv[2]), arg(argv[3]), arg(argv[4]), value) ? 0 : 1;
    }
    if (command == QLatin1String("keys") && argc == 3) {
        const QSettings file(zarvik::settings::settingsFilePath(arg(argv[2])),
                             QSettings::IniFormat);
        print(file.allKeys().join(QLatin1Char('\n')));
        return 0;
    }
    std::fputs("usage: zarvik_settings_probe get APP SECTION KEY DEFAULT | save APP SECTION KEY | "
               "keys APP\n",
               stderr);
    return 2;
}
