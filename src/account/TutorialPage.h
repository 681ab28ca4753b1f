/*
 * Declares the card page and a self-painting button whose icon, play-mark side and address are
 * fixed at construction. The two subclasses choose the first two and add no state, and the page
 * passes each its address from the constants kept here.
 */
#pragma once

#include <QString>
#include <QWidget>

// A video-site button of the tutorial card; shows a play mark while hovered.
class TutorialSiteButton : public QWidget {
    Q_OBJECT
public:
    TutorialSiteButton(const QString &icon, const QString &playMark, const QString &url, QWidget *parent = nullptr);
    QString url() const { return _url; }
    bool hovered() const { return _hovered; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // _playMark is compared with "left", and any other text means the right side. The address is
    // used as given when the mouse is released.
    QString _icon, _playMark, _url;
    bool _hovered = false;
};

class BiliButton : public TutorialSiteButton {
    Q_OBJECT
public:
    explicit BiliButton(const QString &url, QWidget *parent = nullptr);
};

class YoutubeButton : public TutorialSiteButton {
    Q_OBJECT
public:
    explicit YoutubeButton(const QString &url, QWidget *parent = nullptr);
};

// The software tutorial card with its two video-site buttons.
class TutorialPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString kBilibiliSeries = QStringLiteral("https://space.bilibili.com/vellomar/channel/series");
    static inline const QString kYoutubePlaylist = QStringLiteral("https://www.youtube.com/@vellomar/playlists");
    explicit TutorialPage(QWidget *parent = nullptr);
};
