#include "Privacy.h"

#include "appservices/LangUtil.h"
#include "model/Log.h"

#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

// The documents live in this library's own resources, which a static library must register.
static void initAccountResources() { Q_INIT_RESOURCE(account); }

Privacy::Privacy(PrivacyType type, QWidget *parent) : KState(parent), _type(type)
{
    setObjectName(QStringLiteral("privacyPage"));
    setMinimumSize(640, 480);
    setAttribute(Qt::WA_StyledBackground);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _label = new QLabel;
    _label->setObjectName(QStringLiteral("privacyText"));
    _label->setWordWrap(true);
    _label->setTextFormat(Qt::PlainText);
    _label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    _label->setContentsMargins(20, 16, 20, 16);
    _label->setStyleSheet(QStringLiteral("QLabel { font-size: 14px; color: #333333; background: transparent; }"));
    scroll->setWidget(_label);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scroll);
    // Last: the style change starts the first set-up, which loads the text into the label.
    setStyleSheet(QStringLiteral("#privacyPage { background: #F5F6F8; }"));
}

QString Privacy::documentName(PrivacyType type)
{
    switch (type) {
    case PrivacyType::privacy: return QStringLiteral("privacy");
    case PrivacyType::protocol: return QStringLiteral("protocol");
    case PrivacyType::externalFontDisclaimer: return QStringLiteral("external_font_disclaimer");
    }
    return {};
}

QString Privacy::assetPath(PrivacyType type, const QString &languageCode)
{
    const QString suffix = languageCode == QLatin1String("zh") ? QStringLiteral(".txt") : QStringLiteral("_en.txt");
    return QStringLiteral(":/raw/") + documentName(type) + suffix;
}

void Privacy::onFirstInit()
{
    static const bool ready = (initAccountResources(), true);
    Q_UNUSED(ready);
    const QLocale locale = LangUtil::getLocale(LangUtil::currentLang);
    const QString code = QLocale::languageToCode(locale.language());
    QFile file(assetPath(_type, code));
    if (!file.open(QIODevice::ReadOnly))
        return;
    _text = QString::fromUtf8(file.readAll());
    kLog(_text);
    setState();
}

void Privacy::rebuild() { _label->setText(_text); }
