#pragma once

#include <QList>
#include <QLocale>
#include <QString>

#include <utility>

// The host's list of the fonts installed on this system, read from fontconfig: each
// family the text engine knows a font by, with its name in the interface's language where
// the font has one (得意黑 for Smiley Sans in Chinese). Fonts the program registered
// itself are not installed ones and are not listed.
namespace SystemFontList {
// Display name and family of every installed outline font family, each family once.
QList<std::pair<QString, QString>> installed(const QLocale &language);
// Asks the host for the system fonts and hands its answer to the font manager.
void load();
} // namespace SystemFontList
