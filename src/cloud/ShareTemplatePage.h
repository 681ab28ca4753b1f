#pragma once

#include "model/TemplateSet.h"
#include "model/events/EventBus.h"
#include "ui/KState.h"
#include "ui/PageLoadView.h"

class QPlainTextEdit;
class QStackedLayout;
class QHBoxLayout;
class RecentTemplateListPage;

// The home page of shared templates: the templates received by share code (with the field
// where a share text or a vendor preview link is pasted) and those the user shared.
class ShareTemplatePage : public KState {
    Q_OBJECT
public:
    explicit ShareTemplatePage(QWidget *parent = nullptr);

    int selectedTab() const { return _tab; }
    void selectTab(int tab);
    QPlainTextEdit *codeField() const { return _field; }
    // The "getTemplates" button: reads the code (or a preview link) and fetches.
    void getTemplates();
    const QList<TemplateSet> &sharedToMe() const { return _toMe; }
    PageLoadState toMeState() const { return _toMeState; }
    const QList<TemplateSet> &sharedFromMe() const { return _fromMe; }
    RecentTemplateListPage *listOf(int tab) const { return tab == 0 ? _toMeList : _fromMeList; }

protected:
    void rebuild() override;

private:
    void getShareTemplates();
    void readList(TemplateSource source, std::function<void()> then = {});
    void previewVendor(const QString &previewId, const QString &action);
    void onDeleted(int tab, const TemplateSet &set);
    bool signedIn() const;

    int _tab = 0;
    QList<TemplateSet> _toMe;
    QList<TemplateSet> _fromMe;
    PageLoadState _toMeState = PageLoadState::loading;
    PageLoadState _fromMeState = PageLoadState::loading;
    EventSubscription _eventBus;

    QWidget *_strip = nullptr;
    QHBoxLayout *_stripRow = nullptr;
    QStackedLayout *_tabs = nullptr;
    QPlainTextEdit *_field = nullptr;
    RecentTemplateListPage *_toMeList = nullptr;
    RecentTemplateListPage *_fromMeList = nullptr;
    PageLoadView *_toMeView = nullptr;
    PageLoadView *_fromMeView = nullptr;
    QStackedLayout *_fromMeStack = nullptr;
    QWidget *_loginView = nullptr;
    QWidget *_fromMePage = nullptr;
};
