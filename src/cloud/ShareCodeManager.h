#pragma once

#include "model/TemplateSet.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class QWidget;

// Share codes: the share text that carries a code, the codes this installation issued
// (a template shared by oneself cannot be received back), reading a code out of pasted
// text, also text that a messenger damaged, and sharing cloud templates.
class ShareCodeManager {
public:
    static constexpr int kCodeLength = 32;
    static constexpr int kValidDays = 7;

    // Loads the issued codes from the preferences; run once at start-up.
    static void init();
    // Builds the share text, puts it on the clipboard, records the code and shows it.
    static void showShareCodePop(QWidget *context, const QString &name, const QString &code);
    // Records an issued code (kept in order, without duplicates) and stores the list.
    static void _setSherCode(const QString &code);
    // Lists the user's own copy of a set it shared under "shared by me"; a failure is told.
    static void keepSharedByMe(const TemplateSet &set);
    // Asks for a code of a cloud template (type 1 private, 2 public), shows it and keeps a
    // local copy of the template under "shared by me".
    static void netTemplateShare(QWidget *context, const QString &cloudTemplateId, const QString &name,
                                 const QString &url, int type);
    // The code in pasted text, or none after a toast that says why.
    static std::optional<QString> getSharedTemplateCode(const QString &text);
    // The code salvaged from a share text whose marks were lost or replaced.
    static std::optional<QString> getShareTemplateCodeFromCorruptedCode(const QString &text);

    static QString shareText(const QString &name, const QString &code, const QDate &today);
    // A vendor preview link anywhere in the text: its preview id and action ("0" or "1").
    static std::optional<std::pair<QString, QString>> previewLink(const QString &text);
    static const QStringList &history();
};
