#pragma once

#include "appservices/VendorPConfig.h"
#include "model/events/EventBus.h"
#include "ui/KState.h"

#include <vector>

class QVBoxLayout;

// The right-hand column of the home tab: the user block (account pop-up or sign-in
// prompt), the settings and feedback buttons, and the vendor's banners.
class HomeSettingPage : public KState {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kBlockHeight = 220;
    static constexpr int kBlockHeightWithoutLogin = 125;

    explicit HomeSettingPage(QWidget *parent = nullptr);
    ~HomeSettingPage() override;

    // The banners shown for a language: enabled ones of that language, else (for languages
    // other than zh_CN and en) the enabled English ones.
    static std::vector<NavImageEntity> filterEnabledNavImages(const std::vector<NavImageEntity> &list,
                                                              const QString &langCode);

    void openSettings();
    void openFeedback();

protected:
    void onFirstInit() override;
    void rebuild() override;

private:
    QWidget *userBlock();
    QWidget *bannerList();

    QVBoxLayout *_column;
    QWidget *_block = nullptr;
    QWidget *_banners = nullptr;
    bool _unreadToastShown = false;
    EventSubscription _eventBus;
};
