#pragma once

// Process names that are not valid UTF-8 or sit next to such names, each with decoys that
// differ from it in one byte. A decoder that replaces invalid bytes gives many of them one text.

#include <QByteArray>
#include <QList>
#include <QTest>

namespace zarvik::test {

// Adds the columns QByteArray "target" and QList<QByteArray> "decoys", and one row per case:
// kernel names (at most 15 bytes) that start with stem, which should make them unique.
inline void addByteNameRows(const QByteArray& stem) {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QList<QByteArray>>("decoys");
    const QByteArray replacement = "\xef\xbf\xbd";  // U+FFFD as valid UTF-8
    QTest::newRow("byte ff") << stem + "\xff"
                             << QList<QByteArray>{stem + "\xfe", stem + "\x80", stem + replacement};
    QTest::newRow("byte fe") << stem + "\xfe" << QList<QByteArray>{stem + "\xff", stem + "\xfd"};
    QTest::newRow("byte 80") << stem + "\x80"
                             << QList<QByteArray>{stem + "\x81", stem + "\xff", stem + "\x80\x80"};
    QTest::newRow("cut sequence") << stem + "\xe2\x82"
                                  << QList<QByteArray>{stem + "\xe2\x83", stem + "\xe2",
                                                       stem + "\xe2\x82\xac"};
    QTest::newRow("literal U+FFFD")
        << stem + replacement
        << QList<QByteArray>{stem + "\xff", stem + "\xef\xbf\xbe", stem + "\xef\xbf"};
}

}  // namespace zarvik::test
