#include "Font.h"

#include "model/FontUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

namespace {
const QString kDefaultName = QStringLiteral("思源黑体");
const QString kDefaultLang = QStringLiteral("zh-cn");
const QString kAssetPrefix = QStringLiteral("fonts/");

Result<QByteArray> readWhole(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("%1: %2").arg(path, f.errorString())};
    QByteArray bytes = f.readAll();
    // readAll returns what it got even when reading breaks off, so the error state is checked to
    // keep a truncated font from passing for a whole one.
    if (f.error() != QFileDevice::NoError)
        return Error{QStringLiteral("%1: %2").arg(path, f.errorString())};
    return bytes;
}

// Packaged fonts that free fonts installed with the system stand in for, as the packaged
// families do (see FontRegistry).
QString installedStandIn(const QString &name)
{
    static const QHash<QString, QStringList> standIns{
        {QStringLiteral("fonts/Fallback.ttf"),
         {QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
          QStringLiteral("/usr/share/fonts/TTF/DejaVuSans.ttf")}},
    };
    for (const QString &path : standIns.value(name))
        if (QFileInfo::exists(path))
            return path;
    return {};
}

// A packaged asset: compiled into the resources, else the installed font that stands in for it.
QString assetPath(const QString &name)
{
    const QString resource = QStringLiteral(":/") + name;
    if (QFileInfo::exists(resource))
        return resource;
    const QString standIn = installedStandIn(name);
    // With neither found, the resource path is returned anyway, so that readWhole fails with an
    // error that names the asset.
    return standIn.isEmpty() ? resource : standIn;
}
} // namespace

Font::Font(std::optional<int> id_, QString name_, QString url_, QString lang_, int size_)
    : id(id_), name(std::move(name_)), url(std::move(url_)), lang(std::move(lang_)), size(size_),
      fontFamily(FontUtil::getFontFamily(id_, std::nullopt))
{
}

Json Font::toJson() const
{
    Json j;
    j["id"] = jsonOf(id);
    j["name"] = toStd(name);
    j["url"] = toStd(url);
    j["lang"] = toStd(lang);
    j["size"] = size;
    j["image"] = toStd(image);
    j["fontFamily"] = toStd(fontFamily);
    if (regular)
        j["regular"] = *regular;
    return j;
}

Result<Font> Font::fromJson(const Json &map)
{
    return readRecord([&] {
        JsonObjectReader r(map);
        const std::optional<int> id = r.optInt("id");
        Font f(id, r.optString("name").value_or(kDefaultName), r.optString("url").value_or(QString()),
               r.optString("lang").value_or(kDefaultLang), r.intOr("size", 0));
        f.image = r.optString("image").value_or(QString());
        // The constructor has already derived a family from the id; a stored one replaces it, so a
        // family changed after construction survives a save and reload.
        if (const auto family = r.optString("fontFamily"))
            f.fontFamily = *family;
        f.regular = r.boolOr("regular", true);
        return f;
    });
}

Result<std::optional<QByteArray>> Font::fontData() const
{
    // Only a successful read fills the cache. A failed one, or a url that names no file, leaves it
    // empty, so the next call tries again.
    if (_cache->bytes)
        return _cache->bytes;
    if (url.startsWith(kAssetPrefix)) {
        Result<QByteArray> bytes = readWhole(assetPath(url));
        if (!bytes)
            return Error{bytes.error()};
        _cache->bytes = std::move(bytes).value();
    } else if (!url.isEmpty() && QFileInfo::exists(url)) {
        Result<QByteArray> bytes = readWhole(url);
        if (!bytes)
            return Error{bytes.error()};
        _cache->bytes = std::move(bytes).value();
    }
    return _cache->bytes;
}

bool Font::drawsStyle(std::optional<int> styleFontId, const std::optional<QString> &styleFamily) const
{
    return fontFamily == FontUtil::getFontFamily(styleFontId, styleFamily);
}
