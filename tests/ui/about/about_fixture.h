/*
 * Builds the known machine as in-memory management objects and gives access to the settings file
 * that the code under test writes. Each builder returns a fresh object, so a test can change its
 * own copy with setValue() or removeValue() and then load the list through providerWith(). A
 * TemporarySettings has to exist before the first setting is read or written, because its member
 * is what redirects the configuration folder.
 */
#pragma once

// What the About window's tests share: a settings store of their own in a temporary folder,
// and a machine of exactly known management objects.

#include "platform/settings/settings_store.h"
#include "state/module1.h"
#include "support/memory_provider.h"
#include "support/temp_config_home.h"

#include <QFile>
#include <QMap>
#include <QSettings>
#include <QTest>

namespace zarvik::test {

using zarvik::test::MemoryObject;

// A settings store in a fresh temporary folder while alive, and what its file holds.
class TemporarySettings {
public:
    // The path comes from the settings code itself, so the tests look at the place that code
    // names.
    QString filePath() const { return zarvik::settings::settingsFilePath(Module1::AppName); }

    // A file that is absent or cannot be opened reads as empty, so "no file before, no file after"
    // compares as equal.
    QByteArray fileBytes() const {
        QFile file(filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A section as the file on disk holds it, read by an object of its own.
    QMap<QString, QString> section(const QString& name) const {
        // Only keys directly in the section are listed, and each value is turned into text. A
        // section that does not exist gives an empty map.
        QSettings file(filePath(), QSettings::IniFormat);
        file.beginGroup(name);
        QMap<QString, QString> values;
        for (const QString& key : file.childKeys())
            values.insert(key, file.value(key).toString());
        return values;
    }

private:
    // Holds the redirection of XDG_CONFIG_HOME, which ends with this object. As the earlier value
    // is put back then, two of these must end in the reverse order of their creation.
    TempConfigHome home_;
};

// The variant's type stays qint64 whatever literal is passed; a bare 18 would make it an int.
inline QVariant integer(qint64 value) {
    return QVariant::fromValue(value);
}

// Keeps the type at quint64, which sizes such as 8589934592 need: they do not fit in 32 bits.
inline QVariant unsignedInteger(quint64 value) {
    return QVariant::fromValue(value);
}

// Replaces the value in place, so the property keeps its position; the name must match in case. A
// name not found is appended as a new property.
inline void setValue(MemoryObject& object, const QString& name, const QVariant& value) {
    for (auto& property : object.properties) {
        if (property.first == name) {
            property.second = value;
            return;
        }
    }
    object.properties.append({name, value});
}

// Takes the property away altogether, which differs from setting it to a null value. A name not
// found changes nothing.
inline void removeValue(MemoryObject& object, const QString& name) {
    object.properties.removeIf([&](const auto& property) { return property.first == name; });
}

// The caption ends in a blank on purpose for the expected line: together with the separator it
// gives the two blanks in "Zarvik OS 12  [6.1.7601]".
inline MemoryObject operatingSystem() {
    return {QStringLiteral("Win32_OperatingSystem"),
            {{QStringLiteral("CSName"), QStringLiteral("PC1")},
             {QStringLiteral("Caption"), QStringLiteral("Zarvik OS 12 ")},
             {QStringLiteral("BuildNumber"), QStringLiteral("7601")},
             {QStringLiteral("Version"), QStringLiteral("6.1.7601")},
             {QStringLiteral("BuildType"), QStringLiteral("Multiprocessor Free")},
             {QStringLiteral("OSProductSuite"), unsignedInteger(256)},
             {QStringLiteral("OSArchitecture"), QStringLiteral("64-bit")},
             {QStringLiteral("OSType"), integer(18)},
             {QStringLiteral("ServicePackMajorVersion"), integer(3)},
             {QStringLiteral("ServicePackMinorVersion"), integer(0)}},
            {},
            {}};
}

// The three leading blanks of the name belong to the value and appear again in the expected
// processor line.
inline MemoryObject processor() {
    return {QStringLiteral("Win32_Processor"),
            {{QStringLiteral("Manufacturer"), QStringLiteral("GenuineZarvik")},
             {QStringLiteral("Name"), QStringLiteral("   Zarvik Core @ 3.20GHz")},
             {QStringLiteral("Description"), QStringLiteral("x64 Family 6 Model 58 Stepping 9")},
             {QStringLiteral("ProcessorId"), QStringLiteral("BFEBFBFF000306A9")},
             {QStringLiteral("Architecture"), integer(9)},
             {QStringLiteral("AddressWidth"), integer(64)},
             {QStringLiteral("NumberOfCores"), integer(4)},
             {QStringLiteral("DataWidth"), integer(64)},
             {QStringLiteral("Family"), integer(198)},
             {QStringLiteral("MaxClockSpeed"), integer(3201)}},
            {},
            {}};
}

// Module 1 and module 2 differ in every value, so that an index mix-up shows.
inline MemoryObject memoryModule(int n) {
    // Any number but 1 gets the second set of values; only name and serial number follow n. The
    // capacities are 8 and 4 times 1024^3 bytes, and the second manufacturer is a null string.
    const bool first = n == 1;
    return {QStringLiteral("Win32_PhysicalMemory"),
            {{QStringLiteral("Capacity"), unsignedInteger(first ? 8589934592 : 4294967296)},
             {QStringLiteral("Manufacturer"), first ? QStringLiteral("Maker A") : QString()},
             {QStringLiteral("Name"), QStringLiteral("Physical Memory %1").arg(n)},
             {QStringLiteral("SerialNumber"), QStringLiteral("000%1").arg(n)},
             {QStringLiteral("Speed"), integer(first ? 1600 : 1333)},
             {QStringLiteral("MemoryType"), integer(first ? 24 : 0)},
             {QStringLiteral("TotalWidth"), integer(first ? 64 : 72)}},
            {},
            {}};
}

// The physical and logical processor counts in the processor line, 1 and 8, come from here; the
// core count comes from processor().
inline MemoryObject computerSystem() {
    return {QStringLiteral("Win32_ComputerSystem"),
            {{QStringLiteral("NumberOfProcessors"), integer(1)},
             {QStringLiteral("NumberOfLogicalProcessors"), integer(8)},
             {QStringLiteral("PCSystemType"), integer(2)},
             {QStringLiteral("SystemType"), QStringLiteral("x64-based PC")}},
            {},
            {}};
}

// One operating system, one processor, two memory modules, one computer system.
inline QList<MemoryObject> standardMachine() {
    // Tests change objects by index, so the order counts: index 2 is the first memory module.
    return {operatingSystem(), processor(), memoryModule(1), memoryModule(2), computerSystem()};
}

// Adds the objects in list order to a new provider. Ownership is shared, so a test can keep its
// pointer and still change or question the provider while it is in use.
inline std::shared_ptr<zarvik::test::MemoryProvider>
providerWith(const QList<MemoryObject>& objects) {
    auto provider = std::make_shared<zarvik::test::MemoryProvider>();
    for (const MemoryObject& object : objects)
        provider->addObject(object);
    return provider;
}

}  // namespace zarvik::test
