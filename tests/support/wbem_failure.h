#pragma once

// A management call that fails where a test needs it to work (its server or its processes
// could not be reached) fails that test function with the error, instead of ending the whole
// test program with an exception that Qt Test does not catch. At the test's boundary:
//
//   void TestX::lists() try {
//       ...
//   } catch (const WbemError& error) {
//       failOn(error);
//   }

#include "platform/management/service/wbem.h"

#include <QString>
#include <QTest>
#include <source_location>

namespace zarvik::test {

inline void failOn(const wmi::WbemError& error,
                   std::source_location where = std::source_location::current()) {
    const QString message =
        QStringLiteral("the call failed: %1 [0x%2]")
            .arg(error.description(), QString::number(error.code(), 16).toUpper());
    QTest::qFail(qPrintable(message), where.file_name(), int(where.line()));
}

}  // namespace zarvik::test
