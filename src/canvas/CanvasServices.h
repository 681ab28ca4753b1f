#pragma once

#include "model/ElData.h"
#include "model/Result.h"
#include "model/TemplateSet.h"

#include <QFuture>
#include <QPointF>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

// What the canvas's save, export, settings and turn roads ask of the library, printing
// and the editor's pages. The library installs them at start-up; a road whose service is
// missing says so with a failure toast and changes nothing.
namespace CanvasServices {

// A new thumbnail of the set for a data page (from 0); the path relative to the data root.
inline std::function<Result<QString>(const TemplateSet &set, int pageIndex)> createThumbnail;
// The picture of a data page (from 0) as PNG (kind 3) or JPEG, written to a temporary file
// below the data root; its relative path.
inline std::function<Result<QString>(const Template &templ, int pageIndex, int kind)> pageImage;
// Moves an exported picture to the user's path; false when there was no picture.
inline std::function<Result<bool>(const QString &source, const QString &destination)> moveImage;
// A free name derived from the given one.
inline std::function<QFuture<QString>(const QString &name)> newTemplateName;
// A new set id, later than every one handed out before.
inline std::function<qint64()> newSetId;

// The set under a new id and name, made from the set the canvas has just stored its
// elements into (without a template file): pictures and thumbnail of its own, and its
// template list in its own template file when it needs one. Nothing is stored.
struct SaveAsRequest {
    const TemplateSet *set = nullptr;
    const std::vector<ElDataPtr> *elements = nullptr;
    qint64 id = 0;
    QString name;
    QString folder;
    int pageIndex = 0; // from 0
};
inline std::function<Result<TemplateSet>(const SaveAsRequest &request)> saveAsCopy;

// Turns the label and the canvas elements (canvas coordinates less origin) by angle
// degrees and stores the elements into the set.
inline std::function<void(TemplateSet &set, const std::vector<ElDataPtr> &elements, const QPointF &origin, int angle)>
    turnLabel;

// The print page on the set, opened on a data page (from 1); completes when it closes.
inline std::function<QFuture<QVariant>(QWidget *context, TemplateSet &set, int pageIndex)> showPrintPage;
// The label settings page on the set; completes with true when the settings were applied.
inline std::function<QFuture<bool>(QWidget *context, TemplateSet &set)> showTemplateSettings;
// The library folder a new set is filed in; none when the user cancelled.
inline std::function<QFuture<std::optional<QString>>(QWidget *context)> chooseFolder;
// The materials browser, installed by the cloud screens. It opens over context; when the
// user chooses a picture it calls place with that picture's local file (absolute, or
// relative to the data root), and when it closes without a choice it calls nothing. While
// none is installed the element palette offers no logo entry.
using PlaceMaterial = std::function<void(const QString &picture)>;
inline std::function<void(QWidget *context, PlaceMaterial place)> showMaterialBrowser;
// The client error report of a failure the user was told of.
inline std::function<void(const QString &title, const QString &detail)> reportClientError;

} // namespace CanvasServices
