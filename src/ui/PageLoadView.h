#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedLayout;

enum class PageLoadState { loading = 0, content = 1, fail = 2, empty = 3 };

// The body of a list page that fills asynchronously: the content itself, or on a light
// grey ground a loading animation, a failure notice that retries on a tap, or a notice
// that there is nothing to show.
class PageLoadView : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kBackground = 0xFFF5F5F5;
    static constexpr QRgb kTextColor = 0xFF666666;

    explicit PageLoadView(QWidget *child, PageLoadState loadState = PageLoadState::loading,
                          QWidget *parent = nullptr);

    PageLoadState loadState() const { return _loadState; }
    void setLoadState(PageLoadState state);
    // Replace the default notices; the view takes ownership.
    void setFailView(QWidget *view);
    void setEmptyView(QWidget *view);
    void setOnRetry(std::function<void()> onRetry) { _onRetry = std::move(onRetry); }
    // The text key of the default failure notice ("pageLoadStatusNoNet" unless set).
    void setFailText(const QString &textKey);

    QWidget *child() const { return _child; }
    // The notice shown in the loading, fail and empty states.
    QWidget *stateView() const { return _stateView; }

private:
    void rebuild();
    QWidget *defaultNotice(const QString &picture, const QString &textKey);

    QWidget *_child;
    QPointer<QWidget> _failView;
    QPointer<QWidget> _emptyView;
    std::function<void()> _onRetry;
    QString _failText = QStringLiteral("pageLoadStatusNoNet");
    PageLoadState _loadState;
    QStackedLayout *_stack;
    QWidget *_stateView = nullptr;
    QWidget *_stateGround;
};

// Three dots that pulse one after the other.
class LoadingDots : public QWidget {
    Q_OBJECT
public:
    explicit LoadingDots(QColor color, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {90, 70}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _color;
    qreal _phase = 0;
};
