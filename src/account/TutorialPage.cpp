/*
 * Lays out a fixed-size card with a title, a picture and two video-site buttons in a bar at its
 * foot. Both buttons share one self-painting widget class: enter and leave events flip a hover
 * flag and ask for a repaint, and the paint step reads that flag. A release inside a button hands
 * its stored address to LaunchLink. The two subclasses differ only in icon, play-mark side and
 * object name.
 */
#include "TutorialPage.h"

#include "AccountIcons.h"

#include "appservices/LaunchLink.h"
#include "model/I18n.h"
#include "ui/ThemeModelColors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

TutorialSiteButton::TutorialSiteButton(const QString &icon, const QString &playMark, const QString &url, QWidget *parent)
    : QWidget(parent), _icon(icon), _playMark(playMark), _url(url)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setMinimumSize(60, 60);
}

void TutorialSiteButton::enterEvent(QEnterEvent *)
{
    _hovered = true;
    update();
}

void TutorialSiteButton::leaveEvent(QEvent *)
{
    _hovered = false;
    update();
}

// Positions follow the current size, so the layout may stretch the button. At 90 by 80 the icon
// starts at x 33.5 and y 28.5.
void TutorialSiteButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor color = ThemeModelColors::primary_blue_black;
    AccountIcons::paint(p, QRectF((width() - 23) / 2.0, (height() - 23) / 2.0, 23, 23), _icon, color);
    if (_hovered) {
        // The veil is the icon's colour at alpha 40 of 255. It is painted over the icon and tints
        // it too, while the play mark comes last and stays on top.
        QColor veil = color;
        veil.setAlpha(40);
        p.fillRect(rect(), veil);
        // Any value other than "left" puts the mark on the right. Both sides keep a 6 pixel
        // margin: at width 90 the mark spans 6 to 20 or 70 to 84.
        const QRectF mark(_playMark == QLatin1String("left") ? 6 : width() - 20, (height() - 14) / 2.0, 14, 14);
        AccountIcons::paint(p, mark, QStringLiteral("ic_play"), color);
    }
}

void TutorialSiteButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging off the button before letting go opens nothing.
    if (rect().contains(event->position().toPoint()))
        LaunchLink::launcher(this, _url);
}

BiliButton::BiliButton(const QString &url, QWidget *parent)
    : TutorialSiteButton(QStringLiteral("ic_tutorial_bilibili"), QStringLiteral("left"), url, parent)
{
    setObjectName(QStringLiteral("biliButton"));
}

YoutubeButton::YoutubeButton(const QString &url, QWidget *parent)
    : TutorialSiteButton(QStringLiteral("ic_tutorial_youtube"), QStringLiteral("right"), url, parent)
{
    setObjectName(QStringLiteral("youtubeButton"));
}

TutorialPage::TutorialPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tutorialPage"));
    setMinimumSize(420, 320);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(30, 30, 30, 30);
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("tutorialCard"));
    card->setFixedSize(180, 240);
    card->setStyleSheet(QStringLiteral("#tutorialCard { background: #EEF3FD; border-radius: 8px; }"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(0);
    auto *title = new QLabel(I18n::tr(QStringLiteral("tutorialPage.software")), card);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPixelSize(18);
    title->setFont(bold);
    column->addWidget(title, 0, Qt::AlignHCenter);
    // Equal stretches above and below the picture centre it between the title and the bar.
    column->addStretch(1);
    column->addWidget(new AccountPicture(QStringLiteral("ic_tutorial_software"), QSize(76, 76),
                                         ThemeModelColors::primary_blue_black, card),
                      0, Qt::AlignHCenter);
    column->addStretch(1);
    auto *bar = new QFrame(card);
    bar->setObjectName(QStringLiteral("tutorialBar"));
    bar->setFixedHeight(80);
    // The bar covers the card's lower corners, so it repeats the 8 pixel radius; square corners
    // would stick out past the card's rounding.
    bar->setStyleSheet(QStringLiteral("#tutorialBar { background: white; border-bottom-left-radius: 8px; "
                                      "border-bottom-right-radius: 8px; }"));
    auto *buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    buttons->addWidget(new BiliButton(kBilibiliSeries, bar), 1);
    auto *rule = new QFrame(bar);
    rule->setFixedSize(1, 30);
    rule->setStyleSheet(QStringLiteral("background: #DDDDDD;"));
    buttons->addWidget(rule, 0, Qt::AlignVCenter);
    buttons->addWidget(new YoutubeButton(kYoutubePlaylist, bar), 1);
    column->addWidget(bar);
    outer->addWidget(card, 0, Qt::AlignCenter);
}
