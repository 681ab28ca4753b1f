#include "PdfStreamDeflate.h"

#include <zlib.h>

namespace {

thread_local bool fastStreams = false;

} // namespace

#if defined(__ELF__)
// Qt's PDF writer opens each stream with deflateInit_ at the default level. A definition in
// the program comes before the system library's for every caller in the process, so it must
// do exactly what zlib's own does (deflateInit2_ with zlib's defaults) whenever no scope asks
// otherwise, and only a caller that left the level to zlib gets the faster one.
extern "C" int deflateInit_(z_streamp stream, int level, const char *version, int streamSize)
{
    constexpr int kDefaultMemLevel = 8;
    if (level == Z_DEFAULT_COMPRESSION && fastStreams)
        level = Z_BEST_SPEED;
    return deflateInit2_(stream, level, Z_DEFLATED, MAX_WBITS, kDefaultMemLevel, Z_DEFAULT_STRATEGY, version,
                         streamSize);
}
#endif

FastPdfStreams::FastPdfStreams() : _outer(fastStreams) { fastStreams = true; }

FastPdfStreams::~FastPdfStreams() { fastStreams = _outer; }

bool FastPdfStreams::available()
{
#if defined(__ELF__)
    return true;
#else
    return false;
#endif
}
