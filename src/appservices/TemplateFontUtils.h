#pragma once

#include "model/ElData.h"
#include "model/TemplateSet.h"

#include <QSet>
#include <QString>

#include <vector>

class QWidget;

// Replacing fonts the application can not use, and small utilities of the template
// screens. Part of the template utilities namespace that other subsystems share.
namespace TemplateUtils {

inline constexpr int kDefaultFontId = 25;
// The family of the default font, "Font#" and its id.
QString defaultFontFamily();
// The font keys of the fonts the font manager offers now.
QSet<QString> usableFontKeys();

// Canvas elements: text, date and barcode styles and every table cell, changed in place.
bool findElDataUnsupportedFontAndReplace2Default(const std::vector<ElDataPtr> &elements);
bool findElDataUnsupportedFontAndReplace2Default(const std::vector<ElDataPtr> &elements, const QSet<QString> &usable);
// A stored set: only the style strings of elements and cells with an unusable font are rewritten.
bool findElementUnsupportedFontAndReplace2Default(TemplateSet &set);
bool findElementUnsupportedFontAndReplace2Default(TemplateSet &set, const QSet<QString> &usable);

// The hint that a template open in an editor tab must be closed first.
void showEditHint(QWidget *context);
// The text after the platform's last path separator; the whole text when there is none.
QString getFileName(const QString &path);
QString getFileName(const QString &path, QChar separator);
// The folder that holds the file: the path without its last component.
QString fileDirOf(const QString &file);
// Opens the folder of an existing file in the file manager; nothing for a missing file.
void OpenFileDir(const QString &file);

} // namespace TemplateUtils
