/*
 * Wraps a share code in a text fit for messengers and finds the code again in pasted text. A new
 * code runs from the service's reply through the share text, the clipboard and the dialog, and
 * then a copy of the template is downloaded and saved in the library. Reading looks for the code
 * between its two marks first and falls back on the punctuation around it. Both directions share
 * one list of issued codes, which init fills from the preferences and which makes the reader
 * refuse the user's own codes.
 */
#include "ShareCodeManager.h"

#include "ShareRequest.h"
#include "TemplateTransfer.h"

#include "model/I18n.h"
#include "model/Log.h"
#include "model/TimeUtils.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "storage/SpUtils.h"
#include "storage/TemplateDbHelper.h"
#include "ui/ClipboardUtil.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHash>
#include <QLabel>
#include <QRawFont>
#include <QPointer>
#include <QRegularExpression>

namespace {

// One character of two UTF-16 code units; the code sits between two of them.
const QString kMark = QStringLiteral("\U0001F5A8");

QStringList &issued()
{
    static QStringList codes;
    return codes;
}

// Whether some installed font has a glyph for the character; without one it would show
// as a box.
bool drawable(char32_t ucs4)
{
    // Each answer is kept until the program ends, so the walk over the font families happens once
    // per character; a font installed later is not noticed.
    static QHash<char32_t, bool> known;
    // Characters below U+2000 count as drawable without a look. The mark and the pointing hands of
    // the share text lie above that and are checked.
    if (ucs4 < 0x2000)
        return true;
    if (auto it = known.constFind(ucs4); it != known.constEnd())
        return *it;
    bool found = false;
    const QStringList families = QFontDatabase::families();
    for (qsizetype i = 0; i < families.size() && !found; ++i)
        found = QRawFont::fromFont(QFont(families[i])).supportsCharacter(uint(ucs4));
    known.insert(ucs4, found);
    return found;
}

// The share text as the dialog shows it: marks no font can draw are left out there (the
// copied text keeps them, the code is read back by them).
QString shownText(const QString &text)
{
    QString out;
    // Going by code points keeps a surrogate pair whole; half of kMark is no character that a font
    // could be asked for.
    for (char32_t c : text.toUcs4())
        if (drawable(c))
            out += QString::fromUcs4(&c, 1);
    return out;
}

// Null becomes an empty text, which netTemplateShare takes as no code. Data that is neither null
// nor a string is written as JSON, so the number 123 gives "123".
QString codeText(const Json &data)
{
    if (data.is_string())
        return fromStd(data.get<std::string>());
    if (data.is_null())
        return QString();
    return fromStd(data.dump());
}

} // namespace

const QStringList &ShareCodeManager::history() { return issued(); }

void ShareCodeManager::init()
{
    // Run this before the first code is recorded: _setSherCode hands the whole list in memory to
    // the preferences, and codes not loaded yet would be missing from it.
    if (const std::optional<QStringList> stored = SpUtils::getShareList())
        for (const QString &code : *stored)
            if (!issued().contains(code))
                issued() << code;
}

void ShareCodeManager::_setSherCode(const QString &code)
{
    if (issued().contains(code))
        return;
    issued() << code;
    SpUtils::saveShareList(issued());
}

QString ShareCodeManager::shareText(const QString &name, const QString &code, const QDate &today)
{
    const QString until = today.addDays(kValidDays).toString(QStringLiteral("yyyy-MM-dd"));
    // The ASCII comma after the name, the line break before the first mark and the full-width
    // comma after the second are what getShareTemplateCodeFromCorruptedCode searches for, so a
    // change to one of them has to be made there too.
    return QStringLiteral("【") + name + QStringLiteral("】,") + I18n::tr(QStringLiteral("msgCopyMsg")) + QLatin1Char('\n') +
           kMark + code + kMark + QStringLiteral("，") + I18n::tr(QStringLiteral("validUntil")) + QStringLiteral("：") +
           until + QStringLiteral("\n ") + I18n::tr(QStringLiteral("msgOpen")) + QStringLiteral(" 👉 ") +
           I18n::tr(QStringLiteral("appName")) + QStringLiteral(" APP👈");
}

void ShareCodeManager::showShareCodePop(QWidget *context, const QString &name, const QString &code)
{
    const QString text = shareText(name, code, QDate::currentDate());
    const bool copied = ClipboardUtil::setData(text);
    _setSherCode(code);

    auto *content = new QLabel(shownText(text));
    content->setObjectName(QStringLiteral("shareText"));
    // The name may hold any characters; a label left to detect the format could take some of them
    // for markup.
    content->setTextFormat(Qt::PlainText);
    content->setWordWrap(true);
    content->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont f = content->font();
    f.setPixelSize(14);
    content->setFont(f);
    content->setMinimumWidth(360);
    QPointer<QLabel> anchor = content;
    AlertDialogOptions options;
    // The callbacks close the dialog themselves, which lets the right button keep it open.
    options.autoPopAfterClickButton = false;
    options.leftButtonText = I18n::tr(QStringLiteral("cancel"));
    options.leftButtonCallBack = [anchor] {
        if (anchor)
            closeDialogOf(anchor);
    };
    options.rightButtonText = I18n::tr(QStringLiteral("msgToPaste"));
    options.rightButtonCallBack = [anchor, copied] {
        // After a failed copy the dialog stays, so the text can still be selected by hand.
        if (!copied) {
            toast(I18n::tr(QStringLiteral("toastCopyShareCodeError")), -1);
            return;
        }
        if (anchor)
            closeDialogOf(anchor);
    };
    (void)showAlertDialog(context, I18n::tr(QStringLiteral("msgShareCodeGenerated")), content, options);
}

void ShareCodeManager::keepSharedByMe(const TemplateSet &set)
{
    // The list reloads on the interface thread, not on the database's.
    TemplateDbHelper::getInstance().save(set, TemplateSource::shareFromMe).then(qApp, [](const Result<TemplateSet> &saved) {
        if (!saved) {
            kLog(saved.error());
            toast(I18n::withReason(I18n::tr(QStringLiteral("shareRecordFail")), TemplateDbHelper::reasonFor(saved.failure())),
                  -1);
            return;
        }
        // Fired only once the set is stored, because the share page answers by reading its list
        // from the database again.
        EventBusExt::getDefault().fire(ShareTemplateEvent{});
    });
}

void ShareCodeManager::netTemplateShare(QWidget *context, const QString &cloudTemplateId, const QString &name,
                                        const QString &url, int type)
{
    // The widget may be gone when the reply arrives; the pointer is then null and the code is
    // recorded without a dialog.
    QPointer<QWidget> where = context;
    ShareRequest::createShareCode(
        cloudTemplateId, type,
        [where, name, url](const Json &data) {
            const QString code = codeText(data);
            if (code.isEmpty())
                return;
            if (where)
                showShareCodePop(where, name, code);
            else
                _setSherCode(code); // issued all the same
            // The user's own copy, listed under "shared by me".
            TemplateUtils::downloadNetTemplate(url, TimeUtils::currentTimeMillis(), [](const Result<TemplateSet> &set) {
                // The code has been issued by now, so a failed download only means that no local
                // copy is listed.
                if (!set)
                    return;
                keepSharedByMe(*set);
            });
        },
        [](int, const QString &message) { toast(message, -1); });
}

std::optional<QString> ShareCodeManager::getShareTemplateCodeFromCorruptedCode(const QString &text)
{
    const qsizetype a = text.indexOf(QLatin1Char(','));
    const qsizetype b = text.indexOf(QLatin1Char('\n'));
    const qsizetype c = text.indexOf(QStringLiteral("，"));
    // A separator that is not found has the index -1 and fails this chain as well, so one test
    // covers both absence and wrong order.
    if (!(a > 0 && b > a && c > b))
        return std::nullopt;
    const QString piece = text.mid(b + 1, c - b - 1).trimmed();
    if (piece.size() < kCodeLength)
        return std::nullopt;
    return piece.right(kCodeLength);
}

std::optional<QString> ShareCodeManager::getSharedTemplateCode(const QString &text)
{
    const qsizetype first = text.indexOf(kMark);
    const qsizetype last = text.lastIndexOf(kMark);
    std::optional<QString> code;
    // With kMark two units long and the first mark at 20, the code fills 22 to 53 and the last
    // mark must start at 54. A single mark or a code of another length goes to the fallback.
    if (first >= 0 && last == first + kCodeLength + kMark.size()) {
        code = text.mid(first + kMark.size(), kCodeLength);
    } else {
        kLog(QStringLiteral("分享码可能损坏，尝试从损坏分享码中获取分享码"));
        code = getShareTemplateCodeFromCorruptedCode(text);
    }
    if (!code) {
        toast(I18n::tr(QStringLiteral("inputCodeTip")), -1);
        return std::nullopt;
    }
    if (issued().contains(*code)) {
        toast(I18n::tr(QStringLiteral("shareFromMeToast")), 0);
        return std::nullopt;
    }
    return code;
}

std::optional<std::pair<QString, QString>> ShareCodeManager::previewLink(const QString &text)
{
    // The pattern is not anchored, so the link may stand inside a longer message. The id ab12cd34
    // with action 1 gives that pair; an id of seven characters gives none.
    static const QRegularExpression link(QStringLiteral(R"(label:\/\/preview\?previewId=(\w{8})&action=(0|1))"));
    const QRegularExpressionMatch m = link.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return std::make_pair(m.captured(1), m.captured(2));
}
