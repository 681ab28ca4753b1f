#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QScrollArea;

// The title of one template tab: its icon, the name cut with an ellipsis (the whole name in
// the tooltip) and a close mark.
class PageTitle : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconWidth = 20;
    static constexpr int kCloseSize = 15;
    static constexpr int kGap = 8;

    PageTitle(const QString &title, bool isSelected, std::function<void()> onClose, QWidget *parent = nullptr);
    QString title() const { return _title; }
    bool isSelected() const { return _isSelected; }
    QAbstractButton *closeButton() const { return _close; }
    // The text as drawn, after the ellipsis.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect textRect() const;

    QString _title;
    bool _isSelected;
    QAbstractButton *_close = nullptr;
};

// One item of the tab strip: the home tab (the vendor's logo) or a template tab.
class TabItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHomeWidth = 200;
    static constexpr int kTemplateWidth = 160;
    static constexpr int kTopMargin = 3;
    static constexpr int kRadius = 10;
    static constexpr int kLogoHeight = 40;

    TabItem(int index, bool current, QWidget *parent = nullptr);
    int index() const { return _index; }
    bool isCurrent() const { return _current; }
    PageTitle *pageTitle() const { return _title; }
    void setPageTitle(PageTitle *title);

signals:
    void tapped(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int _index;
    bool _current;
    PageTitle *_title = nullptr;
};

// The window buttons of the title bar: minimise, maximise or restore, and close.
class WindowButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { minimise, maximise, close, linuxClose };
    static constexpr int kWidth = 46;
    static constexpr int kLinuxCloseSize = 22;

    explicit WindowButton(Kind kind, QWidget *parent = nullptr);
    Kind kind() const { return _kind; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Kind _kind;
    bool _hover = false;
};

// The title bar: the drag area holding the tab strip, then the window buttons (none on
// macOS). Dragging an empty part moves the window; a double click maximises or restores it.
class MainTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 41;
    static constexpr QRgb kBackground = 0xFFF1F2F4;
    static constexpr QRgb kSeparator = 0xFFC8CBD0;

    explicit MainTitleBar(QWidget *parent = nullptr);

    // Builds the strip anew: the home tab, one tab per title, then the "+" button; the
    // strip shown stays when it shows these already.
    void setTabs(const QStringList &templateTitles, int current);
    QList<TabItem *> tabItems() const { return _items; }
    QAbstractButton *addButton() const { return _add; }
    QList<WindowButton *> windowButtons() const { return _buttons; }
    // The separator after item i, between items i and i+1.
    QList<QWidget *> separators() const { return _separators; }

signals:
    void tabTapped(int index);
    void tabCloseRequested(int index);
    void addRequested();
    // The close button of the window was pressed.
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void toggleMaximised();
    void syncMaximiseButton();

    QScrollArea *_scroll = nullptr;
    QWidget *_strip = nullptr;
    QHBoxLayout *_stripRow = nullptr;
    QStringList _titles;
    int _current = -1;
    QList<TabItem *> _items;
    QList<QWidget *> _separators;
    QAbstractButton *_add = nullptr;
    QList<WindowButton *> _buttons;
    QPoint _dragOffset;
    bool _dragging = false;
};

namespace MainWindowIcons {
// The built-in logo, "images/ic_logo_blue.png": a label mark and the product name.
// The mark is box's height, square; the name follows it.
void paintLogo(QPainter &painter, const QRectF &box, const QColor &color);
qreal logoWidth(const QFont &base, qreal height);
// The template icon of a tab, "images/ic_tem_logo.png" (selected: "ic_tem_logo_s").
void paintTemplateIcon(QPainter &painter, const QRectF &box, bool selected, const QColor &accent);
} // namespace MainWindowIcons
