// An HTTP reply as any server, or whatever answers in its place, may send it: the first byte
// says in what pieces it arrives.
#include "FuzzTarget.h"

#include "ui/HttpReplyParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    if (size == 0)
        return 0;
    const qsizetype step = 1 + data[0] % 64;
    const QByteArray bytes = fuzzBytes(data + 1, size - 1);
    constexpr qint64 bound = 1024 * 1024;
    HttpReplyParser parser;
    qint64 kept = 0;
    int heads = 0;
    parser.onHead = [&heads](const HttpReplyParser::Head &head) {
        ++heads;
        FUZZ_CHECK(head.status >= 200 && head.status <= 999);
        return true;
    };
    parser.onBody = [&kept](const QByteArray &piece) {
        FUZZ_CHECK(piece.size() <= HttpReplyParser::kSlice);
        kept += piece.size();
        return kept <= bound;
    };
    for (qsizetype at = 0; at < bytes.size() && parser.feed(bytes.mid(at, step)) && !parser.done(); at += step) {
    }
    parser.closed();
    FUZZ_CHECK(!(parser.done() && parser.failed()));
    FUZZ_CHECK(heads <= 1);
    // However it is packed, no more is unpacked than the reader takes and one slice beyond.
    FUZZ_CHECK(kept <= bound + HttpReplyParser::kSlice);
    return 0;
}
