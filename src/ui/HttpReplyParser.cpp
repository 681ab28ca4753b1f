/*
 * Reads an HTTP/1 reply from bytes that arrive in pieces of any size and hands its head and
 * unpacked body to callbacks. feed() drives a state machine: lines are gathered by takeLine(),
 * headEnded() decides how the body is framed and packed, and body() passes the bytes on, through a
 * Decoder when there is a content coding. The state, the half-read line and the bytes still due
 * survive between calls, so a piece may end anywhere. closed() belongs after the last feed(),
 * because some bodies end only with the connection. The first failure sticks, and later calls
 * return false.
 */
#include "HttpReplyParser.h"

#include <zlib.h>

#include <algorithm>

namespace {

// A chunk's size line with its extensions; a real one is a few bytes.
constexpr qsizetype kMaxChunkLine = 4096;

QByteArray lower(const QByteArray &text) { return text.trimmed().toLower(); }

// The comma-separated codings of a header, lower case, "identity" left out.
QList<QByteArray> codings(const QByteArray &value)
{
    // Empty entries go too, so "GZip, identity," gives just "gzip", and a header that names no
    // real coding gives an empty list.
    QList<QByteArray> out;
    for (const QByteArray &part : value.split(','))
        if (const QByteArray name = lower(part); !name.isEmpty() && name != "identity")
            out << name;
    return out;
}

// Refuses the empty name, control characters, spaces and separators. A space before the colon, as
// in "Name : x", therefore makes the header line unreadable.
bool isToken(const QByteArray &name)
{
    if (name.isEmpty())
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c <= ' ' || c == 0x7F || c == ':' || c == '"' || c == '(' || c == ')' || c == ',' || c == '/'
            || c == ';' || c == '<' || c == '=' || c == '>' || c == '?' || c == '@' || c == '[' || c == '\\'
            || c == ']' || c == '{' || c == '}';
    });
}

} // namespace

std::optional<QByteArray> HttpReplyParser::Head::header(const QByteArray &name) const
{
    // Searched from the back, so the last of several headers with the same name wins.
    for (auto it = headers.crbegin(); it != headers.crend(); ++it)
        if (it->first.compare(name, Qt::CaseInsensitive) == 0)
            return it->second;
    return std::nullopt;
}

std::optional<qint64> HttpReplyParser::Head::contentLength() const
{
    // Looks at the last such header only, and an unreadable, negative or overflowing number counts
    // as none. headEnded() is stricter: it goes through each Content-Length line itself and fails
    // the reply on a bad one.
    const std::optional<QByteArray> value = header("Content-Length");
    if (!value)
        return std::nullopt;
    bool ok = false;
    const qint64 length = value->trimmed().toLongLong(&ok);
    if (!ok || length < 0)
        return std::nullopt;
    return length;
}

// Unpacks a gzip or deflate body slice by slice.
class HttpReplyParser::Decoder {
public:
    enum class Kind { gzip, deflate };
    explicit Decoder(Kind kind) : _kind(kind) {}
    ~Decoder()
    {
        // inflateEnd() may run only on a stream that inflateInit2() has set up; _started is set
        // only after that succeeded.
        if (_started)
            inflateEnd(&_z);
    }
    // Not copyable: two copies would share one zlib state and both would free it.
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    bool ended() const { return _ended; }

    // Unpacks data, handing each slice on; false when the data is no such stream or
    // hand wants no more (error is empty then).
    bool push(const char *data, qsizetype size, const std::function<bool(const QByteArray &)> &hand, QString &error)
    {
        // Bytes after the end of the packed stream are accepted and dropped, so the framing can
        // still consume the rest of the body.
        if (_ended || size == 0)
            return true;
        if (!_started) {
            // "deflate" is meant to be zlib-wrapped, and some servers send it raw: its first
            // two bytes tell which.
            _pending.append(data, size);
            // A first piece of one byte cannot settle the format yet; it waits in _pending until
            // the next piece joins it.
            if (_kind == Kind::deflate && _pending.size() < 2)
                return true;
            // For zlib, 15 is the largest window; adding 16 makes it expect a gzip wrapper, and a
            // negative value means raw deflate with no wrapper.
            int windowBits = 15 + 16;
            if (_kind == Kind::deflate) {
                const auto b0 = uchar(_pending[0]);
                const auto b1 = uchar(_pending[1]);
                // A zlib header has 8 in the low four bits of its first byte, and its two bytes
                // read as one big-endian number divide by 31. 0x78 0x9C passes: the low bits are 8
                // and 0x789C is 30876, which is 31 * 996. 0x4B 0x4C has 0xB in the low bits, so it
                // is taken as raw.
                const bool wrapped = (b0 & 0x0F) == 8 && ((b0 << 8) | b1) % 31 == 0;
                windowBits = wrapped ? 15 : -15;
            }
            if (inflateInit2(&_z, windowBits) != Z_OK) {
                error = QStringLiteral("cannot unpack the reply");
                return false;
            }
            _started = true;
            // Everything held back so far goes through the normal path in one call. _pending is
            // emptied first, and as _started is now true the call does not come back here.
            const QByteArray first = std::exchange(_pending, {});
            return push(first.constData(), first.size(), hand, error);
        }
        _z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        _z.avail_in = uInt(size);
        do {
            // Output is made one slice at a time, so a small input that unpacks to a great deal
            // never fills one huge buffer, and the reader can stop it between slices.
            QByteArray out(kSlice, Qt::Uninitialized);
            _z.next_out = reinterpret_cast<Bytef *>(out.data());
            _z.avail_out = uInt(out.size());
            const int result = inflate(&_z, Z_NO_FLUSH);
            // Z_BUF_ERROR only means that no progress was possible, so it is not damage. Any other
            // result, a request for a preset dictionary included, ends the reply.
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
                error = QStringLiteral("the reply's compressed body is damaged");
                return false;
            }
            const qsizetype produced = out.size() - qsizetype(_z.avail_out);
            if (produced > 0) {
                out.resize(produced);
                if (!hand(out))
                    return false;
            }
            if (result == Z_STREAM_END) {
                // A gzip body may hold several members one after another; anything else
                // after the end is not part of the body.
                const bool another = _kind == Kind::gzip && _z.avail_in >= 2 && _z.next_in[0] == 0x1F && _z.next_in[1] == 0x8B;
                if (!another) {
                    _ended = true;
                    break;
                }
                // The reset leaves next_in and avail_in alone, so the loop goes on with the next
                // member's first byte.
                inflateReset(&_z);
            } else if (result == Z_BUF_ERROR) {
                break; // it needs more input
            }
        } while (_z.avail_in > 0 || _z.avail_out == 0);
        return true;
    }

private:
    Kind _kind;
    // Zeroed because inflateInit2() reads the allocator fields; null ones select zlib's own
    // allocator.
    z_stream _z{};
    bool _started = false;
    bool _ended = false;
    QByteArray _pending;
};

HttpReplyParser::HttpReplyParser(bool headRequest) : _headRequest(headRequest) {}

// Defaulted here rather than in the header because destroying the owned Decoder needs its full
// definition.
HttpReplyParser::~HttpReplyParser() = default;

// Always returns false so that callers can return its result directly. Only the first failure is
// kept. It destroys the decoder, so body() calls it only after push() has returned.
bool HttpReplyParser::fail(Failure failure, const QString &text)
{
    if (_failure == Failure::none) {
        _failure = failure;
        _failureText = text;
    }
    _decoder.reset();
    return false;
}

// Moves data and size past what it used and gives a line without its ending. False means either
// that the line is not complete yet, with the part kept in _line for the next call, or that a
// limit was passed; callers tell the two apart with failed(). "HTTP/1.1 20" followed by "0 OK\r\n"
// comes out as one line on the second call.
bool HttpReplyParser::takeLine(const char *&data, qsizetype &size, QByteArray &line)
{
    const bool inHead = _state == State::statusLine || _state == State::headers || _state == State::trailers;
    // Status line, headers and trailers draw on one shared budget, while a line of the chunk
    // framing has a limit of its own. The check comes before the append, so _line cannot grow past
    // the limit while waiting for a line end.
    const qsizetype limit = inHead ? qsizetype(kHeaderBudget - _headerBytes) : kMaxChunkLine - _line.size();
    const char *end = static_cast<const char *>(memchr(data, '\n', size_t(size)));
    const qsizetype taken = end ? qsizetype(end - data) + 1 : size;
    if (taken > limit) {
        if (inHead)
            return fail(Failure::headersTooLarge, QStringLiteral("the reply's headers pass %1 bytes").arg(kHeaderBudget));
        return fail(Failure::malformed, QStringLiteral("a chunk size line of more than %1 bytes").arg(kMaxChunkLine));
    }
    if (inHead)
        _headerBytes += taken;
    _line.append(data, taken);
    data += taken;
    size -= taken;
    if (!end)
        return false;
    line = std::exchange(_line, {});
    line.chop(1);
    // The '\r' is optional: a line ended by a bare '\n' is read the same way.
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}

bool HttpReplyParser::statusLine(const QByteArray &line)
{
    // "HTTP/1.1 200 OK"; the reason may be missing.
    if (!line.startsWith("HTTP/1.") || line.size() < 12 || line[8] != ' ')
        return fail(Failure::malformed, QStringLiteral("not an HTTP/1 reply"));
    // The checks above fix the positions: the version fills 0 to 7, a space is at 8, the status at
    // 9 to 11. "HTTP/1.1 200" is exactly 12 long and has no reason, while "HTTP/1.1 2000" fails
    // because position 12 is not a space.
    bool ok = false;
    const int status = line.mid(9, 3).toInt(&ok);
    if (!ok || status < 100 || status > 999 || (line.size() > 12 && line[12] != ' '))
        return fail(Failure::malformed, QStringLiteral("an unreadable status line"));
    // Starts a fresh head, so headers of an interim reply do not leak into the one that follows
    // it.
    _head = Head{};
    _head.status = status;
    _head.reason = line.mid(13).trimmed();
    _state = State::headers;
    return true;
}

bool HttpReplyParser::headerLine(const QByteArray &line)
{
    // Counts trailers and the headers of interim replies as well, since the count is not restarted
    // between them.
    if (++_headerLines > kMaxHeaderLines)
        return fail(Failure::headersTooLarge, QStringLiteral("more than %1 header lines").arg(kMaxHeaderLines));
    if (line.startsWith(' ') || line.startsWith('\t')) {
        // A value folded onto the next line belongs to the header before.
        if (_head.headers.isEmpty())
            return fail(Failure::malformed, QStringLiteral("a folded line before any header"));
        _head.headers.last().second += ' ' + line.trimmed();
        return true;
    }
    // A missing colon or one in first place leaves the name empty, which isToken() refuses.
    const qsizetype colon = line.indexOf(':');
    const QByteArray name = colon > 0 ? line.left(colon) : QByteArray();
    if (!isToken(name))
        return fail(Failure::malformed, QStringLiteral("an unreadable header line"));
    // A trailer is checked like a header but not appended: the head has already been handed out.
    if (_state == State::headers)
        _head.headers.append({name, line.mid(colon + 1).trimmed()});
    return true;
}

// Runs at the blank line after the headers. It settles coding and framing before calling onHead,
// so the reader sees no head whose body could not be read, and it sees the head before any piece
// of body.
bool HttpReplyParser::headEnded()
{
    const int status = _head.status;
    if (status < 200) {
        // An interim reply ("100 Continue"); the real one follows. Nothing here asks to
        // switch protocols.
        if (status == 101)
            return fail(Failure::malformed, QStringLiteral("a switch of protocols nobody asked for"));
        // The next status line is read as if the reply began there, but the header budget already
        // used stays used.
        _state = State::statusLine;
        return true;
    }
    _headDone = true;
    if (const std::optional<QByteArray> coding = _head.header("Content-Encoding")) {
        const QList<QByteArray> names = codings(*coding);
        if (names.size() > 1)
            return fail(Failure::unsupportedEncoding, QStringLiteral("more than one content coding"));
        if (names.size() == 1) {
            if (names[0] == "gzip" || names[0] == "x-gzip")
                _decoder = std::make_unique<Decoder>(Decoder::Kind::gzip);
            else if (names[0] == "deflate")
                _decoder = std::make_unique<Decoder>(Decoder::Kind::deflate);
            else
                return fail(Failure::unsupportedEncoding, QStringLiteral("the content coding ") + QString::fromLatin1(names[0]));
        }
    }
    // These replies end at the blank line whatever length or coding their headers declare, so
    // waiting for a body would hang until the connection closed.
    const bool noBody = _headRequest || status == 204 || status == 304;
    if (noBody) {
        _framing = Framing::none;
    } else if (const std::optional<QByteArray> transfer = _head.header("Transfer-Encoding")) {
        // Tested before Content-Length, so chunked framing wins when both are present. Only
        // "chunked" alone is read; "gzip, chunked" is refused.
        const QList<QByteArray> names = codings(*transfer);
        if (names != QList<QByteArray>{"chunked"})
            return fail(Failure::unsupportedEncoding, QStringLiteral("the transfer coding ") + QString::fromLatin1(*transfer));
        _framing = Framing::chunked;
    } else if (_head.header("Content-Length")) {
        // Every Content-Length line must say the same.
        std::optional<qint64> length;
        for (const auto &[name, value] : std::as_const(_head.headers)) {
            if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
                continue;
            bool ok = false;
            const qint64 one = value.trimmed().toLongLong(&ok);
            if (!ok || one < 0 || (length && *length != one))
                return fail(Failure::malformed, QStringLiteral("an unreadable Content-Length"));
            length = one;
        }
        _framing = Framing::length;
        // length is set by now: header() found at least one such line using the same comparison as
        // the loop.
        _remaining = *length;
    } else {
        // With neither header, only the close of the connection marks the end, and closed() then
        // calls finish().
        _framing = Framing::untilClose;
    }
    if (onHead && !onHead(_head))
        return fail(Failure::stopped, QStringLiteral("stopped after the headers"));
    // No body byte will come to trigger the end, so it is declared here. Otherwise a reply with
    // "Content-Length: 0" would never be done.
    if (_framing == Framing::none || (_framing == Framing::length && _remaining == 0))
        return finish();
    _state = _framing == Framing::chunked ? State::chunkSize : State::body;
    return true;
}

bool HttpReplyParser::body(const char *data, qsizetype size)
{
    // Counts bytes as received, before unpacking, while _decodedBody counts what comes out.
    // finish() uses the raw count to tell an empty body from a packed one that was cut.
    _rawBody += size;
    const auto hand = [this](const QByteArray &piece) {
        _decodedBody += piece.size();
        return !onBody || onBody(piece);
    };
    if (_decoder) {
        QString error;
        // An empty error means the reader refused a piece; a text means the packed data was bad.
        if (!_decoder->push(data, size, hand, error))
            return error.isEmpty() ? fail(Failure::stopped, QStringLiteral("stopped in the body"))
                                   : fail(Failure::malformed, error);
        return true;
    }
    for (qsizetype at = 0; at < size; at += kSlice)
        if (!hand(QByteArray(data + at, std::min<qsizetype>(kSlice, size - at))))
            return fail(Failure::stopped, QStringLiteral("stopped in the body"));
    return true;
}

bool HttpReplyParser::finish()
{
    // The framing can be complete while the packed stream is not, and that is a damaged reply. A
    // body of no bytes passes even when a coding was declared, as happens with a reply to HEAD.
    if (_decoder && !_decoder->ended() && _rawBody > 0)
        return fail(Failure::malformed, QStringLiteral("the reply's compressed body ends early"));
    _decoder.reset();
    _state = State::done;
    return true;
}

// Returns false once the reply has failed; true means it is done or needs more. Bytes after the
// end of the reply are left unread. "5\r\nhello\r\n0\r\n\r\n" as a chunked body goes through
// chunkSize, chunkData, chunkEnd, chunkSize, then trailers, where the blank line finishes it.
bool HttpReplyParser::feed(const char *data, qsizetype size)
{
    if (failed())
        return false;
    if (size > 0)
        _anyReceived = true;
    QByteArray line;
    while (size > 0 && _state != State::done) {
        switch (_state) {
        case State::statusLine:
            if (!takeLine(data, size, line))
                return !failed();
            // Blank lines before a reply are tolerated.
            if (!line.isEmpty() && !statusLine(line))
                return false;
            break;
        case State::headers:
        case State::trailers:
            if (!takeLine(data, size, line))
                return !failed();
            if (!line.isEmpty()) {
                if (!headerLine(line))
                    return false;
            } else if (_state == State::trailers) {
                if (!finish())
                    return false;
            } else if (!headEnded()) {
                return false;
            }
            break;
        case State::body: {
            // Never takes more than the declared length: with 10 declared and pieces of 6 and 8,
            // the second gives 4 bytes, the reply finishes and the other 4 are ignored. Without a
            // length the whole piece is body.
            const qsizetype n = _framing == Framing::length ? qsizetype(std::min<qint64>(size, _remaining)) : size;
            if (!body(data, n))
                return false;
            data += n;
            size -= n;
            if (_framing == Framing::length && (_remaining -= n) == 0 && !finish())
                return false;
            break;
        }
        case State::chunkSize: {
            if (!takeLine(data, size, line))
                return !failed();
            const qsizetype extensions = line.indexOf(';');
            const QByteArray hex = (extensions < 0 ? line : line.left(extensions)).trimmed();
            bool ok = false;
            // Fifteen hex digits are at most 2^60 - 1, which fits a qint64, so no overflow can
            // occur. "1a;x=y" gives 26 once the extension is cut.
            const qint64 chunk = hex.size() <= 15 ? hex.toLongLong(&ok, 16) : -1;
            if (!ok || chunk < 0)
                return fail(Failure::malformed, QStringLiteral("an unreadable chunk size"));
            _remaining = chunk;
            // Size 0 marks the last chunk, so chunkData is entered only with bytes still due.
            _state = chunk == 0 ? State::trailers : State::chunkData;
            break;
        }
        case State::chunkData: {
            const qsizetype n = qsizetype(std::min<qint64>(size, _remaining));
            if (!body(data, n))
                return false;
            data += n;
            size -= n;
            if ((_remaining -= n) == 0)
                _state = State::chunkEnd;
            break;
        }
        case State::chunkEnd:
            // The line end after a chunk's data is not counted in its size, so exactly an empty
            // line must follow here.
            if (!takeLine(data, size, line))
                return !failed();
            if (!line.isEmpty())
                return fail(Failure::malformed, QStringLiteral("a chunk longer than its size"));
            _state = State::chunkSize;
            break;
        case State::done:
            break;
        }
    }
    return !failed();
}

// To be called when the connection closes; true means the reply was whole. A close is a proper end
// only for a body framed by it, and finish() still checks there that a packed body reached its
// end. A body with bytes still due, or a chunked one without its final blank line, is truncated.
bool HttpReplyParser::closed()
{
    if (failed())
        return false;
    if (_state == State::done)
        return true;
    if (_state == State::body && _framing == Framing::untilClose)
        return finish();
    if (!_anyReceived)
        return fail(Failure::truncated, QStringLiteral("the connection closed before any reply"));
    return fail(Failure::truncated, QStringLiteral("the connection closed before the reply was whole"));
}
