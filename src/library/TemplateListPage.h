#pragma once

#include "ui/KState.h"

#include <QList>

class HomeRefreshButton;
class LocalTemplateV1Page;
class QLabel;
class QStackedLayout;

// "My templates": the local library, the private cloud library (unless login is off) and
// the public library under one strip of tabs, with a refresh button that reloads them all.
class TemplateListPage : public KState {
    Q_OBJECT
public:
    static constexpr int kStripHeight = 45;
    static constexpr int kTitleSeparator = 30;

    explicit TemplateListPage(QWidget *parent = nullptr);

    int currentIndex() const { return _currentIndex; }
    void setCurrentIndex(int index);
    // The translation keys of the tabs shown, in order.
    QStringList tabKeys() const;
    QWidget *currentPage() const;
    LocalTemplateV1Page *localPage() const { return _local; }
    HomeRefreshButton *refreshButton() const { return _refresh; }
    QList<QWidget *> titleViews() const { return _titles; }

protected:
    void rebuild() override;

private:
    QList<QWidget *> tabPages() const;

    int _currentIndex = 0;
    LocalTemplateV1Page *_local;
    QWidget *_private;
    QWidget *_public;
    QStackedLayout *_stack;
    QWidget *_strip;
    QList<QWidget *> _titles;
    HomeRefreshButton *_refresh;
};
