#pragma once

// The instances of a class on this computer, bound and queried the way the About window's
// collectors do it, through whichever provider serves this computer.

#include "platform/management/service/wbem.h"

#include <QHostInfo>
#include <vector>

namespace zarvik::test {

using namespace wmi;

// Raises the service's WbemError; stops the test program when Count and the objects
// delivered differ.
inline std::vector<SWbemObject> localInstancesOf(const QString& className) {
    SWbemServices services = GetObject("winmgmts:{impersonationLevel=impersonate}!\\\\" +
                                       QHostInfo::localHostName() + "\\root\\cimv2");
    SWbemObjectSet set = services.ExecQuery("Select * from " + className, "WQL", 16);
    std::vector<SWbemObject> objects;
    const int count = set.Count();
    while (auto object = set.Next())
        objects.push_back(*object);
    if (int(objects.size()) != count)
        qFatal("%s: Count %d, %d objects delivered", qPrintable(className), count,
               int(objects.size()));
    return objects;
}

}  // namespace zarvik::test
