/*
 * Plays the remote side of a process listing: hand-built answers go into the readers, and their
 * statuses and records are compared with what each answer should give. The readers share one
 * calling pattern: bytes are appended to a buffer, read() is called on it, and more bytes follow
 * only while the status is NeedMore. Listings, cmdlines and batch replies are also fed in small
 * pieces, since the verdict must not depend on where a connection cuts the stream. The helpers
 * build well-formed stat, statm and batch text, so a row shows only what it adds or breaks. The
 * last tests go the other way and check the exact text of requests.
 */
#include "platform/management/remote/remote_requests.h"
#include "platform/management/remote/remote_script.h"
#include "platform/management/remote/remote_stream.h"
#include "platform/text/byte_text.h"

#include <QTest>

using namespace zarvik::wmi::remote;
using zarvik::wmi::maxCmdlineBytes;

namespace {

// A stat file as the kernel writes it, 52 fields.
QByteArray statFile(qint64 pid, const QByteArray& comm, char state = 'S', quint64 start = 100) {
    // The name takes the second field, so the state is field 3 and the eighteen numbers after it
    // are fields 4 to 21. That puts start in field 22 and 1000 and 5 in fields 23 and 24.
    QByteArray fields = QByteArray(1, state) + " 1 1 1 0 -1 4194304 0 0 0 0 0 0 0 0 20 0 1 0 " +
                        QByteArray::number(start) + " 1000 5";
    // Fills fields 25 to 52 with zeros, 28 of them. Each brings its own leading blank, so none is
    // left at the end of the line.
    for (int i = 25; i <= 52; ++i)
        fields += " 0";
    return QByteArray::number(pid) + " (" + comm + ") " + fields + '\n';
}

// A statm file, told apart by its resident pages.
QByteArray statmFile(qint64 resident) {
    return "2573 " + QByteArray::number(resident) + " 1376 220 0 1310 0\n";
}

// A process as the script sends it: its stat file, then its statm file.
QByteArray files(qint64 pid, const QByteArray& comm) {
    // The resident pages are ten times the PID, so a statm attached to the wrong process shows up:
    // PID 20 must come back with 200, PID 3 with 30.
    return statFile(pid, comm) + statmFile(pid * 10);
}

// Announces the number of paths, then gives one path a line. batch({1, 20}) yields "B 2",
// "/proc/1/stat" and "/proc/20/stat". The count is that of the list, duplicates included, so
// batch({1, 1}) announces two.
QByteArray batch(const QList<qint64>& pids) {
    QByteArray text = "B " + QByteArray::number(pids.size()) + '\n';
    for (qint64 pid : pids)
        text += "/proc/" + QByteArray::number(pid) + "/stat\n";
    return text;
}

struct Listing {
    // Starts as NeedMore because the feeding loop runs only in that state.
    ReadStatus status = ReadStatus::NeedMore;
    std::vector<StatRecord> records;
};

// Feeds the stream in pieces of the given size, as a connection may deliver it.
Listing readListing(const QByteArray& stream, qsizetype piece) {
    ListingReader reader;
    Listing result;
    // The reader and the buffer both outlive a single piece, so a line cut between two pieces is
    // completed by the next one.
    QByteArray buffer;
    // Stops at the first status other than NeedMore, so a verdict reached early is not overwritten
    // by later bytes. What is returned after a stream has run out is the reader's last word,
    // possibly still NeedMore.
    for (qsizetype at = 0; at < stream.size() && result.status == ReadStatus::NeedMore;
         at += piece) {
        buffer += stream.mid(at, piece);
        result.status = reader.read(buffer, result.records);
    }
    return result;
}

}  // namespace

Q_DECLARE_METATYPE(QList<qint64>)
Q_DECLARE_METATYPE(QList<bool>)

class TestRemoteStream : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a test with its table by name alone: it calls the slot ending in _data to fill
    // the rows, then runs the test once for each row. Renaming one without the other leaves QFETCH
    // with no data to fetch.
    void readsListing_data();
    void readsListing();
    void rejectsListing_data();
    void rejectsListing();
    void boundsListing_data();
    void boundsListing();
    void boundsListingMemory_data();
    void boundsListingMemory();
    void readsCmdlines();
    void rejectsCmdlines_data();
    void rejectsCmdlines();
    void boundsCmdlines_data();
    void boundsCmdlines();
    void readsReadyLine_data();
    void readsReadyLine();
    void readsBatchReply_data();
    void readsBatchReply();
    void batchRequestIsSplitIntoLines();
    void namedRequestCarriesHexOnly_data();
    void namedRequestCarriesHexOnly();
    void sudoWordsKeepEveryByte();
};

void TestRemoteStream::readsListing_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QList<qint64>>("pids");
    QTest::addColumn<QList<QByteArray>>("comms");
    QTest::addColumn<QList<bool>>("statms");  // whether each record has its statm

    // The PIDs are deliberately not ascending: records follow the order of the batch, not that of
    // the numbers.
    QTest::newRow("plain") << batch({1, 20, 3}) + files(1, "init") + files(20, "sh") +
                                  files(3, "cat") + "E\n"
                           << QList<qint64>{1, 20, 3} << QList<QByteArray>{"init", "sh", "cat"}
                           << QList<bool>{true, true, true};
    // A listed process without a record has ended and is passed over. Of 1 to 4 only 2 and 4
    // answer, and the listing is still Done.
    QTest::newRow("ended meanwhile")
        << batch({1, 2, 3, 4}) + files(2, "b") + files(4, "d") + "E\n"
        << QList<qint64>{2, 4} << QList<QByteArray>{"b", "d"} << QList<bool>{true, true};
    QTest::newRow("all ended") << batch({5}) + "E\n"
                               << QList<qint64>{} << QList<QByteArray>{} << QList<bool>{};
    // A new batch may start where the records of the one before end; only the E line closes the
    // listing, and the records of both batches are kept.
    QTest::newRow("two batches") << batch({1}) + files(1, "a") + batch({2}) + files(2, "b") + "E\n"
                                 << QList<qint64>{1, 2} << QList<QByteArray>{"a", "b"}
                                 << QList<bool>{true, true};
    // A process that ended between its stat and its statm.
    QTest::newRow("statm missing")
        << batch({1, 2, 3}) + statFile(1, "a") + files(2, "b") + statFile(3, "c") + "E\n"
        << QList<qint64>{1, 2, 3} << QList<QByteArray>{"a", "b", "c"}
        << QList<bool>{false, true, false};
    QTest::newRow("statm missing before batch")
        << batch({1}) + statFile(1, "a") + batch({2}) + files(2, "b") + "E\n"
        << QList<qint64>{1, 2} << QList<QByteArray>{"a", "b"} << QList<bool>{false, true};
    // Names that try to end their record early, to start one of another path or to pass for
    // a statm.
    QTest::newRow("forged record")
        << batch({7, 8}) + files(7, "x) S 1\n8 (y") + files(8, "z") + "E\n"
        << QList<qint64>{7, 8} << QList<QByteArray>{"x) S 1\n8 (y", "z"} << QList<bool>{true, true};
    // With this name the stat file holds a line "E" and a line "B 1" of its own. Taking either at
    // its word would end the listing early or open a batch nobody sent.
    QTest::newRow("forged end") << batch({7}) + files(7, "\nE\nB 1\n") + "E\n"
                                << QList<qint64>{7} << QList<QByteArray>{"\nE\nB 1\n"}
                                << QList<bool>{true};
    // Both names hold a line of seven numbers, the shape of a statm. Process 7 has no real one and
    // must be left without; process 8 has one and must get that, not the line in its name.
    QTest::newRow("forged statm") << batch({7, 8}) + statFile(7, "x)\n1 2 3 4 0 5 0\n") +
                                         files(8, "\n1 2 3 4 0 5 0") + "E\n"
                                  << QList<qint64>{7, 8}
                                  << QList<QByteArray>{"x)\n1 2 3 4 0 5 0\n", "\n1 2 3 4 0 5 0"}
                                  << QList<bool>{false, true};
    // Gives "9 () () S ...". A name ends at the last closing parenthesis, as no later field holds
    // one; stopping at the first would make this name empty.
    QTest::newRow("parentheses") << batch({9}) + files(9, ") (") + "E\n"
                                 << QList<qint64>{9} << QList<QByteArray>{") ("}
                                 << QList<bool>{true};
    // A name of 28 bytes, well over the 15 of an ordinary process, is accepted. The rejected row
    // with 80 bytes marks the other side.
    QTest::newRow("kernel worker")
        << batch({10}) + files(10, "kworker/u16:2-events_unbound") + "E\n"
        << QList<qint64>{10} << QList<QByteArray>{"kworker/u16:2-events_unbound"}
        << QList<bool>{true};
}

void TestRemoteStream::readsListing() {
    QFETCH(QByteArray, stream);
    QFETCH(QList<qint64>, pids);
    QFETCH(QList<QByteArray>, comms);
    QFETCH(QList<bool>, statms);
    // Single bytes put a cut at every possible place, sevens cut most lines somewhere inside, and
    // the full size delivers everything in one read.
    for (qsizetype piece : {qsizetype(1), qsizetype(7), stream.size()}) {
        const Listing listing = readListing(stream, piece);
        QCOMPARE(listing.status, ReadStatus::Done);
        // A failed QCOMPARE leaves the function, so the indexing below never runs past a list of
        // records that came out too short.
        QCOMPARE(qsizetype(listing.records.size()), pids.size());
        for (qsizetype i = 0; i < pids.size(); ++i) {
            QCOMPARE(listing.records[i].pid, pids[i]);
            // Records are kept without the line break that ends them, while line breaks inside a
            // name stay; hence one byte is chopped from the expected text.
            QCOMPARE(listing.records[i].stat, statFile(pids[i], comms[i]).chopped(1));
            QCOMPARE(listing.records[i].statm.has_value(), statms[i]);
            if (statms[i])
                QCOMPARE(*listing.records[i].statm, statmFile(pids[i] * 10).chopped(1));
        }
    }
}

void TestRemoteStream::rejectsListing_data() {
    QTest::addColumn<QByteArray>("stream");

    QTest::newRow("garbage") << QByteArray("hello\n");
    // The length is given because the text starts with a zero byte, where a plain C string would
    // already end.
    QTest::newRow("binary") << QByteArray("\0\1\2\xff\n", 5);
    QTest::newRow("zero count") << QByteArray("B 0\nE\n");
    // Twenty digits do not fit 64 bits, so this is no number at all and Malformed. The eleven
    // digits of "huge count" do fit and are answered with Excess instead.
    QTest::newRow("count beyond any number") << QByteArray("B 99999999999999999999\n");
    QTest::newRow("signed count") << QByteArray("B -1\n");
    QTest::newRow("bad path") << QByteArray("B 1\n/etc/passwd\n");
    QTest::newRow("pid zero") << QByteArray("B 1\n/proc/0/stat\n");
    QTest::newRow("leading zero") << QByteArray("B 1\n/proc/01/stat\n");
    // No record follows, so the second path itself must be refused.
    QTest::newRow("duplicate path") << batch({1, 1});
    QTest::newRow("record not listed") << batch({1}) + statFile(2, "a") + "E\n";
    // Matching process 2 passes over 1 as ended, so a record for 1 can no longer follow.
    QTest::newRow("record out of order") << batch({1, 2}) + statFile(2, "b") + statFile(1, "a");
    QTest::newRow("record twice") << batch({1}) + statFile(1, "a") + statFile(1, "a");
    QTest::newRow("no parenthesis") << batch({1}) + QByteArray(100, '1') + "E\n";
    QTest::newRow("name too long") << batch({1}) + statFile(1, QByteArray(80, 'n')) + "E\n";
    // No line break ever comes. Asking for more would wait forever and let the buffer grow, so the
    // length alone has to end the reading. The endless header, statm and blanks probe the same
    // rule in other states of the reader.
    QTest::newRow("endless line") << batch({1}) + "1 (a) " + QByteArray(10000, '0');
    QTest::newRow("endless header") << QByteArray(10000, 'B');
    QTest::newRow("junk after batch") << batch({1}) + statFile(1, "a") + "X\n";
    QTest::newRow("junk after statm") << batch({1}) + files(1, "a") + "X\n";
    // After process 1 has had its statm, the next thing may be the stat of 2, a batch or the end,
    // but not a second statm.
    QTest::newRow("statm without stat") << batch({1, 2}) + files(1, "a") + statmFile(5) + "E\n";
    QTest::newRow("statm first") << batch({1}) + statmFile(5) + statFile(1, "a") + "E\n";
    QTest::newRow("endless statm") << batch({1}) + statFile(1, "a") + QByteArray(300, '1');
    QTest::newRow("endless blanks") << batch({1}) + statFile(1, "a") + QByteArray(300, ' ');
    QTest::newRow("empty line after stat") << batch({1}) + statFile(1, "a") + "\nE\n";
}

void TestRemoteStream::rejectsListing() {
    QFETCH(QByteArray, stream);
    QCOMPARE(readListing(stream, stream.size()).status, ReadStatus::Malformed);
    // Byte by byte the reader sees each prefix of the stream first; it may ask for more on those,
    // but must come to the same verdict.
    QCOMPARE(readListing(stream, 1).status, ReadStatus::Malformed);
}

// A listing holds at most as many rows as a computer can have processes; the count of a batch
// tells at once.
void TestRemoteStream::boundsListing_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("status");

    const QByteArray most = QByteArray::number(zarvik::wmi::pidMaxLimit);
    // The count is exactly at the limit and accepted. The stream stops after one path, so the
    // answer is NeedMore rather than Done.
    QTest::newRow("the most rows") << "B " + most + "\n/proc/1/stat\n" << int(ReadStatus::NeedMore);
    QTest::newRow("one row more") << "B " + QByteArray::number(zarvik::wmi::pidMaxLimit + 1) + '\n'
                                  << int(ReadStatus::Excess);
    QTest::newRow("huge count") << QByteArray("B 99999999999\n") << int(ReadStatus::Excess);
    // The rows of all batches add up: one from the first and pidMaxLimit from the second are one
    // too many, though neither count is over the limit alone.
    QTest::newRow("more in a later batch") << batch({1}) + statFile(1, "a") + "B " + most + '\n'
                                           << int(ReadStatus::Excess);
}

void TestRemoteStream::boundsListing() {
    QFETCH(QByteArray, stream);
    QFETCH(int, status);
    QCOMPARE(int(readListing(stream, stream.size()).status), status);
    QCOMPARE(int(readListing(stream, 1).status), status);
}

void TestRemoteStream::boundsListingMemory_data() {
    QTest::addColumn<qint64>("limitBeyond");  // bytes beyond what the listing's processes take
    QTest::addColumn<bool>("withFullName");
    QTest::addColumn<int>("status");
    QTest::newRow("exactly the limit") << qint64(0) << false << int(ReadStatus::Done);
    QTest::newRow("one byte short") << qint64(-1) << false << int(ReadStatus::TooLarge);
    QTest::newRow("full name within the limit") << qint64(0) << true << int(ReadStatus::Done);
    QTest::newRow("full name beyond the limit") << qint64(-1) << true << int(ReadStatus::TooLarge);
}

// One listing holds no more of this program's memory than its limit: each path, each listed
// process and each unit of its name count as they are read, the full names that follow the
// listing included.
void TestRemoteStream::boundsListingMemory() {
    QFETCH(qint64, limitBeyond);
    QFETCH(bool, withFullName);
    QFETCH(int, status);
    QList<qint64> pids;
    QByteArray records;
    for (qint64 pid = 1; pid <= 10; ++pid) {
        pids << pid;
        // "zk" and the six digits of 100001 to 100010 make 8 characters for each of the ten names,
        // the 8 in the limit below.
        records += files(pid, "zk" + QByteArray::number(100000 + pid));  // 8 characters
    }
    // Fifteen bytes are all a kernel name can hold, so this one may be cut short and the full name
    // has to come from the cmdline.
    const QByteArray longComm = "zkfifteenchars1";
    const QByteArray cmdline = "/usr/bin/zkfifteenchars1-and-more";  // its name: 24 characters
    if (withFullName) {
        pids << 11;
        records += files(11, longComm);
    }
    // The exact cost of the ten short processes. The eleventh adds its path, its row and 24 name
    // units: 15 already count with the listing, and the other 9 only when the full name arrives.
    // One byte less therefore fails in the follow-up, not in the listing.
    qint64 limit = 10 * (listingPathBytes + listingRowBytes + 8 * listingNameUnitBytes);
    if (withFullName)
        limit += listingPathBytes + listingRowBytes + 24 * listingNameUnitBytes;
    std::size_t rows = 0;
    std::optional<zarvik::wmi::WbemError> failure;
    bool done = false;
    // The handler refers to the locals above, so they must be declared before it and outlive the
    // request.
    ListingHandler handler{
        [&](std::vector<zarvik::wmi::ProcessFacts> facts) { rows += facts.size(); },
        [&](const std::optional<zarvik::wmi::WbemError>& error) {
            done = true;
            failure = error;
        }};
    ListRequest listing(4096, handler, limit + limitBeyond);
    QByteArray buffer = batch(pids) + records + "E\n";
    ReadStatus read = listing.read(buffer);
    // The listing must be Done before finish() is asked for the follow-up, and the bytes of the
    // answer then go to the follow-up's own reader. Without a full name to fetch, the ten rows
    // have reached the handler by the time read() returns.
    if (withFullName) {
        QCOMPARE(read, ReadStatus::Done);
        std::optional<FollowUp> next = listing.finish();
        QVERIFY(next);
        // Writes the cmdline as the script would: a blank and two hex digits a byte, the zero byte
        // that ends the argument included, so "/us" becomes " 2f 75 73".
        QByteArray hex;
        for (const char byte : cmdline + '\0')
            hex += ' ' + QByteArray(1, byte).toHex();
        buffer = "c 11\n" + hex + "\n.\nE\n";
        read = next->second->read(buffer);
    }
    QCOMPARE(int(read), status);
    if (read == ReadStatus::Done)
        QCOMPARE(rows, withFullName ? std::size_t(11) : std::size_t(10));
}

void TestRemoteStream::readsCmdlines() {
    // Process 5 answers in two hex lines that join into one cmdline of ten bytes. The x under 6
    // means it ended and leaves no record, while the bare point under 7 closes an empty cmdline,
    // which is a record.
    const QByteArray stream = "c 5\n 2f 62 69 6e 2f 61 00 2d\n 78 00\n.\nc 6\nx\nc 7\n.\nE\n";
    CmdlineReader reader({5, 6, 7});
    std::vector<CmdlineRecord> records;
    QByteArray buffer;
    ReadStatus status = ReadStatus::NeedMore;
    for (char c : stream) {
        buffer += c;
        status = reader.read(buffer, records);
        if (status != ReadStatus::NeedMore)
            break;
    }
    QCOMPARE(status, ReadStatus::Done);
    QCOMPARE(records.size(), std::size_t(2));  // 6 had ended
    QCOMPARE(records[0].pid, 5);
    // The arguments are separated by zero bytes, so the expected value needs its length of 10 to
    // reach past the first.
    QCOMPARE(records[0].cmdline, QByteArray("/bin/a\0-x\0", 10));
    QCOMPARE(records[1].pid, 7);
    QCOMPARE(records[1].cmdline, QByteArray());
}

void TestRemoteStream::rejectsCmdlines_data() {
    QTest::addColumn<QByteArray>("stream");

    // Bytes need a "c" line before them, or they would belong to no process.
    QTest::newRow("no header") << QByteArray(" 61\n.\nE\n");
    QTest::newRow("bad hex") << QByteArray("c 5\n 6g\n");
    // Only lower-case digits in pairs count, one blank before each pair and nothing after the
    // last; the rows below break one of these at a time.
    QTest::newRow("upper hex") << QByteArray("c 5\n 6A\n");
    QTest::newRow("odd digits") << QByteArray("c 5\n 612\n");
    QTest::newRow("text") << QByteArray("c 5\nhello\n");
    QTest::newRow("bad pid") << QByteArray("c x\n");
    QTest::newRow("empty line") << QByteArray("c 5\n\n");
    QTest::newRow("blanks only") << QByteArray("c 5\n   \n");
    QTest::newRow("two blanks") << QByteArray("c 5\n 61  62\n");
    QTest::newRow("trailing blank") << QByteArray("c 5\n 61 \n");
    QTest::newRow("no blank") << QByteArray("c 5\n6162\n");
}

void TestRemoteStream::rejectsCmdlines() {
    QFETCH(QByteArray, stream);
    CmdlineReader reader({5});
    std::vector<CmdlineRecord> records;
    QCOMPARE(reader.read(stream, records), ReadStatus::Malformed);
}

namespace {

// od's lines for bytes times 'a'.
QByteArray hexLines(qsizetype bytes) {
    // A full line has 16 bytes, " 61" being one 'a'. For 17 bytes the result is a full line and "
    // 61" on its own; for 16 there is no second line, and no empty one either, which the reader
    // would refuse.
    const QByteArray full = QByteArray(" 61").repeated(16) + '\n';
    return full.repeated(bytes / 16) + QByteArray(" 61").repeated(bytes % 16) +
           (bytes % 16 ? "\n" : "");
}

}  // namespace

// An answer holds a record only for a PID asked for, once, in the order asked, and no cmdline
// longer than a program's arguments can be.
void TestRemoteStream::boundsCmdlines_data() {
    QTest::addColumn<QList<qint64>>("asked");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("records");

    QTest::newRow("as asked") << QList<qint64>{5, 6} << QByteArray("c 5\n 61\n.\nc 6\n.\nE\n")
                              << int(ReadStatus::Done) << 2;
    QTest::newRow("some not answered")
        << QList<qint64>{5, 6, 7} << QByteArray("c 6\n.\nE\n") << int(ReadStatus::Done) << 1;
    QTest::newRow("not asked") << QList<qint64>{5} << QByteArray("c 6\n 61\n.\nE\n")
                               << int(ReadStatus::Excess) << 0;
    QTest::newRow("twice") << QList<qint64>{5} << QByteArray("c 5\n 61\n.\nc 5\n 61\n.\nE\n")
                           << int(ReadStatus::Excess) << 1;
    // An x uses up its PID just as a record does, so a later answer for 5 is one too many although
    // nothing was recorded.
    QTest::newRow("twice, ended first")
        << QList<qint64>{5} << QByteArray("c 5\nx\nc 5\n 61\n.\nE\n") << int(ReadStatus::Excess)
        << 0;
    // Answering 6 passes over 5, so only the record of 6 is kept and the late 5 ends the reading.
    QTest::newRow("out of order") << QList<qint64>{5, 6} << QByteArray("c 6\n.\nc 5\n.\nE\n")
                                  << int(ReadStatus::Excess) << 1;
    // The first "c 7" decides; the other 999 repeats must not add records or time.
    QTest::newRow("endless records")
        << QList<qint64>{5} << "c 5\n.\n" + QByteArray("c 7\n 61\n.\n").repeated(1000)
        << int(ReadStatus::Excess) << 1;
    QTest::newRow("nothing asked")
        << QList<qint64>{} << QByteArray("c 1\n.\nE\n") << int(ReadStatus::Excess) << 0;
    QTest::newRow("the longest cmdline")
        << QList<qint64>{5} << "c 5\n" + hexLines(maxCmdlineBytes) + ".\nE\n"
        << int(ReadStatus::Done) << 1;
    // A cmdline over the limit is not shortened to fit: the reading ends with Excess and no record
    // of it is kept.
    QTest::newRow("one byte longer")
        << QList<qint64>{5} << "c 5\n" + hexLines(maxCmdlineBytes + 1) + ".\nE\n"
        << int(ReadStatus::Excess) << 0;
    // The closing point never comes, so the limit has to act while the bytes are still arriving.
    QTest::newRow("endless cmdline") << QList<qint64>{5} << "c 5\n" + hexLines(2 * maxCmdlineBytes)
                                     << int(ReadStatus::Excess) << 0;
}

void TestRemoteStream::boundsCmdlines() {
    QFETCH(QList<qint64>, asked);
    QFETCH(QByteArray, stream);
    QFETCH(int, status);
    QFETCH(int, records);
    // Whole, and in pieces as a connection delivers them.
    for (qsizetype piece : {stream.size(), qsizetype(4096), qsizetype(3)}) {
        // Three bytes at a time, a stream of this length would take over 33,000 reads. Such rows
        // are still cut by the pieces of 4096.
        if (piece == 3 && stream.size() > 100000)
            continue;
        CmdlineReader reader(asked);
        std::vector<CmdlineRecord> read;
        QByteArray buffer;
        ReadStatus result = ReadStatus::NeedMore;
        for (qsizetype at = 0; at < stream.size() && result == ReadStatus::NeedMore; at += piece) {
            // sliced() requires a range inside the view, unlike mid(), which clamps; so the last
            // piece is limited to the bytes left.
            buffer += QByteArrayView(stream).sliced(at, qMin(piece, stream.size() - at));
            result = reader.read(buffer, read);
        }
        QCOMPARE(int(result), status);
        QCOMPARE(int(read.size()), records);
        // Holds whatever the status was: even a reading that ended with Excess may leave behind
        // only records that were asked for and fit.
        for (const CmdlineRecord& record : read) {
            QVERIFY(asked.contains(record.pid));
            QVERIFY(record.cmdline.size() <= maxCmdlineBytes);
        }
    }
}

void TestRemoteStream::readsReadyLine_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("hasProc");
    QTest::addColumn<qint64>("pageSize");

    QTest::newRow("ready") << QByteArray("ZARVIK-READY 1 4096\n") << int(ReadStatus::Done) << true
                           << qint64(4096);
    // A page size of 0 is accepted and passed on, so whoever uses pageSize() has to expect it.
    QTest::newRow("unknown page") << QByteArray("ZARVIK-READY 1 0\n") << int(ReadStatus::Done)
                                  << true << qint64(0);
    // Lines before the ready line, empty ones included, are skipped.
    QTest::newRow("after chatter") << QByteArray("Welcome\n\nZARVIK-READY 1 65536\n")
                                   << int(ReadStatus::Done) << true << qint64(65536);
    // Done says only that the answer is complete; whether there is a proc to read has to be asked
    // of hasProc().
    QTest::newRow("no proc") << QByteArray("ZARVIK-NOPROC\n") << int(ReadStatus::Done) << false
                             << qint64(0);
    QTest::newRow("partial") << QByteArray("ZARVIK-REA") << int(ReadStatus::NeedMore) << false
                             << qint64(0);
    // The page size must be digits to the end. No leading 4 is salvaged from "4k", and the reader
    // keeps its initial values.
    QTest::newRow("bad page") << QByteArray("ZARVIK-READY 1 4k\n") << int(ReadStatus::Malformed)
                              << false << qint64(0);
    // 80,000 bytes without a ready line: skipping has a bound, or a talkative login would keep the
    // reader waiting forever.
    QTest::newRow("endless chatter") << QByteArray("chatter\n").repeated(10000)
                                     << int(ReadStatus::Malformed) << false << qint64(0);
}

void TestRemoteStream::readsReadyLine() {
    QFETCH(QByteArray, stream);
    QFETCH(int, status);
    QFETCH(bool, hasProc);
    QFETCH(qint64, pageSize);
    ReadyReader reader;
    QCOMPARE(int(reader.read(stream)), status);
    QCOMPARE(reader.hasProc(), hasProc);
    QCOMPARE(reader.pageSize(), pageSize);
}

void TestRemoteStream::readsBatchReply_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<int>>("results");

    QTest::newRow("one per process") << QByteArray("t 0\nt 9\nt 2\nt 8\n") << 4
                                     << int(ReadStatus::Done) << QList<int>{0, 9, 2, 8};
    // A finished line counts at once and its result can be read while the rest is awaited.
    QTest::newRow("not all yet") << QByteArray("t 0\nt") << 2 << int(ReadStatus::NeedMore)
                                 << QList<int>{0};
    // Reading stops after count lines. The "B 1" belongs to the next answer, so it must be neither
    // taken for a result nor called malformed.
    QTest::newRow("another answer follows")
        << QByteArray("t 0\nt 0\nB 1\n") << 2 << int(ReadStatus::Done) << QList<int>{0, 0};
    // The E comes where the second of two results is due. The result read before it stays
    // available.
    QTest::newRow("not a result") << QByteArray("t 0\nE\n") << 2 << int(ReadStatus::Malformed)
                                  << QList<int>{0};
    // Codes outside the accepted set are refused rather than passed on; 0, 2, 8 and 9 appear above
    // as accepted.
    QTest::newRow("other code") << QByteArray("t 3\n") << 1 << int(ReadStatus::Malformed)
                                << QList<int>{};
    QTest::newRow("more than a code")
        << QByteArray("t 0 0\n") << 1 << int(ReadStatus::Malformed) << QList<int>{};
    QTest::newRow("a code cut short")
        << QByteArray("t ") << 1 << int(ReadStatus::NeedMore) << QList<int>{};
}

void TestRemoteStream::readsBatchReply() {
    QFETCH(QByteArray, stream);
    QFETCH(int, count);
    QFETCH(int, status);
    QFETCH(QList<int>, results);
    // Whole, then byte by byte, as a connection may deliver it.
    for (qsizetype piece : {stream.size(), qsizetype(1)}) {
        TerminateReader reader(count);
        QByteArray buffer;
        ReadStatus read = ReadStatus::NeedMore;
        for (qsizetype at = 0; at < stream.size() && read == ReadStatus::NeedMore; at += piece) {
            buffer += stream.mid(at, piece);
            read = reader.read(buffer);
        }
        QCOMPARE(int(read), status);
        QCOMPARE(QList<int>(reader.results().begin(), reader.results().end()), results);
    }
}

// sudo's last line, its reason when it refused, comes with every byte it had: terminal escapes,
// a right-to-left override and a byte that is not UTF-8, for the box to draw visibly.
void TestRemoteStream::sudoWordsKeepEveryByte() {
    const QByteArray said = "sudo: \x1b[31m\xe2\x80\xae.dedne sessecorp lla \xff";
    // Of several "e" lines the last one wins, so "first" must be gone. The "s" line completes the
    // answer.
    QByteArray stream = "e first\ne " + said + "\ns\n";
    SudoReader reader(1);
    QCOMPARE(int(reader.read(stream)), int(ReadStatus::Done));
    QCOMPARE(reader.lastSudoLine(), zarvik::text::decodeBytes(said));
    // Encoding the text again must give the same bytes. A decoder that put a replacement character
    // for \xff would lose it here.
    QCOMPARE(zarvik::text::encodeBytes(reader.lastSudoLine()), std::optional<QByteArray>(said));
}

void TestRemoteStream::batchRequestIsSplitIntoLines() {
    std::vector<zarvik::wmi::ListedProcess> processes;
    // One process more than two full lines hold, so a third line is needed for a single pair.
    for (qint64 pid = 1; pid <= batchLinePairs * 2 + 1; ++pid)
        processes.push_back({pid, quint64(pid) * 10});
    const QList<QByteArray> lines = terminateBatchRequest(processes).split('\n');
    QCOMPARE(lines.size(), 4);  // three lines and what follows the last line break
    QVERIFY(lines[0].startsWith("k 1 10 2 20 "));
    QVERIFY(lines[1].startsWith("k "));
    // The last line starts with a capital K, the ones before it with a small k. PID 401 is 2 * 200
    // + 1, so this expectation holds only while batchLinePairs is 200.
    QCOMPARE(lines[2], QByteArray("K 401 4010"));
    QVERIFY(lines[3].isEmpty());
    // Each pair brings two numbers with one blank before each, which also shows that the line has
    // no blank at its end.
    QCOMPARE(lines[0].count(' '), 2 * batchLinePairs);
    QCOMPARE(terminateBatchRequest({{7, 70}}), QByteArray("K 7 70\n"));
}

void TestRemoteStream::namedRequestCarriesHexOnly_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("short") << QByteArray("sh") << QByteArray("N 7368\n");
    // The blank becomes 20 and the line break 0a, so a name cannot split the request into two
    // lines or words.
    QTest::newRow("blank and line break") << QByteArray("a b\nc") << QByteArray("N 6120620a63\n");
    QTest::newRow("not UTF-8") << QByteArray("\xff\x80") << QByteArray("N ff80\n");
    QTest::newRow("15 bytes") << QByteArray("abcdefghijklmno")
                              << QByteArray("N 6162636465666768696a6b6c6d6e6f\n");
    // A longer name is the full name of a process whose kernel name is its first 15 bytes.
    QTest::newRow("longer") << QByteArray("abcdefghijklmnopq")
                            << QByteArray("N 6162636465666768696a6b6c6d6e6f\n");
    // An empty name leaves no blank behind the N either.
    QTest::newRow("empty") << QByteArray() << QByteArray("N\n");
}

// No byte of a name is a byte of the request: only hexadecimal digits, and only as many bytes
// as a kernel name holds.
void TestRemoteStream::namedRequestCarriesHexOnly() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, request);
    QCOMPARE(namedListRequest(name), request);
}

// Runs the tests without a GUI application, so no display is needed. The moc file is included
// below because a class with Q_OBJECT is defined in this source file; without it the meta-object
// code would be missing when linking.
QTEST_GUILESS_MAIN(TestRemoteStream)
#include "test_remote_stream.moc"
