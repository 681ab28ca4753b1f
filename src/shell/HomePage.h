#pragma once

#include "barcode/LinkQRPainter.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "ui/KState.h"

#include <QPointer>
#include <QString>

#include <functional>

class HomeLeftSide;
class HomeRightSide;
class QHBoxLayout;

// Shows (true) or hides (false) the box with the QR code of the vendor's app link.
struct DisplayDownloadAppQRCode : EditEvent {
    explicit DisplayDownloadAppQRCode(bool show) : show(show) {}
    bool show;
};

// The QR code of the vendor's app link with its caption, over the lower left of the page.
class DownloadAppBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 180;
    static constexpr int kQrSide = 120;
    static constexpr int kLeft = 10;
    static constexpr int kBottom = 70;

    explicit DownloadAppBox(QWidget *parent = nullptr);
    QString caption() const;
    // The text the code holds: the configuration's app link, or empty.
    QString codeText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LinkQRPainter _code;
};

// The home tab of the main window: the left menu, the page of the chosen route, and the
// settings column when the account screens provide it.
class HomePage : public KState {
    Q_OBJECT
public:
    explicit HomePage(QWidget *parent = nullptr);
    ~HomePage() override;

    QString currentRoute() const { return _currentRoute; }
    bool isQrBoxVisible() const { return _qrBoxVisible; }
    HomeLeftSide *leftSide() const { return _left; }
    HomeRightSide *rightSide() const { return _right; }
    // Null while hidden.
    DownloadAppBox *qrBox() const { return _qrBox; }

    // The new-template action of the menu: the error toast "windowLimitToast" with five
    // templates open; else createTemplateRequested when connected, or the create-template
    // dialog on this page.
    void newTemplate();

    // Asks the main window to open a set in a tab (the pages of the routes call it); the
    // signal when connected, else TemplateEditEvent on the bus.
    static void requestOpenTemplate(QWidget *from, SharedTemplateSet set);

    // How many template tabs are open; the main window installs it.
    static void setOpenTemplateCount(std::function<int()> count);
    // The settings column and the application notice, installed by the account screens.
    static void setSettingColumnFactory(std::function<QWidget *(QWidget *parent)> factory);
    static void setNoticeHook(std::function<void(QWidget *context)> showNotice);

signals:
    void createTemplateRequested();
    void openTemplateSetRequested(SharedTemplateSet set);

protected:
    void onFirstInit() override;
    void rebuild() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeQrBox();

    QString _currentRoute;
    bool _qrBoxVisible = false;
    HomeLeftSide *_left;
    HomeRightSide *_right;
    QPointer<QWidget> _settingColumn;
    QPointer<DownloadAppBox> _qrBox;
    EventSubscription _events;
};
