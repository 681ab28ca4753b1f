#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Reads an HTTP/1.1 reply as its bytes arrive: the status line and the header block within
// a fixed budget, then the body framed by its length, by its chunks or by the end of the
// connection, unpacked from gzip or deflate. Each decoded piece is handed on as soon as it
// is whole, never more than a slice at a time, so what a reply costs is what its reader
// keeps of it, however it is packed.
class HttpReplyParser {
public:
    enum class Failure {
        none,
        headersTooLarge,     // the status line and headers (or a chunk's) passed their budget
        malformed,           // not an HTTP/1.x reply, or its framing cannot be read
        unsupportedEncoding, // a transfer or content coding other than chunked, gzip or deflate
        truncated,           // the connection closed before the body was whole
        stopped,             // the reader of the body wanted no more
    };
    struct Head {
        int status = 0;
        QByteArray reason;
        HttpHeaders headers;
        // The last value of a header, by name in any case; none when absent.
        std::optional<QByteArray> header(const QByteArray &name) const;
        // The declared length of the body as sent (before unpacking); none when undeclared.
        std::optional<qint64> contentLength() const;
    };

    // All status lines and headers of one reply (interim replies too), and the lines of a
    // chunked body's framing: a real service sends a few KB.
    static constexpr qint64 kHeaderBudget = 64 * 1024;
    static constexpr int kMaxHeaderLines = 200;
    // How much unpacked body one step hands on at most.
    static constexpr qint64 kSlice = 64 * 1024;

    // headRequest: the reply has no body whatever its headers say.
    explicit HttpReplyParser(bool headRequest = false);
    ~HttpReplyParser();
    HttpReplyParser(const HttpReplyParser &) = delete;
    HttpReplyParser &operator=(const HttpReplyParser &) = delete;

    // The final reply's head (interim 1xx replies are read past); false stops reading.
    std::function<bool(const Head &head)> onHead;
    // One piece of the unpacked body; false stops reading (the reply failed as stopped).
    std::function<bool(const QByteArray &piece)> onBody;

    // Answers false once the reply has failed; bytes after the end of the reply are ignored.
    bool feed(const char *data, qsizetype size);
    bool feed(const QByteArray &bytes) { return feed(bytes.constData(), bytes.size()); }
    // The connection closed: a body without a length ends here, any other is cut short.
    // Answers whether the reply is whole.
    bool closed();

    bool headComplete() const { return _headDone; }
    bool done() const { return _state == State::done; }
    bool failed() const { return _failure != Failure::none; }
    Failure failure() const { return _failure; }
    QString failureText() const { return _failureText; }
    const Head &head() const { return _head; }
    // Body bytes as they came over the connection, and as unpacked.
    qint64 rawBodyBytes() const { return _rawBody; }
    qint64 bodyBytes() const { return _decodedBody; }
    // Any bytes of a reply at all.
    bool anyReceived() const { return _anyReceived; }

private:
    enum class State { statusLine, headers, body, chunkSize, chunkData, chunkEnd, trailers, done };
    enum class Framing { none, length, chunked, untilClose };
    class Decoder;

    bool fail(Failure failure, const QString &text);
    // Takes one line ending in LF off the input; false when the line is not whole yet.
    bool takeLine(const char *&data, qsizetype &size, QByteArray &line);
    bool statusLine(const QByteArray &line);
    bool headerLine(const QByteArray &line);
    bool headEnded();
    bool body(const char *data, qsizetype size);
    bool finish();

    bool _headRequest;
    State _state = State::statusLine;
    Framing _framing = Framing::none;
    Head _head;
    QByteArray _line;
    qint64 _headerBytes = 0;
    int _headerLines = 0;
    qint64 _remaining = 0; // of the declared length or of the current chunk
    qint64 _rawBody = 0;
    qint64 _decodedBody = 0;
    bool _headDone = false;
    bool _anyReceived = false;
    std::unique_ptr<Decoder> _decoder;
    Failure _failure = Failure::none;
    QString _failureText;
};
