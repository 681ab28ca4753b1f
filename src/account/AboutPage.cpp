/*
 * Lays out the about page as one column: logo, slogan, a stretch that takes the spare height, the
 * version line and a row of two links. Both links lead to openDocument, whose flag picks the
 * dialog's title and its document together, so the two cannot disagree.
 */
#include "AboutPage.h"

#include "AccountForm.h"
#include "AccountIcons.h"
#include "Privacy.h"

#include "model/I18n.h"
#include "ui/Dialogs.h"
#include "ui/ThemeModelColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

AboutPage::AboutPage(const QString &version, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("aboutPage"));
    setMinimumSize(520, 460);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 30, 20, 30);
    column->setSpacing(10);
    column->addWidget(new AccountPicture(QStringLiteral("ic_logo_blue"), QSize(150, 150),
                                         ThemeModelColors::primary_blue_black, this),
                      0, Qt::AlignHCenter);
    auto *slogan = new QLabel(I18n::tr(QStringLiteral("textSplash")), this);
    QFont italic = slogan->font();
    // Starts from the label's own font, so the family stays the application's; the spacing adds 2
    // pixels between letters.
    italic.setItalic(true);
    italic.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    italic.setPixelSize(18);
    slogan->setFont(italic);
    column->addWidget(slogan, 0, Qt::AlignHCenter);
    column->addStretch(1);
    auto *versionText = new QLabel(QStringLiteral("Version ") + version, this);
    versionText->setObjectName(QStringLiteral("aboutVersion"));
    column->addWidget(versionText, 0, Qt::AlignHCenter);
    auto *links = new QHBoxLayout;
    // This stretch and the one after the links share the spare width, which keeps the pair
    // centred.
    links->addStretch(1);
    auto *protocol = new AccountLink(QStringLiteral("aboutMsgOne"), this);
    protocol->setObjectName(QStringLiteral("protocolLink"));
    auto *privacy = new AccountLink(QStringLiteral("aboutMsgTwo"), this);
    privacy->setObjectName(QStringLiteral("privacyLink"));
    connect(protocol, &QPushButton::clicked, this, [this] { openDocument(true); });
    connect(privacy, &QPushButton::clicked, this, [this] { openDocument(false); });
    links->addWidget(protocol);
    links->addWidget(privacy);
    links->addStretch(1);
    column->addLayout(links);
}

// True shows the user agreement, false the privacy statement. The title is translated at each
// call, so it follows the language in use when the dialog opens.
void AboutPage::openDocument(bool protocol)
{
    PageDialogOptions options;
    options.barrierColor = Qt::transparent;
    showPageDialog(this, I18n::tr(protocol ? QStringLiteral("aboutMsgOne") : QStringLiteral("aboutMsgTwo")),
                   new Privacy(protocol ? PrivacyType::protocol : PrivacyType::privacy), options);
}
