#pragma once

#include <QString>

#include <optional>

namespace FontUtil {
// The family name a font is registered under for drawing: the family when given,
// otherwise "Font#" and the font id, otherwise the default "siyuan".
QString getFontFamily(std::optional<int> fontId, const std::optional<QString> &fontFamily);
inline const QString kDefaultFamily = QStringLiteral("siyuan");
// A family as font engines compare families: case folded, blanks ignored ("Font #25" and
// "font#25" are one family to fontconfig).
QString familyKey(const QString &family);
} // namespace FontUtil
