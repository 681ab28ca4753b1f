#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

class QPainter;

class QLineEdit;
class HttpExchange;
class QNetworkDiskCache;
class QPainter;

// A box look: fill, a 1 px border and rounded corners.
struct BoxDecoration {
    QColor fill;
    QColor border;
    qreal borderWidth = 1;
    qreal radius = 4;

    void paint(QPainter &painter, const QRectF &rect) const;
    // The same look as a style sheet body, for widgets styled that way.
    QString styleSheet() const;
};
BoxDecoration roundedBorderDecoration(const QColor &color);
const BoxDecoration &whiteRoundedBorderDecoration();

// Selects the whole text of a field; an empty field keeps its selection.
void selectAll(QLineEdit *field);
// Takes a widget out of sight and out of its parent, and deletes it once control is back in
// the event loop: a rebuild may run inside one of the widget's own handlers.
void retireWidget(QWidget *widget);
std::function<void()> selectAllCallback(QLineEdit *field);

// The square check box: filled with the primary colour and a white tick when selected,
// light grey with an invisible tick otherwise.
class CheckBocks : public QWidget {
    Q_OBJECT
public:
    CheckBocks(bool selected, std::function<void()> onTap, QWidget *parent = nullptr);

    bool selected() const { return _selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    CheckBocks(bool selected, qreal radius, int tick, int rightMargin, QWidget *parent);
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool _selected;
    qreal _radius;
    int _tick;
    int _rightMargin;
    bool _pressed = false;
    std::function<void()> _onTap;
};

// The round variant of the editor toolbar; the caller handles the tap on it and its label.
class CheckBocks_template : public CheckBocks {
    Q_OBJECT
public:
    explicit CheckBocks_template(bool selected, QWidget *parent = nullptr);
};

// A network picture through the shared cache: nothing while it loads, the error picture
// when it cannot be loaded.
class CacheWebImage : public QWidget {
    Q_OBJECT
public:
    enum class Fit { contain, cover, fill };

    explicit CacheWebImage(const QString &url, Fit fit = Fit::contain, qreal height = -1,
                           QWidget *parent = nullptr);
    ~CacheWebImage() override;

    enum class Status { loading, loaded, failed };
    Status status() const { return _status; }
    QSize sizeHint() const override;

    // The disk cache every network picture shares, and its folder (the user's alone).
    static QNetworkDiskCache *cache();
    static QString cacheFolder();
    // A picture whose bytes stop coming this long has failed.
    static constexpr int kStallMs = 15000;

signals:
    void statusChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Shows the picture of the bytes, or the error picture when they make none.
    void settle(QByteArray bytes);

    QString _url;
    Fit _fit;
    qreal _height;
    QPixmap _pixmap;
    Status _status = Status::loading;
    QPointer<HttpExchange> _exchange;
};

// A tinted picture with a red count badge at its top-right corner when count > 0.
class SerialNumberImage : public QWidget {
    Q_OBJECT
public:
    SerialNumberImage(const QString &name, qreal badgeSize, qreal fontSize, qreal height,
                      int count, qreal width, QWidget *parent = nullptr);

    // Draws a picture the set does not hold (a drawn one of a higher folder), with the tint.
    using PictureDrawer = std::function<void(QPainter &painter, const QRectF &area, const QColor &tint)>;

    int count() const { return _count; }
    void setCount(int count);
    void setPictureDrawer(PictureDrawer drawer);
    qreal badgeSize() const { return _badgeSize; }
    qreal fontSize() const { return _fontSize; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _name;
    qreal _badgeSize;
    qreal _fontSize;
    qreal _height;
    int _count;
    qreal _width;
    PictureDrawer _drawer;
};
