#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>

// The named routes of the application: the pages the home page's right side shows.
namespace Routes {
inline const QString recent = QStringLiteral("/template/recent");
inline const QString list = QStringLiteral("/template/list");
inline const QString local = QStringLiteral("/template/local");
inline const QString privateTemplates = QStringLiteral("/template/private");
inline const QString publicTemplates = QStringLiteral("/template/public");
inline const QString share = QStringLiteral("/template/share");
inline const QString printLog = QStringLiteral("/print/log");
} // namespace Routes

// The route table: route name to the builder of its page. A route whose screen has not
// been installed yet gets a route page that carries only its title.
class GlobalRouters {
public:
    // Builds the page of a route; context is the widget the page will live in.
    using PageBuilder = std::function<QWidget *(QWidget *context)>;

    // The seven route names, in menu order.
    static const QStringList &routeNames();
    static bool contains(const QString &route) { return routeNames().contains(route); }
    // The translation key of a route's title ("mineTemplates" for "/template/list").
    static QString titleKey(const QString &route);

    // Installs the screen of a route (the library, cloud and print-log screens do).
    static void setBuilder(const QString &route, PageBuilder builder);
    static void resetBuilders();
    static bool hasBuilder(const QString &route);

    // The page of a route: its installed screen, else the titled route page.
    static QWidget *build(const QString &route, QWidget *context);

    static const std::map<QString, PageBuilder> &appRouter();

private:
    static std::map<QString, PageBuilder> &table();
};

// The page of a route whose screen is not installed: the route's title over an empty
// white sheet, so the home page keeps its finished look.
class RoutePage : public QWidget {
    Q_OBJECT
public:
    explicit RoutePage(const QString &route, QWidget *parent = nullptr);
    // A page of that look titled with a translation key, for dialogs without their screen.
    static RoutePage *titled(const QString &titleKey, QWidget *parent = nullptr);

    QString route() const { return _route; }
    QString titleKey() const { return _titleKey; }
    QString titleText() const;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    RoutePage(const QString &route, const QString &titleKey, QWidget *parent);

    QString _route;
    QString _titleKey;
    class QLabel *_title;
};
