#pragma once

#include "model/Json.h"
#include "model/Result.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

// One usable font: built-in (url under "fonts/"), system, or imported from a file. Its
// bytes are loaded on first use and kept, never stored.
class Font {
public:
    Font(std::optional<int> id, QString name, QString url, QString lang, int size);

    std::optional<int> id;
    QString name;
    QString url;
    QString lang;
    int size = 0; // bytes of the font file, 0 when not given
    QString image;
    QString fontFamily; // the family text styles refer to
    std::optional<bool> regular = true;

    Json toJson() const;
    static Result<Font> fromJson(const Json &map);

    // The font bytes; none when the url is empty or names no file; an error when the
    // file or the packaged asset can not be read. Copies of a font share what was loaded.
    Result<std::optional<QByteArray>> fontData() const;

    // Equal by family.
    bool operator==(const Font &other) const { return fontFamily == other.fontFamily; }
    // Whether a style that names this id and family draws with this font: picking it there
    // changes nothing.
    bool drawsStyle(std::optional<int> styleFontId, const std::optional<QString> &styleFamily) const;
    QString toString() const { return fontFamily; }

private:
    struct Cache {
        std::optional<QByteArray> bytes;
    };
    std::shared_ptr<Cache> _cache = std::make_shared<Cache>();
};

inline size_t qHash(const Font &font, size_t seed = 0) { return qHash(font.fontFamily, seed); }
