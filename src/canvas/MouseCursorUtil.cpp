#include "MouseCursorUtil.h"

#include "ui/CustomCursors.h"
#include "ui/KitPlatform.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QTimer>

static void initCanvasResources() { Q_INIT_RESOURCE(canvas); }

namespace {
const QString kUpLeft = QStringLiteral("macResizeUpLeft");
const QString kUpRight = QStringLiteral("macResizeUpRight");


QCursor registeredOr(const QString &name, Qt::CursorShape fallback)
{
    if (std::optional<QCursor> cursor = CustomCursors::cursor(name))
        return *cursor;
    return QCursor(fallback);
}
} // namespace

const std::vector<MouseCursorUtil::Entry> &MouseCursorUtil::generalTable()
{
    static const std::vector<Entry> table;
    return table;
}

const std::vector<MouseCursorUtil::Entry> &MouseCursorUtil::macTable()
{
    static const std::vector<Entry> table{
        {kUpLeft, QStringLiteral("images/cursor_left_top.png")},
        {kUpRight, QStringLiteral("images/cursor_right_top.png")},
    };
    return table;
}

void MouseCursorUtil::init()
{
    if (_initialized)
        return;
    _initialized = true;
    std::vector<Entry> entries = generalTable();
    if (KitPlatform::isMac())
        entries.insert(entries.end(), macTable().begin(), macTable().end());
    // A failed load ends with an error nobody waits for; the cursor stays unregistered.
    for (const Entry &entry : entries)
        QTimer::singleShot(0, qApp, [entry] { (void)_loadCursorData(entry); });
}

Status MouseCursorUtil::_loadCursorData(const Entry &entry)
{
    static const bool ready = (initCanvasResources(), true);
    Q_UNUSED(ready);
    QFile file(QStringLiteral(":/") + entry.second);
    if (!file.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("cursor picture %1 is missing").arg(entry.second)};
    const QByteArray bytes = file.readAll();
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "PNG");
    const QSize size = reader.size();
    if (!size.isValid())
        return Error{QStringLiteral("cursor picture %1 is not a PNG picture").arg(entry.second)};
    return CustomCursors::registerCursor(entry.first, bytes, size.width(), size.height(), QPoint(0, 0));
}

QCursor MouseCursorUtil::macResizeUpLeft() { return registeredOr(kUpLeft, Qt::SizeFDiagCursor); }

QCursor MouseCursorUtil::macResizeUpRight() { return registeredOr(kUpRight, Qt::SizeBDiagCursor); }

QCursor MouseCursorUtil::handleCursor(Qt::CursorShape shape)
{
    if (KitPlatform::isMac()) {
        if (shape == Qt::SizeFDiagCursor)
            return macResizeUpLeft();
        if (shape == Qt::SizeBDiagCursor)
            return macResizeUpRight();
    }
    return QCursor(shape);
}

void MouseCursorUtil::resetForTests()
{
    _initialized = false;
    CustomCursors::clear();
}
