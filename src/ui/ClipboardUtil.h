#pragma once

#include <QString>
#include <QStringList>

class QMimeData;
class QObject;

#include <optional>

// The system clipboard as the editor uses it: plain text both ways, and the picture files
// that a file manager put on it.
namespace ClipboardUtil {
// What copying elements puts on the clipboard: it stands for the elements kept inside the
// application, which only a paste on the canvas inserts. It is never text to paste.
inline const QString kElementCopyMarker = QStringLiteral("VellomarElementCopy");

// True when a read of the clipboard's text last failed; the next good read clears it.
inline bool clipboardReadFailed = false;

// Puts the text on the clipboard; false for an empty text or when no clipboard answers.
bool setData(const QString &text);
// The clipboard's plain text; nothing when it holds none, "" when it can't be read.
std::optional<QString> getDataString();
// The file URIs of the pictures on the clipboard (PNG, JPEG, GIF, BMP or WEBP files).
QStringList getClipboardImages();

// The plain text that a paste or a drop of the data may insert; nothing for no data, data
// without text (a picture, HTML alone), an empty text or the element copy marker.
std::optional<QString> pastableText(const QMimeData *data);
// While owner lives, a paste key in a one-line field or a number field with nothing to paste
// leaves the field as it was, instead of replacing its selected text with nothing.
void keepFieldsOnEmptyPaste(QObject *owner);
} // namespace ClipboardUtil
