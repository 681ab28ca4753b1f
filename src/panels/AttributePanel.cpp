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
#include "TypedValueAction.h"

#include "canvas/ActionStack.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "ui/DesktopNumberPicker.h"

#include <QEvent>
#include <QLineEdit>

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

void AttributePanel::pushActionTopMenuFirst(std::unique_ptr<IAction> action)
{
    if (!_holder || !_holder->actionStack)
        return;
    _holder->actionStack->push(std::move(action));
    EventBusExt::getDefault().fire(ChangeTemplateTopMenuEvent(_holder->templateId()));
    EventBusExt::getDefault().fire(ChangeUndoWidgetMenuEvent(_holder->templateId()));
}

void AttributePanel::refreshFrame()
{
    // The page's rebuild inside the callback hands every panel a new holder: this copy keeps
    // the one whose callback runs alive until it returns.
    const std::shared_ptr<const EditBottomMenuParent> holder = _holder;
    if (holder && holder->refresh)
        holder->refresh();
}

void AttributePanel::markTabChanged() const
{
    if (_holder)
        EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(_holder->templateId(), true));
}

void AttributePanel::watchTyping(QLineEdit *field) { field->installEventFilter(this); }

void AttributePanel::watchTyping(NumberPickerBase *field)
{
    watchTyping(field->controller());
    // An arrow press is a value of its own, neither joined to the typing before it nor to
    // the typing after it.
    for (QAbstractButton *arrow : {static_cast<QAbstractButton *>(field->upButton()),
                                   static_cast<QAbstractButton *>(field->downButton())}) {
        connect(arrow, &QAbstractButton::pressed, this, [this] { _typing = {}; });
        connect(arrow, &QAbstractButton::clicked, this, [this] { _typing = {}; });
    }
}

bool AttributePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (_typing.field && watched == _typing.field) {
        if (event->type() == QEvent::FocusIn) {
            _typing = {};
        } else if (event->type() == QEvent::FocusOut) {
            // The value the field takes as it loses the focus still belongs to the typing;
            // after that the typing is over.
            _typing.leaving = true;
            QMetaObject::invokeMethod(this, [this] { _typing = {}; }, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool AttributePanel::typingOpen(const NumberPickerBase *field, const ElData &element) const
{
    return typingOpen(field->controller(), element);
}

bool AttributePanel::typingOpen(const QLineEdit *field, const ElData &element) const
{
    const ActionStack *stack = _holder ? _holder->actionStack : nullptr;
    return stack && _typing.field == field && (field->hasFocus() || _typing.leaving)
        && _typing.elementId == element.id && _typing.stack == stack
        && stack->size() > 0 && stack->cursor() == 0 && stack->cursorApplied()
        && stack->at(0) == static_cast<const IAction *>(_typing.entry);
}

void AttributePanel::pushTyped(const NumberPickerBase *field, const ElData &element, std::unique_ptr<IAction> change,
                               TopMenu topMenu)
{
    pushTyped(field->controller(), element, std::move(change), topMenu);
}

void AttributePanel::pushTyped(const QLineEdit *field, const ElData &element, std::unique_ptr<IAction> change,
                               TopMenu topMenu)
{
    if (!_holder || !_holder->actionStack)
        return;
    const auto tell = [this, topMenu](TopMenu when) {
        if (topMenu == when)
            EventBusExt::getDefault().fire(ChangeTemplateTopMenuEvent(_holder->templateId()));
    };
    if (typingOpen(field, element)) {
        _typing.entry->retype(std::move(change));
        // Typed back to where the typing began: the element takes its very state back
        // (adding a step and taking it off can leave a trace) and the history keeps nothing.
        if (_typing.entry->changesNothing()) {
            _typing.entry->undoAction();
            _holder->actionStack->dropNewest();
            _typing = {};
        }
    } else {
        auto entry = std::make_unique<TypedValueAction>(std::move(change));
        TypedValueAction *kept = entry.get();
        // A first value equal to the one shown is no entry, and the typing has none yet.
        if (_holder->actionStack->push(std::move(entry)))
            _typing = {field, element.id, _holder->actionStack, kept};
        else
            _typing = {};
    }
    tell(TopMenu::first);
    EventBusExt::getDefault().fire(ChangeUndoWidgetMenuEvent(_holder->templateId()));
    tell(TopMenu::after);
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
