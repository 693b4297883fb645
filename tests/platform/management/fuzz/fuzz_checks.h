#pragma once

// What each fuzzer asserts about one input; shared by the fuzzers and by the test that replays
// their kept inputs. A broken promise aborts.

#include <QByteArrayView>

namespace zarvik::test {

// Parses or fails with WbemError InvalidSyntax or InvalidNamespace; a host holds no separator.
void checkMoniker(QByteArrayView data);
// Parses or fails with Invalid query; the literal built for the text reads back as the text.
void checkWql(QByteArrayView data);
// Reads a stat line or refuses it; what it reads stays within the bytes.
void checkProcStat(QByteArrayView data);
// Reads the resident pages of a statm line or refuses it.
void checkStatm(QByteArrayView data);
// A process name decodes to text that converts back to exactly its bytes, and that a WQL literal
// carries unchanged; text that no name decodes to is refused by the inverse.
void checkProcessName(QByteArrayView data);
// Reads the memory devices of a table or refuses it.
void checkSmbios(QByteArrayView data);
// Each reader of a remote's answers reads the bytes or calls them malformed or excess, the same
// whether they arrive at once or in two pieces, takes only what it read from the front, and
// keeps no more than was asked for.
void checkRemoteStream(QByteArrayView data);
// The helper's input (lines "PID START IDENTITY"), its answer and its count argument are read
// exactly as they are written, or refused.
void checkTerminateRequest(QByteArrayView data);

}  // namespace zarvik::test
