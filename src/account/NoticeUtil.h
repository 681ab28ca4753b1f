#pragma once

#include "storage/NoticeEntity.h"

#include <QString>

#include <optional>

class QWidget;

// The vendor's notice: fetched once per run and stored; the stored copy is shown on the
// home page at most once per run when its language, time and "no longer" rules allow.
class NoticeUtil {
public:
    static inline bool fetched = false;
    static inline bool shown = false;

    static void showNotice(QWidget *context);
    static void requestNotice();
    static void saveNoticeToLocal(NoticeEntity notice, bool isUpdate = false);
    static std::optional<NoticeEntity> getNoticeFromLocal();

    // The language entry to show, or none: for a mainland system the first entry of the
    // language; elsewhere that, else the last English one.
    static std::optional<Json> entryFor(const NoticeEntity &notice, const QString &langCode, bool mainland);
    // Whether the notice may be shown now (the shown flag aside); fills the chosen entry.
    static bool canShowNotice(const NoticeEntity &notice, const QString &langCode, bool mainland, qint64 nowMs,
                              std::optional<Json> *entry = nullptr);
    // The text form of a notice (without its "no longer" choice).
    static QString toString(const NoticeEntity &notice);
};
