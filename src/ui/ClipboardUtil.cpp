#include "ClipboardUtil.h"

#include <QAbstractSpinBox>
#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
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

std::optional<QString> pastableText(const QMimeData *data)
{
    if (!data || !data->hasText())
        return std::nullopt;
    QString text = data->text();
    if (text.isEmpty() || text == kElementCopyMarker)
        return std::nullopt;
    return text;
}

namespace {

class EmptyPasteFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste))
            return false;
        // A spin box hands its keys to its line edit directly: both are watched.
        if (!qobject_cast<QLineEdit *>(watched) && !qobject_cast<QAbstractSpinBox *>(watched))
            return false;
        const QClipboard *clipboard = QGuiApplication::clipboard();
        if (clipboard && pastableText(clipboard->mimeData()))
            return false;
        event->accept();
        return true;
    }
};

} // namespace

void keepFieldsOnEmptyPaste(QObject *owner)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(new EmptyPasteFilter(owner));
}

} // namespace ClipboardUtil
