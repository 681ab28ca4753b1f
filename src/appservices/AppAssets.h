#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The shell's packaged asset files ("raw/customization.json", "i18n/en.json"), read from
// the resources compiled into the program.
namespace AppAssets {
std::optional<QByteArray> read(const QString &name);
} // namespace AppAssets
