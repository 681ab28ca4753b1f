#pragma once

#include <QByteArray>

class QImage;

// PNG bytes of a picture that decode to the pixels Qt's own writer stores: 8-bit RGBA when
// the picture has an alpha channel, else 8-bit RGB, with its resolution; text, offset and
// colour space are not written. Every row takes the "up" filter, which leaves a label's
// even ground as runs of zeros, and bands of rows are deflated at once on the pool's
// threads, at a quick level: a fraction of the time of Qt's writer for a fifth more bytes.
// The bands do not depend on the number of threads, so the bytes do not either. Empty for
// a null picture.
namespace PngWriter {

QByteArray encode(const QImage &image);

} // namespace PngWriter
