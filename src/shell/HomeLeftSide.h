#pragma once

#include "appservices/VendorPConfig.h"
#include "model/events/EventBus.h"
#include "ui/KState.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

// One entry of the home page's left menu: a picture and its title, highlighted while its
// route is the one shown.
class HomeMenuItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 200;
    static constexpr int kHeight = 52;
    static constexpr int kIconSize = 30;
    static constexpr int kTitlePx = 18;
    static constexpr int kMinTitlePx = 15;
    static constexpr int kRadius = 20;
    static constexpr QRgb kTitleColor = 0xFF1A1A1A;
    static constexpr QRgb kHighlightColor = 0xFFEDEEF2;
    static constexpr QRgb kHoverColor = 0xFFF4F5F7;

    HomeMenuItem(const QString &titleKey, const QString &iconName, std::optional<QString> route,
                 std::function<void()> onTap, QWidget *parent = nullptr);

    QString titleKey() const { return _titleKey; }
    QString titleText() const;
    const std::optional<QString> &route() const { return _route; }
    bool isHighlighted() const { return _highlighted; }
    void setHighlighted(bool highlighted);
    // "images/<icon>.png", with "_selected" before the extension when highlighted.
    QString iconPath() const;
    void tap();

    // The title's font: 18 px unless the menu chose a smaller size for long translations;
    // a title still too long takes two lines.
    QFont titleFont() const;
    // The largest size from 18 px down to 15 px at which the title fits on one line.
    int fittingTitlePx() const;
    void setTitlePx(int px);
    // The width the title may take.
    qreal titleRoom() const;
    // The title as drawn: one line, or two when it is too long for one.
    QStringList titleLines() const;

    QSize sizeHint() const override { return {kColumnWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QRectF entryBox() const;
    QRectF titleBox() const;

    QString _titleKey;
    QString _iconName;
    std::optional<QString> _route;
    std::function<void()> _onTap;
    bool _highlighted = false;
    bool _hovered = false;
    int _titlePx = 0;
};

// A 24 px picture in a 40 px tap area under the menu (the vendor's website, the app).
class HomeImageButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kArea = 40;
    static constexpr int kPicture = 24;

    HomeImageButton(const QString &picture, std::function<void()> onTap, QWidget *parent = nullptr);
    QString picture() const { return _picture; }
    QSize sizeHint() const override { return {kArea, kArea}; }

signals:
    void hoverChanged(bool inside);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _picture;
    std::function<void()> _onTap;
    bool _hovered = false;
};

// The home page's left menu: new template, recent and my templates, shared templates,
// print log, tutorial, contact us and the shop, with the vendor's website and app buttons
// below. The vendor configuration's hide codes and links decide which entries show; a
// new configuration applies at once.
class HomeLeftSide : public KState {
    Q_OBJECT
public:
    static constexpr int kWidth = HomeMenuItem::kColumnWidth;
    static constexpr int kBottomSpace = 20;

    using RouteSelected = std::function<void(const QString &route)>;
    explicit HomeLeftSide(RouteSelected onRouteSelected, QWidget *parent = nullptr);
    ~HomeLeftSide() override;

    QString selectedRoute() const { return _selectedRoute; }
    // Selects an entry's route as a tap does.
    void selectRoute(const QString &route);

    // The entries shown, top to bottom.
    QList<HomeMenuItem *> items() const;
    HomeMenuItem *item(const QString &titleKey) const;
    // Null while hidden.
    HomeImageButton *homeButton() const { return _homeButton; }
    HomeImageButton *appButton() const { return _appButton; }

    // The tutorial link of a configuration for a language: empty when hidden by "0-2" or
    // when the configuration has none.
    static QString tutorialLink(const VendorPConfig &config, const QString &langCode);

    // The contact page the contact entry shows, installed by the account screens; until
    // then the dialog holds a titled page.
    static void setContactPageFactory(std::function<QWidget *()> factory);

signals:
    // The new-template entry was tapped while fewer than five templates are open.
    void newTemplateRequested();

protected:
    void rebuild() override;
    void changeEvent(QEvent *event) override;

private:
    void build();
    void fitTitles();
    HomeMenuItem *addItem(const QString &titleKey, const QString &iconName, std::optional<QString> route,
                          std::function<void()> onTap);
    void openContactUs();

    RouteSelected _onRouteSelected;
    QString _selectedRoute;
    QScrollArea *_scroll = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_listColumn = nullptr;
    QWidget *_bottomRow = nullptr;
    QPointer<HomeImageButton> _homeButton;
    QPointer<HomeImageButton> _appButton;
    QList<HomeMenuItem *> _items;
    EventSubscription _configChange;
};
