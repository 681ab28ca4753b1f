/*
 * Builds the fixed widgets once in the constructor and leaves everything that depends on the
 * selected tab to rebuild(). A tapped title calls setCurrentIndex(), which stores the index
 * through setState(); rebuild() then makes new titles and brings the matching page to the front of
 * the stack. tabPages() and tabKeys() are parallel lists, so an index must mean the same tab in
 * both, with login on or off.
 */
#include "TemplateListPage.h"

#include "LocalTemplateV1Page.h"
#include "TabTitle.h"

#include "appservices/Application.h"
#include "model/I18n.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "shell/GlobalRouters.h"
#include "shell/HomeRightSide.h"
#include "ui/CommonWidgets.h"
#include "ui/ThemeModelColors.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr QRgb kBackground = 0xFFF5F6F8;
constexpr QRgb kLine = 0xFFE5E6EB;


} // namespace

TemplateListPage::TemplateListPage(QWidget *parent) : KState(parent)
{
    setObjectName(QStringLiteral("TemplateListPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(kBackground));
    setPalette(pal);
    _local = new LocalTemplateV1Page;
    _private = GlobalRouters::build(Routes::privateTemplates, this);
    _public = GlobalRouters::build(Routes::publicTemplates, this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    _strip = new QWidget(this);
    _strip->setFixedHeight(kStripHeight);
    new QHBoxLayout(_strip);
    _strip->layout()->setContentsMargins(0, 0, 0, 0);
    static_cast<QHBoxLayout *>(_strip->layout())->setSpacing(kTitleSeparator);
    row->addWidget(_strip, 1);
    // The button reaches the lists only through the event bus. The search box fires the same event
    // with its keyword as a second argument; here none is given.
    _refresh = new HomeRefreshButton([] { EventBusExt::getDefault().fire(HomePageRefreshEvent(Routes::list)); }, this);
    _refresh->setObjectName(QStringLiteral("listRefresh"));
    row->addWidget(_refresh, 0, Qt::AlignVCenter);
    column->addLayout(row);
    auto *line = new QWidget(this);
    line->setFixedHeight(2);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(QColor::fromRgba(kLine).name()));
    column->addWidget(line);
    column->addSpacing(10);
    _stack = new QStackedLayout;
    // All three pages join the stack even when login is off; tabPages() decides which of them a
    // title can reach. The local page was made without a parent and gets one when the stack is
    // added to the column.
    _stack->addWidget(_local);
    _stack->addWidget(_private);
    _stack->addWidget(_public);
    column->addLayout(_stack, 1);
    // Titles and the shown page are set only in rebuild(), which needs the strip's layout and the
    // filled stack, so this call comes last.
    rebuild();
}

QList<QWidget *> TemplateListPage::tabPages() const
{
    if (Application::configuration.disableLogin)
        return {_local, _public};
    return {_local, _private, _public};
}

QStringList TemplateListPage::tabKeys() const
{
    if (Application::configuration.disableLogin)
        return {QStringLiteral("fragmentTemplateLocal"), QStringLiteral("fragmentTemplatePub")};
    return {QStringLiteral("fragmentTemplateLocal"), QStringLiteral("fragmentTemplateNet"),
            QStringLiteral("fragmentTemplatePub")};
}

QWidget *TemplateListPage::currentPage() const { return _stack->currentWidget(); }

void TemplateListPage::setCurrentIndex(int index)
{
    setState([this, index] { _currentIndex = index; });
}

void TemplateListPage::rebuild()
{
    const QList<QWidget *> pages = tabPages();
    // setCurrentIndex() takes an index unchecked, so it is bounded here, before the titles and the
    // page use it. With login off there are two pages, and an index of 2 becomes 1.
    _currentIndex = qBound(0, _currentIndex, int(pages.size()) - 1);
    for (QWidget *title : std::as_const(_titles))
        retireWidget(title); // the tapped title may be one of them
    _titles.clear();
    const QStringList keys = tabKeys();
    auto *strip = static_cast<QHBoxLayout *>(_strip->layout());
    // Deleting a layout item leaves its widget alone; the old titles were retired above. This also
    // removes the trailing stretch, which would otherwise pile up with each rebuild.
    while (QLayoutItem *item = strip->takeAt(0))
        delete item;
    for (int i = 0; i < keys.size(); ++i) {
        auto *title = new TabTitle(I18n::tr(keys[i]), i == _currentIndex, kStripHeight, [this, i] { setCurrentIndex(i); }, _strip);
        title->setObjectName(keys[i]);
        strip->addWidget(title);
        _titles << title;
    }
    strip->addStretch();
    _stack->setCurrentWidget(pages[_currentIndex]);
}
