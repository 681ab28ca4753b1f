/*
 * Decodes pictures on first request and keeps them in a static hash for the life of the process; a
 * second function maps an element kind to a picture name in the form that picture takes.
 */
#include "ElementAssets.h"

#include "ui/Assets.h"

#include <QHash>

// A static library's resources are registered only when asked for by name.
static void initElementResources() { Q_INIT_RESOURCE(elements); }

const QImage &ElementAssets::picture(const QString &name)
{
    static const bool ready = (initElementResources(), true);
    Q_UNUSED(ready);
    static QHash<QString, QImage> decoded;
    auto it = decoded.find(name);
    if (it == decoded.end())
        it = decoded.insert(name, assetPixmap(name).toImage());
    // The reference points into the hash, so copy the QImage, which shares its pixels, if it is to
    // be kept beyond a later call.
    return *it;
}

QString ElementAssets::armedKindPicture(ElementType type)
{
    // Kinds without a case below get the text picture.
    const char *name = "ico_mouse_text.png";
    switch (type) {
    case ElementType::image: name = "ico_mouse_image.png"; break;
    case ElementType::line: name = "ico_mouse_line.png"; break;
    case ElementType::barcode: name = "ico_mouse_bar.png"; break;
    case ElementType::qr: name = "ico_mouse_qr.png"; break;
    case ElementType::date: name = "ico_mouse_date.png"; break;
    case ElementType::logo: name = "ico_mouse_logo.png"; break;
    case ElementType::shape: name = "ico_mouse_shape.png"; break;
    case ElementType::table: name = "ico_mouse_table.png"; break;
    case ElementType::excel: name = "ico_mouse_excel.png"; break;
    default: break;
    }
    return QStringLiteral("images/") + QLatin1String(name);
}
