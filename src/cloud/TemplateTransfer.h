#pragma once

#include "model/Result.h"
#include "model/TemplateSet.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

// A template between the local library and the cloud: a template-set file plus the
// pictures of its first template's image, logo and background elements.
namespace TemplateUtils {

using SetDone = std::function<void(const std::optional<TemplateSet> &set)>;
// A downloaded set, or why there is none: the service's or the system's words.
using NetSetDone = std::function<void(const Result<TemplateSet> &set)>;

// An address that may be downloaded: http or https, in any case, with a host.
bool isWebAddress(const QString &text);

// Downloads a cloud template-set file and its web pictures into a new set with the id
// (not stored). Picture paths that are not web addresses are dropped, so a template from
// the service never names a file on this machine. done gets the reason of any failure.
void downloadNetTemplate(const QString &fileUrl, qint64 newId, NetSetDone done);
// A copy of a local set (same id) whose web-address pictures are downloaded into its
// folder; the first failed download stops the replacing, the rest keep their addresses.
void downloadTemplateImage(const TemplateSet &set, SetDone done);
// Puts the set's local pictures and local thumbnail into the object store and points the
// set at their public addresses; done(true) when every file was stored. The set is changed
// when the puts report back, so it must outlive done.
void uploadTemplateResources(TemplateSet &set, std::function<void(bool ok)> done);
// The hex MD5 of the set's compact JSON without its open time and print count.
QString getTemplateMd5(const TemplateSet &set);
// Writes the set's JSON as its upload file "<id>_<name>.ktemplate" in its folder; the
// file's absolute path. A bound sheet is named by its file name alone: the file leaves the
// machine, the uploader's folders do not.
QFuture<Result<QString>> saveTemplate2File(const TemplateSet &set);
// Deletes an upload file of saveTemplate2File, and its folder when nothing else is in it.
void removeTemplateFile(const QString &path);
// "Failed, please upload again，error=" and the reason, in the interface's language.
QString uploadFailText(const std::optional<QString> &reason);
// A fresh set id for an upload's copy: the time in ms, above every id handed out before
// in this run, so two uploads never name the same stored file.
qint64 newUploadId();

} // namespace TemplateUtils
