/*
 * Builds complete HTTP replies in memory, pushes them through HttpReplyParser in pieces of a
 * chosen size and compares status, body and failure with a table. Two helpers produce compressed
 * and chunked bodies, and readAll wires the parser's callbacks to a plain result struct, so a row
 * needs nothing but bytes and expectations. Bytes go in by feed(), and closed() comes last, since
 * it tells the parser that no more will follow. Two further tests check that unpacked data and
 * header lines are refused once they pass a bound.
 */
#include "ui/HttpReplyParser.h"

#include <QTest>

#include <zlib.h>

// Replies as a server (or whatever stands in its place) may send them, read whole and a byte
// at a time alike.
namespace {

// Compresses in a single deflate call. windowBits picks the wrapper: 31 (15 + 16) gives gzip, 15
// gives zlib, and -15 gives raw deflate with neither header nor checksum.
QByteArray packed(const QByteArray &plain, int windowBits)
{
    // The zeroed struct leaves zalloc, zfree and opaque null, which makes zlib use its own
    // allocator; deflateInit2 reads them.
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    // Asked after deflateInit2, so the bound counts the chosen wrapper. The buffer must hold the
    // whole result, because Z_FINISH is called once and not in a loop.
    QByteArray out(int(deflateBound(&z, uLong(plain.size()))) + 64, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // avail_out is now the unused tail, so the subtraction leaves the bytes written.
    out.resize(out.size() - qsizetype(z.avail_out));
    deflateEnd(&z);
    return out;
}

// Sizes go out in hex: a 77-byte part is announced as "4d;ext=1". The last part may be shorter, an
// empty body gives the closing zero chunk alone, and size must be positive or the loop would not
// advance.
QByteArray chunked(const QByteArray &body, qsizetype size)
{
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += size) {
        const QByteArray part = body.mid(at, size);
        out += QByteArray::number(part.size(), 16) + ";ext=1\r\n" + part + "\r\n";
    }
    return out + "0\r\nX-Trailer: t\r\n\r\n";
}

// The defaults matter: status stays 0 when onHead is not called, which is how rows tell a refused
// head from a bad body.
struct Read {
    int status = 0;
    QByteArray body;
    bool done = false;
    HttpReplyParser::Failure failure = HttpReplyParser::Failure::none;
};

// Feeds step bytes at a time until the input, the reply or the parser ends. A negative stopAfter
// sets no limit on the body.
Read readAll(const QByteArray &bytes, qsizetype step, bool closeAfter, qint64 stopAfter = -1, bool head = false)
{
    HttpReplyParser parser(head);
    Read r;
    parser.onHead = [&r](const HttpReplyParser::Head &h) {
        r.status = h.status;
        return true;
    };
    parser.onBody = [&r, stopAfter](const QByteArray &piece) {
        r.body += piece;
        // The piece is added before the check, so the body may pass stopAfter by the piece that
        // crossed it.
        return stopAfter < 0 || r.body.size() <= stopAfter;
    };
    for (qsizetype at = 0; at < bytes.size() && !parser.failed() && !parser.done(); at += step)
        parser.feed(bytes.mid(at, step));
    // Skipped after a failure, so that the first cause is the one reported.
    if (closeAfter && !parser.failed())
        parser.closed();
    r.done = parser.done();
    r.failure = parser.failure();
    return r;
}

} // namespace

// Lets the enum travel through the QVariant-based data table; it has to stand at global scope,
// before the table uses the type.
Q_DECLARE_METATYPE(HttpReplyParser::Failure)

class TestHttpReplyParser : public QObject {
    Q_OBJECT

private slots:
    void replies_data();
    void replies();
    void aBombStopsAtItsReader();
    void endlessHeadersStopAtTheirBudget_data();
    void endlessHeadersStopAtTheirBudget();
};

void TestHttpReplyParser::replies_data()
{
    using F = HttpReplyParser::Failure;
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("close"); // the connection closes after the bytes
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<F>("failure");
    const QByteArray text = QByteArray(R"({"code":0,"data":["ä","b"]})").repeated(300);
    // Ends after a header line without the blank one, so rows can add headers and then close the
    // head themselves.
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    QTest::newRow("by its length") << ok + "Content-Length: " + QByteArray::number(text.size()) + "\r\n\r\n" + text
                                   << false << 200 << text << F::none;
    QTest::newRow("in chunks, with extensions and a trailer")
        << ok + "Transfer-Encoding: chunked\r\n\r\n" + chunked(text, 77) << false << 200 << text << F::none;
    QTest::newRow("until the connection closes") << ok + "\r\n" + text << true << 200 << text << F::none;
    QTest::newRow("gzip in chunks") << ok + "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n"
                                           + chunked(packed(text, 31), 50)
                                    << false << 200 << text << F::none;
    QTest::newRow("deflate wrapped") << ok + "Content-Encoding: deflate\r\n\r\n" + packed(text, 15) << true << 200 << text
                                     << F::none;
    QTest::newRow("deflate raw, as some servers send it")
        << ok + "Content-Encoding: deflate\r\n\r\n" + packed(text, -15) << true << 200 << text << F::none;
    QTest::newRow("an interim reply first") << "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nhi"
                                            << false << 200 << QByteArray("hi") << F::none;
    // The announced nine bytes do not arrive and nothing closes, so the reply must be done at the
    // end of its head.
    QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\nContent-Length: 9\r\n\r\n") << false << 204
                                << QByteArray() << F::none;
    QTest::newRow("an error status keeps its body") << QByteArray("HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\nfail")
                                                    << false << 500 << QByteArray("fail") << F::none;
    QTest::newRow("cut before its length") << ok + "Content-Length: 100\r\n\r\nshort" << true << 200 << QByteArray("short")
                                           << F::truncated;
    QTest::newRow("cut before the last chunk") << ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n" << true << 200
                                               << QByteArray("hello") << F::truncated;
    // Cut inside the compressed stream: the expected failure is malformed, not truncated.
    QTest::newRow("gzip cut short") << ok + "Content-Encoding: gzip\r\n\r\n" + packed(text, 31).left(40) << true << 200
                                    << QByteArray() << F::malformed;
    QTest::newRow("gzip that is none") << ok + "Content-Encoding: gzip\r\nContent-Length: 9\r\n\r\nnot gzip!" << false << 200
                                       << QByteArray() << F::malformed;
    // Status 0 means the reply is refused before its head is handed on.
    QTest::newRow("a coding not asked for") << ok + "Content-Encoding: br\r\nContent-Length: 2\r\n\r\nxx" << false << 0
                                            << QByteArray() << F::unsupportedEncoding;
    QTest::newRow("a transfer coding not read") << ok + "Transfer-Encoding: gzip\r\n\r\n" << false << 0 << QByteArray()
                                                << F::unsupportedEncoding;
    QTest::newRow("two lengths that differ") << ok + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nabc" << false << 0
                                             << QByteArray() << F::malformed;
    QTest::newRow("a chunk size that is no number") << ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n" << false << 200
                                                    << QByteArray() << F::malformed;
    QTest::newRow("no HTTP at all") << QByteArray("SSH-2.0-OpenSSH\r\n") << false << 0 << QByteArray() << F::malformed;
    // With no bytes the feeding loop does not run; closed() alone produces the failure.
    QTest::newRow("closed before any byte") << QByteArray() << true << 0 << QByteArray() << F::truncated;
    QTest::newRow("a header line without a name") << ok + ": value\r\n\r\n" << false << 0 << QByteArray() << F::malformed;
}

void TestHttpReplyParser::replies()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, close);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(HttpReplyParser::Failure, failure);
    // However the bytes are cut on their way, the same reply comes out.
    for (const qsizetype step : {qsizetype(1), qsizetype(7), qsizetype(4096), bytes.size() + 1}) {
        const Read r = readAll(bytes, qMax<qsizetype>(1, step), close);
        QCOMPARE(r.failure, failure);
        QCOMPARE(r.done, failure == HttpReplyParser::Failure::none);
        QCOMPARE(r.status, status);
        // After other failures the body column is not compared.
        if (failure == HttpReplyParser::Failure::none || failure == HttpReplyParser::Failure::truncated)
            QCOMPARE(r.body, body);
    }
}

// A reply that unpacks a thousandfold is handed on a slice at a time, so its reader stops it
// at its bound, never after it was unpacked whole.
void TestHttpReplyParser::aBombStopsAtItsReader()
{
    const QByteArray plain(64 * 1024 * 1024, ' ');
    const QByteArray bomb = packed(plain, 31);
    QVERIFY(bomb.size() < 256 * 1024);
    const QByteArray bytes = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + QByteArray::number(bomb.size())
                           + "\r\n\r\n" + bomb;
    constexpr qint64 bound = 1024 * 1024;
    // The whole reply goes in with one feed, so the stop has to take effect inside that call.
    const Read r = readAll(bytes, bytes.size(), false, bound);
    QCOMPARE(r.failure, HttpReplyParser::Failure::stopped);
    QVERIFY(r.body.size() <= bound + HttpReplyParser::kSlice);
}

void TestHttpReplyParser::endlessHeadersStopAtTheirBudget_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("long lines") << "X-Filler: " + QByteArray(1000, 'h') + "\r\n";
    QTest::newRow("short lines") << QByteArray("A: b\r\n");
    // Without a line end, the unfinished line itself must count against the budget.
    QTest::newRow("one line that never ends") << QByteArray(4096, 'h');
}

void TestHttpReplyParser::endlessHeadersStopAtTheirBudget()
{
    QFETCH(QByteArray, line);
    HttpReplyParser parser;
    parser.feed("HTTP/1.1 200 OK\r\n");
    qint64 fed = 0;
    // Counts accepted lines alone, as a refused feed ends the loop first. The tenfold limit ends
    // the test should the parser accept everything.
    while (parser.feed(line) && fed < 10 * HttpReplyParser::kHeaderBudget)
        fed += line.size();
    QCOMPARE(parser.failure(), HttpReplyParser::Failure::headersTooLarge);
    QVERIFY(fed <= HttpReplyParser::kHeaderBudget);
}

QTEST_GUILESS_MAIN(TestHttpReplyParser)
#include "tst_http_reply_parser.moc"
