#include "AttributePanel.h"

#include "BarcodeAttributeMenu.h"
#include "DateContentMenu.h"
#include "ImageAttributeMenu.h"
#include "LineAttributeMenu.h"
#include "LocationMenu.h"
#include "QrAttributeMenu.h"
#include "ShapeAttributeMenu.h"
#include "TableAttributeMenu.h"
#include "TextAttributeMenu.h"
#include "TextContentMenu.h"
#include "TextEntryEditMenu.h"

#include "canvas/ActionStack.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"

#include <functional>

void AttributePanel::setHolder(std::shared_ptr<const EditBottomMenuParent> holder)
{
    _holder = std::move(holder);
    rebuild();
}

ElDataPtr AttributePanel::liveElement()
{
    if (!_holder || !_element || !_holder->isStillSelected(*_element)) {
        rebuild();
        return nullptr;
    }
    return _holder->singleSelected();
}

void AttributePanel::pushAction(std::unique_ptr<IAction> action, bool topMenu)
{
    if (!_holder || !_holder->actionStack)
        return;
    _holder->actionStack->push(std::move(action));
    EventBusExt::getDefault().fire(ChangeUndoWidgetMenuEvent(_holder->templateId()));
    if (topMenu)
        EventBusExt::getDefault().fire(ChangeTemplateTopMenuEvent(_holder->templateId()));
}

void AttributePanel::refreshFrame()
{
    if (_holder && _holder->refresh)
        _holder->refresh();
}

namespace {

template <typename Panel>
AttributePanel *make(QWidget *parent)
{
    return new Panel(parent);
}

struct PanelKind {
    const char *name;
    AttributePanel *(*create)(QWidget *parent);
};

// The panels built so far; the frame's lists name the others, which show nothing until
// they are added here.
constexpr PanelKind kPanels[] = {
    {"TextContentMenu", make<TextContentMenu>},
    {"TextAttributeMenu", make<TextAttributeMenu>},
    {"LocationMenu", make<LocationMenu>},
    {"DateContentMenu", make<DateContentMenu>},
    {"TextEntryEditMenu", make<TextEntryEditMenu>},
    {"BarcodeAttributeMenu", make<BarcodeAttributeMenu>},
    {"QrAttributeMenu", make<QrAttributeMenu>},
    {"LineAttributeMenu", make<LineAttributeMenu>},
    {"ShapeAttributeMenu", make<ShapeAttributeMenu>},
    {"ImageAttributeMenu", make<ImageAttributeMenu>},
    {"LogoAttributeMenu", make<LogoAttributeMenu>},
    {"TableAttributeMenu", make<TableAttributeMenu>},
};

} // namespace

AttributePanel *AttributePanels::create(const QString &name, QWidget *parent)
{
    for (const PanelKind &kind : kPanels)
        if (name == QLatin1String(kind.name))
            return kind.create(parent);
    return nullptr;
}
