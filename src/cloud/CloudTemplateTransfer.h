#pragma once

#include "model/Result.h"
#include "model/TemplateSet.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// A template travels to and from the cloud as its template-set file plus the pictures of
// its first template's image, logo and background elements.
namespace TemplateUtils {

using SetDone = std::function<void(const std::optional<TemplateSet> &set)>;

// An address that may be downloaded: http:// or https://, in any case.
bool isWebAddress(const QString &text);

// Downloads a cloud template-set file and its pictures into a new set with the given id
// (not stored). Picture paths of the file that are no web address are dropped: a file
// from outside never makes the client read, upload or delete a local file.
void downloadNetTemplate(const QString &url, qint64 id, SetDone done);
// A copy of a local set (same id) whose web-address pictures are downloaded into its
// folder; the first failed download stops the replacing, the rest keep their addresses.
void downloadTemplateImage(const TemplateSet &set, SetDone done);
// Uploads the set's local pictures and local thumbnail and rewrites them to their
// public addresses in the set; true when every file was stored.
void uploadTemplateResources(std::shared_ptr<TemplateSet> set, std::function<void(bool ok)> done);
// The MD5 of the set's JSON without its open time and print count.
QString getTemplateMd5(const TemplateSet &set);
// Writes the set's JSON as its upload file in the set folder; yields the absolute path.
Result<QString> saveTemplate2File(const TemplateSet &set);

} // namespace TemplateUtils
