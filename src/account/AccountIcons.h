#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

// The line pictures of the account, settings and information pages, drawn by name
// ("ic_person", "ic_setting", "ic_feedback", …) so they stay sharp at every scale.
namespace AccountIcons {
bool has(const QString &name);
void paint(QPainter &painter, const QRectF &box, const QString &name, const QColor &color);
} // namespace AccountIcons

// One such picture as a control of a fixed size; clickable when given an action.
class AccountPicture : public QWidget {
    Q_OBJECT
public:
    AccountPicture(const QString &name, QSize size, QColor color, QWidget *parent = nullptr);
    void setName(const QString &name);
    QString name() const { return _name; }
    void setColor(const QColor &color);
    void setRotated(bool rotated);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _name;
    QColor _color;
    bool _rotated = false;
};
