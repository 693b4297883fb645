#pragma once

// Runs one function of the running test program again in a process of its own, with the
// environment variable marker set and a limit the test cannot lift: how a test checks what
// happens when the program may hold only a few open files.

#include <QByteArray>
#include <QString>

namespace zarvik::test {

struct Rerun {
    bool finished = false;  // ran to its end within the time allowed
    int exitCode = -1;
    QByteArray output;  // standard output and error together
};

// The test function testFunction again, with marker=1 in its environment and both the soft
// and the hard limit of open files at openFiles. With oneProcessor, the rerun may run on one
// processor only, so that Qt starts no threads of its own to paint with: a thread that starts
// while the test holds every descriptor cannot make its event loop and ends the program.
Rerun rerunWithOpenFileLimit(const QString& testFunction, const QString& marker, int openFiles,
                             bool oneProcessor = false);

}  // namespace zarvik::test
