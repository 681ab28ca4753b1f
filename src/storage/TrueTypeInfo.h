#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The facts of a TrueType file that the font list needs: its names, and whether it holds
// every table a usable font must have.
struct TrueTypeInfo {
    QString fontName;   // the full name (name id 4), else the family
    QString familyName; // name id 1; empty when the font has no family record
    QString styleName;  // name id 2; empty when the font has none
    // Every name a font engine may know the font by: the families (name ids 1, 16 and 21)
    // and the full name (4), on every platform and in every language, as the engine reads
    // them.
    QStringList engineNames;

    // Nothing when the bytes are not a TrueType font with the tables head, name, hmtx,
    // hhea, cmap and maxp.
    static std::optional<TrueTypeInfo> read(const QByteArray &bytes);

    // The font with every name an engine takes a family or a face from replaced: the
    // family, the style (name id 2), the full name and the PostScript name now name the
    // family alone, on the Windows platform in English, and the typographic and WWS names
    // are gone. Nothing when the bytes are not a TrueType font.
    static std::optional<QByteArray> withOnlyFamily(const QByteArray &bytes, const QString &family,
                                                    const QString &style);
};
