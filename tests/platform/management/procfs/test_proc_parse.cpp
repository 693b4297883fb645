/*
 * Checks the path from the raw bytes of /proc files to a Win32_Process object. statLine() builds
 * stat lines, which go through parseProcStat() or decideListing(); the resulting stat is then fed
 * to processName() and processFacts(). The memory figure comes from a separate statm parser,
 * tested with its own lines. The last two tests wrap ProcessFacts in a ProcessObject and check its
 * properties and how it hands a termination to a ProcessTerminator, here one that only records the
 * request.
 */
#include "platform/management/procfs/proc_parse.h"
#include "platform/management/procfs/process_object.h"
#include "platform/text/byte_text.h"

#include <QTest>
#include <limits>

using namespace zarvik::wmi;

namespace {

// A stat line of a running user process with the given pid, name, state and flags.
QByteArray statLine(const QByteArray& pid, const QByteArray& comm, char state = 'S',
                    const QByteArray& flags = "4194304", const QByteArray& priority = "20") {
    // The fields that the tests look at are flags (field 9), priority (18) and start time (22,
    // here 78381). Field 24 is 362, a resident size that must not be used. The line stops after 33
    // fields, fewer than current kernels write, so a parser that insisted on the later ones would
    // fail.
    return pid + " (" + comm + ") " + state + " 1 8122 5359 0 -1 " + flags + " 97 0 0 0 0 0 0 0 " +
           priority +
           " 0 1 0 78381 3133440 362 18446744073709551615 94262911025152 0 0 0 17 4 0 0\n";
}

// Stands in for the real terminator so that no process is signalled. It notes pid and start time
// in call order and reports 0 for each process.
class RecordingTerminator : public ProcessTerminator {
public:
    std::vector<qint32> terminateAll(const std::vector<ListedProcess>& processes) override {
        for (const ListedProcess& process : processes)
            calls.append({process.pid, process.startTime});
        return std::vector<qint32>(processes.size(), 0);
    }
    QList<QPair<qint64, quint64>> calls;
};

}  // namespace

class TestProcParse : public QObject {
    Q_OBJECT
private slots:
    void parses_data();
    void parses();
    void rejects_data();
    void rejects();
    void listed_data();
    void listed();
    void name_data();
    void name();
    void namesAreDecodedLosslessly_data();
    void namesAreDecodedLosslessly();
    void facts();
    void statm_data();
    void statm();
    void objectProperties();
    void objectTerminates();
};

void TestProcParse::parses_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("comm");

    QTest::newRow("plain") << statLine("8124", "cat") << QByteArray("cat");
    QTest::newRow("spaces") << statLine("8124", "a b c") << QByteArray("a b c");
    // A process chooses its own name, which may contain parentheses, spaces and line breaks. The
    // name therefore ends at the last closing parenthesis of the line; stopping at the first would
    // cut "x) (y" to "x".
    QTest::newRow("parentheses") << statLine("8124", "x) (y") << QByteArray("x) (y");
    // The name imitates the rest of a stat line, state and numbers included. Only a search from
    // the end of the line gets past it.
    QTest::newRow("closing last") << statLine("8124", "x) S 1 2 )") << QByteArray("x) S 1 2 )");
    QTest::newRow("line break") << statLine("8124", "a\nb") << QByteArray("a\nb");
    QTest::newRow("empty name") << statLine("8124", "") << QByteArray();
    QTest::newRow("no final newline") << statLine("8124", "cat").chopped(1) << QByteArray("cat");
}

void TestProcParse::parses() {
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, comm);
    const auto stat = parseProcStat(line);
    // Except for the name the rows share one line, so the fixed values below show that an awkward
    // name does not shift the fields behind it.
    QVERIFY(stat);
    QCOMPARE(stat->pid, 8124);
    QCOMPARE(stat->comm, comm);
    QCOMPARE(stat->state, 'S');
    QCOMPARE(stat->flags, 4194304u);
    QCOMPARE(stat->priority, 20);
    QCOMPARE(stat->startTime, 78381u);
}

void TestProcParse::rejects_data() {
    QTest::addColumn<QByteArray>("line");

    const QByteArray good = statLine("8124", "cat");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no parentheses") << QByteArray("8124 cat S 1 2 3");
    // "8124 " is five bytes long, so the line now starts with the parenthesis.
    QTest::newRow("no pid") << good.mid(5);
    QTest::newRow("pid zero") << statLine("0", "cat");
    QTest::newRow("negative pid") << statLine("-5", "cat");
    QTest::newRow("pid not a number") << statLine("81x4", "cat");
    QTest::newRow("no space before name") << QByteArray("8124(cat) S") + good.mid(11);
    // The first eleven bytes are "8124 (cat) ", with nothing where the state belongs.
    QTest::newRow("cut after name") << good.left(11);
    // Ends with field 21, just before the last field that the parser needs.
    QTest::newRow("cut before start time") << good.left(good.indexOf(" 78381"));
    QTest::newRow("state too long") << statLine("8124", "cat").replace(") S ", ") SS ");
    QTest::newRow("flags negative") << statLine("8124", "cat", 'S', "-1");
    QTest::newRow("priority not a number") << statLine("8124", "cat", 'S', "1", "2x");
    // Fields are separated by exactly one space; a second one would make an empty field and move
    // the later ones.
    QTest::newRow("double space") << statLine("8124", "cat").replace(" 97 ", "  97 ");
    QTest::newRow("closing before opening") << QByteArray("1 )x( S");
}

void TestProcParse::rejects() {
    QFETCH(QByteArray, line);
    QVERIFY(!parseProcStat(line));
    // A line that cannot be read is kept apart from a process that is left out on purpose, which
    // gives NotListed.
    QCOMPARE(decideListing(8124, line).verdict, ListingDecision::NotStat);
}

void TestProcParse::listed_data() {
    QTest::addColumn<char>("state");
    QTest::addColumn<QByteArray>("flags");
    QTest::addColumn<bool>("listed");

    QTest::newRow("sleeping") << 'S' << QByteArray("4194304") << true;
    QTest::newRow("running") << 'R' << QByteArray("0") << true;
    QTest::newRow("stopped") << 'T' << QByteArray("0") << true;
    // The flags here lack the kernel thread bit, so the state alone has to exclude the zombie.
    QTest::newRow("zombie") << 'Z' << QByteArray("4194316") << false;
    QTest::newRow("dead") << 'X' << QByteArray("0") << false;
    // 2129984 is 2097152 + 32832. The next row has 2097152 alone, so the decision has to test that
    // one bit and not compare the whole number.
    QTest::newRow("kernel thread") << 'S' << QByteArray("2129984") << false;
    QTest::newRow("kernel thread only bit") << 'I' << QByteArray("2097152") << false;
}

void TestProcParse::listed() {
    QFETCH(char, state);
    QFETCH(QByteArray, flags);
    QFETCH(bool, listed);
    const auto stat = parseProcStat(statLine("42", "x", state, flags));
    QVERIFY(stat);
    QCOMPARE(isListedProcess(*stat), listed);
    const ListingDecision decision = decideListing(42, statLine("42", "x", state, flags));
    QCOMPARE(decision.verdict, listed ? ListingDecision::Listed : ListingDecision::NotListed);
    // The parsed stat is filled in for processes that are not listed, too.
    QCOMPARE(decision.stat.state, state);
}

void TestProcParse::name_data() {
    QTest::addColumn<QByteArray>("comm");
    QTest::addColumn<QByteArray>("cmdline");
    QTest::addColumn<QString>("name");

    const QByteArray cut = "abcdefghijklmno";  // 15 bytes, as the kernel cuts names
    // A name shorter than 15 bytes cannot have been cut, so it stands even though the command line
    // starts with the same letters. The sizes given in these rows keep the NULs inside the arrays.
    QTest::newRow("short, cmdline ignored")
        << QByteArray("sleep") << QByteArray("sleeper\0", 8) << "sleep";
    // Only exactly 15 bytes suggest a cut; at 16 the name counts as complete.
    QTest::newRow("16 bytes, cmdline ignored")
        << QByteArray("abcdefghijklmnop") << QByteArray("/x/abcdefghijklmnopq\0", 21)
        << "abcdefghijklmnop";
    // The first argument without its directories begins with the 15 known bytes, so it replaces
    // the cut name.
    QTest::newRow("cut, full name from path")
        << cut << QByteArray("/usr/bin/abcdefghijklmnopqr\0--flag\0", 35) << "abcdefghijklmnopqr";
    QTest::newRow("cut, no NUL") << cut << QByteArray("abcdefghijklmnopqr") << "abcdefghijklmnopqr";
    QTest::newRow("cut, exact") << cut << QByteArray("/bin/abcdefghijklmno\0", 21)
                                << "abcdefghijklmno";
    // python3 does not begin with the cut name, so the cut name is kept instead of naming a
    // different program.
    QTest::newRow("cut, other program")
        << cut << QByteArray("/usr/bin/python3\0x\0", 19) << "abcdefghijklmno";
    QTest::newRow("cut, empty cmdline") << cut << QByteArray() << "abcdefghijklmno";
    // Only the last part of the path, "other", is compared; a match in a directory name does not
    // count.
    QTest::newRow("cut, prefix only in directory")
        << cut << QByteArray("/abcdefghijklmnopq/other\0", 25) << "abcdefghijklmno";
    // The first argument is empty, and the search does not move on to the second.
    QTest::newRow("cut, arguments not used")
        << cut << QByteArray("\0abcdefghijklmnopq\0", 19) << "abcdefghijklmno";
}

void TestProcParse::name() {
    QFETCH(QByteArray, comm);
    QFETCH(QByteArray, cmdline);
    QFETCH(QString, name);
    const ListingDecision decision = decideListing(42, statLine("42", comm));
    QCOMPARE(decision.verdict, ListingDecision::Listed);
    // Tells the caller when the command line matters, so that it need not be read for other names.
    QCOMPARE(decision.needsCmdline, comm.size() == 15);
    QCOMPARE(processName(decision.stat, cmdline), name);
}

void TestProcParse::namesAreDecodedLosslessly_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // A byte that is not part of valid UTF-8 becomes one lone low surrogate, 0xDC00 plus the byte:
    // ff gives U+DCFF. Valid UTF-8 cannot produce these, so the original bytes can be restored.
    const auto escape = [](uchar byte) { return QString(QChar(char16_t(0xDC00 + byte))); };
    QTest::newRow("ASCII") << QByteArray("zk-plain") << "zk-plain";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("valid UTF-8") << QByteArray("zk\xc3\xa9\xe2\x9c\x93\xf0\x9f\x98\x80")
                                 << QStringLiteral("zk\u00e9\u2713\U0001F600");
    // A replacement character that is really in the name stays itself and is not mistaken for a
    // decoding error.
    QTest::newRow("literal U+FFFD") << QByteArray("zk\xef\xbf\xbd") << QStringLiteral("zk\uFFFD");
    QTest::newRow("byte ff") << QByteArray("zk\xff") << "zk" + escape(0xff);
    QTest::newRow("byte fe") << QByteArray("zk\xfe") << "zk" + escape(0xfe);
    QTest::newRow("lone continuation") << QByteArray("zk\x80") << "zk" + escape(0x80);
    QTest::newRow("cut sequence") << QByteArray("zk\xe2\x82") << "zk" + escape(0xe2) + escape(0x82);
    QTest::newRow("cut sequence, then text")
        << QByteArray("\xe2\x82zk") << escape(0xe2) + escape(0x82) + "zk";
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << escape(0xc0) + escape(0xaf);
    // These three bytes would decode to U+DCFF, the escape for the byte ff. Accepting them would
    // make two different names look the same, so each byte is escaped instead.
    QTest::newRow("encoded surrogate")
        << QByteArray("\xed\xb3\xbf") << escape(0xed) + escape(0xb3) + escape(0xbf);
    QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80")
                                    << escape(0xf4) + escape(0x90) + escape(0x80) + escape(0x80);
    // In UTF-16, U+10080 is the pair D800 DC80, and its second half equals the escape for the byte
    // 80 that follows. The encoder has to take the pair first and only then treat the lone DC80 as
    // an escape.
    QTest::newRow("pair before an escape")
        << QByteArray("\xf0\x90\x82\x80\x80") << QStringLiteral("\U00010080") + escape(0x80);
    QTest::newRow("controls") << QByteArray("a\nb\tc\x1b") << "a\nb\tc\x1b";
}

void TestProcParse::namesAreDecodedLosslessly() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(zarvik::text::decodeBytes(bytes), text);
    // The way back has to give exactly the bytes that went in, which is what makes the decoding
    // lossless.
    QCOMPARE(zarvik::text::encodeBytes(text), std::optional<QByteArray>(bytes));
    // Through the parser, as both providers read names.
    const auto stat = parseProcStat(statLine("42", bytes));
    QVERIFY(stat);
    QCOMPARE(processName(*stat, {}), text);
}

void TestProcParse::facts() {
    const ListingDecision decision = decideListing(8124, statLine("8124", "a b", 'S', "0", "-51"));
    QCOMPARE(decision.verdict, ListingDecision::Listed);
    // The resident size is statm's, not field 24 of stat (362 there).
    const ProcessFacts facts = processFacts(decision.stat, {}, 5907, 4096);
    QCOMPARE(facts.pid, 8124);
    QCOMPARE(facts.name, "a b");
    QCOMPARE(facts.priority, -51);
    // The resident size is in pages: 5907 * 4096 is 24195072 bytes.
    QCOMPARE(facts.workingSetSize, 5907u * 4096u);
    QCOMPARE(facts.startTime, 78381u);
    // No resident pages is a known size of 0, while an unknown page size in the next check gives
    // no value at all.
    QCOMPARE(processFacts(decision.stat, {}, 0, 65536).workingSetSize, 0u);
    QVERIFY2(!processFacts(decision.stat, {}, 5907, 0).workingSetSize, "page size unknown");
    // About 2^62 pages of 2^12 bytes do not fit into 64 bits, so the size is left out instead of
    // wrapping round.
    QVERIFY(!processFacts(decision.stat, {}, std::numeric_limits<qint64>::max() / 2, 4096)
                 .workingSetSize);
    // The line belongs to pid 8124 but 8125 was asked for, so it is refused although it is well
    // formed.
    QCOMPARE(decideListing(8125, statLine("8124", "a")).verdict, ListingDecision::NotStat);
}

void TestProcParse::statm_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<qint64>("resident");  // -1: not a statm line

    QTest::newRow("plain") << QByteArray("2573 5907 1376 220 0 1310 0\n") << qint64(5907);
    QTest::newRow("no final newline") << QByteArray("2573 5907 1376 220 0 1310 0") << qint64(5907);
    QTest::newRow("kernel thread") << QByteArray("0 0 0 0 0 0 0\n") << qint64(0);
    // The largest value a qint64 holds. The row called too large is one above it and must be
    // refused.
    QTest::newRow("largest") << QByteArray("1 9223372036854775807 0 0 0 0 0\n")
                             << std::numeric_limits<qint64>::max();
    QTest::newRow("empty") << QByteArray() << qint64(-1);
    QTest::newRow("line break only") << QByteArray("\n") << qint64(-1);
    QTest::newRow("six fields") << QByteArray("2573 5907 1376 220 0 1310\n") << qint64(-1);
    QTest::newRow("eight fields") << QByteArray("2573 5907 1376 220 0 1310 0 0\n") << qint64(-1);
    QTest::newRow("negative") << QByteArray("2573 -5907 1376 220 0 1310 0\n") << qint64(-1);
    QTest::newRow("sign") << QByteArray("2573 +5907 1376 220 0 1310 0\n") << qint64(-1);
    QTest::newRow("double space") << QByteArray("2573  5907 1376 220 0 1310 0\n") << qint64(-1);
    QTest::newRow("leading space") << QByteArray(" 2573 5907 1376 220 0 1310 0\n") << qint64(-1);
    QTest::newRow("trailing space") << QByteArray("2573 5907 1376 220 0 1310 0 \n") << qint64(-1);
    QTest::newRow("letter") << QByteArray("2573 59o7 1376 220 0 1310 0\n") << qint64(-1);
    // Only the second field is returned, but all seven have to be numbers.
    QTest::newRow("bad last field") << QByteArray("2573 5907 1376 220 0 1310 x\n") << qint64(-1);
    // One final line break is allowed, not two.
    QTest::newRow("two lines") << QByteArray("2573 5907 1376 220 0 1310 0\n\n") << qint64(-1);
    QTest::newRow("too large") << QByteArray("1 9223372036854775808 0 0 0 0 0\n") << qint64(-1);
    // This is 2^64, which unchecked 64-bit arithmetic would turn into 0, a believable size.
    QTest::newRow("beyond 64 bits")
        << QByteArray("1 18446744073709551616 0 0 0 0 0\n") << qint64(-1);
    QTest::newRow("a stat line") << statLine("8124", "cat") << qint64(-1);
}

void TestProcParse::statm() {
    QFETCH(QByteArray, line);
    QFETCH(qint64, resident);
    // -1 can stand for a refused line because negative sizes are themselves refused.
    QCOMPARE(parseStatmResident(line).value_or(-1), resident);
}

void TestProcParse::objectProperties() {
    ProcessFacts facts;
    facts.pid = 77;
    facts.name = "n";
    facts.priority = 20;
    // The terminator may be null here because nothing in this test calls Terminate().
    const SWbemObject object(std::make_shared<ProcessObject>(facts, nullptr));
    QCOMPARE(object.Class(), "Win32_Process");
    // The handle is the pid as text, while processid is the same pid as a number. The odd
    // spellings below show that property names are matched without regard to case.
    QCOMPARE(object.Get("Handle"), QVariant(QStringLiteral("77")));
    QCOMPARE(object.Get("processid"), QVariant(qint64(77)));
    QCOMPARE(object.Get("NAME"), QVariant(QStringLiteral("n")));
    QCOMPARE(object.Get("Priority"), QVariant(qint64(20)));
    // The size was never set, so it reads as null; a property that the class lacks throws instead.
    QVERIFY(object.Get("WorkingSetSize").isNull());
    QVERIFY_THROWS_EXCEPTION(WbemError, object.Get("ThreadCount"));
}

void TestProcParse::objectTerminates() {
    auto terminator = std::make_shared<RecordingTerminator>();
    ProcessFacts facts;
    facts.pid = 77;
    facts.startTime = 1234;
    QCOMPARE(SWbemObject(std::make_shared<ProcessObject>(facts, terminator)).Terminate(), 0);
    // To kill(), 0 and -1 mean a whole process group and every process that may be signalled. Such
    // pids have to be answered with 8 before the terminator is asked.
    for (qint64 pid : {0, -1}) {
        facts.pid = pid;
        QCOMPARE(SWbemObject(std::make_shared<ProcessObject>(facts, terminator)).Terminate(), 8);
    }
    // One entry proves that the two refused pids did not get through, and the start time has to
    // travel along with the pid. The outer parentheses keep the macro from splitting its argument
    // at the commas.
    QCOMPARE(terminator->calls, (QList<QPair<qint64, quint64>>{{77, 1234}}));
}

QTEST_GUILESS_MAIN(TestProcParse)
#include "test_proc_parse.moc"
