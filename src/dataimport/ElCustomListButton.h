#pragma once

#include "model/CustomData.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;

// One row of a composed content's part list: the part's kind, its text and, while the
// pointer is over it, delete, edit (quotes), up and down. Taps are sent as part-list
// events by index; the panel that owns the row is remembered as the events' source.
class ElCustomListButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 25;
    static constexpr int kMaxShownChars = 15;

    ElCustomListButton(const CustomData &part, bool isCurrent, int index, QObject *owner,
                       QWidget *parent = nullptr);

    // The owner of the row that fired the last part-list event.
    static QObject *lastSource();
    // A part's text as a row shows it.
    static QString shownText(const CustomData &part);
    // Shows the part's text after an edit of it.
    void setPart(const CustomData &part);
    QString shownTextNow() const;

    QToolButton *deleteButton() const { return _delete; }
    QToolButton *editButton() const { return _edit; }
    QToolButton *upButton() const { return _up; }
    QToolButton *downButton() const { return _down; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    template <typename E>
    void fireFromHere();
    void showTools(bool show);

    int _index;
    bool _current;
    bool _quote;
    QPointer<QObject> _owner;
    QLabel *_text;
    QToolButton *_delete;
    QToolButton *_edit;
    QToolButton *_up;
    QToolButton *_down;
};
