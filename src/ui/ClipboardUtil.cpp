#include "ClipboardUtil.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

namespace ClipboardUtil {

bool setData(const QString &text)
{
    if (text.isEmpty())
        return false;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        qDebug().noquote() << QStringLiteral("操作剪切板失败");
        return false;
    }
    clipboard->setText(text);
    return true;
}

std::optional<QString> getDataString()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr;
    if (!clipboard) {
        qDebug().noquote() << QStringLiteral("捕获粘贴文字错误");
        clipboardReadFailed = true;
        return QString();
    }
    clipboardReadFailed = false;
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

QStringList getClipboardImages()
{
    static const QList<QByteArray> kPictureFormats{"png", "jpeg", "gif", "bmp", "webp"};
    QStringList uris;
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || !data->hasUrls())
        return uris;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        // The file's own bytes decide, not its name.
        if (kPictureFormats.contains(QImageReader::imageFormat(url.toLocalFile())))
            uris << url.toString();
    }
    return uris;
}

} // namespace ClipboardUtil
