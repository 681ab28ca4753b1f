#pragma once

#include "model/CustomData.h"
#include "model/ElData.h"
#include "model/ElLineStyle.h"
#include "model/ElSize.h"
#include "model/Enums.h"
#include "model/TemplateSet.h"
#include "model/events/EventBus.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// Base of the editor and shell events.
class EditEvent : public BusEvent {};

// An edit event about one template set.
class TemplateEditEventBase : public EditEvent {
public:
    explicit TemplateEditEventBase(qint64 templateId) : templateId(templateId) {}
    std::optional<qint64> eventTemplateId() const override { return templateId; }
    qint64 templateId;
};

// Base of the events of the local library list.
class LocalTemplateEvent : public BusEvent {};

// The widget an event was sent from, for the dialogs its listener opens; may be gone.
using BuildContext = QPointer<QObject>;

// A set or a library row (TemplateFile) shared with the listeners.
using SharedTemplateSet = std::shared_ptr<const TemplateSet>;

struct ChangeMenuPageEvent : TemplateEditEventBase {
    ChangeMenuPageEvent(QList<ElDataPtr> selected, QList<ElDataPtr> all, qint64 templateId, double offsetX,
                        double offsetY)
        : TemplateEditEventBase(templateId), selected(std::move(selected)), all(std::move(all)), offsetX(offsetX),
          offsetY(offsetY) {}
    QList<ElDataPtr> selected;
    QList<ElDataPtr> all; // every element of the page
    double offsetX;       // label offset in the canvas, display pixels
    double offsetY;
};

struct TemplateSaveOrChangeEvent : TemplateEditEventBase {
    TemplateSaveOrChangeEvent(qint64 templateId, bool changed, std::optional<QString> name = std::nullopt)
        : TemplateEditEventBase(templateId), changed(changed), name(std::move(name)) {}
    bool changed; // true: changed but not saved
    std::optional<QString> name;
};

struct ChangeUndoWidgetMenuEvent : TemplateEditEventBase {
    using TemplateEditEventBase::TemplateEditEventBase;
};

struct ExcelPageEvent : TemplateEditEventBase {
    ExcelPageEvent(qint64 templateId, int pageIndex) : TemplateEditEventBase(templateId), pageIndex(pageIndex) {}
    int pageIndex;
};

struct PageElementEvent : TemplateEditEventBase {
    PageElementEvent(qint64 templateId, int pageIndex) : TemplateEditEventBase(templateId), pageIndex(pageIndex) {}
    int pageIndex;
};

struct ChangePageIndexEvent : TemplateEditEventBase {
    ChangePageIndexEvent(qint64 templateId, int pageIndex, int pageCount)
        : TemplateEditEventBase(templateId), pageIndex(pageIndex), pageCount(pageCount) {}
    int pageIndex;
    int pageCount;
};

struct RefreshElementContentEvent : EditEvent {};
struct RefreshElementSizeEvent : EditEvent {};
struct RefreshElementSizeEndEvent : EditEvent {};
struct RefreshCanvasPageEvent : EditEvent {};
struct RefreshMainEvent : EditEvent {};

struct ChangeTemplateTopMenuEvent : TemplateEditEventBase {
    using TemplateEditEventBase::TemplateEditEventBase;
};

struct RefreshTemplateEvent : TemplateEditEventBase {
    using TemplateEditEventBase::TemplateEditEventBase;
};

struct DeleteElementEvent : TemplateEditEventBase {
    explicit DeleteElementEvent(qint64 templateId, std::optional<QList<qint64>> elementIds = std::nullopt)
        : TemplateEditEventBase(templateId), elementIds(std::move(elementIds)) {}
    std::optional<QList<qint64>> elementIds; // absent: the selection
};

struct RotateTemplateEvent : TemplateEditEventBase {
    RotateTemplateEvent(qint64 templateId, int rotation) : TemplateEditEventBase(templateId), rotation(rotation) {}
    int rotation; // degrees
};

struct RotateElementEvent : TemplateEditEventBase {
    RotateElementEvent(int rotation, qint64 templateId) : TemplateEditEventBase(templateId), rotation(rotation) {}
    int rotation; // degrees
};

struct LockedElementEvent : TemplateEditEventBase {
    LockedElementEvent(bool lock, qint64 templateId) : TemplateEditEventBase(templateId), lock(lock) {}
    bool lock;
};

struct CopyElementEvent : TemplateEditEventBase {
    using TemplateEditEventBase::TemplateEditEventBase;
};

struct ChangeElementLayerEvent : TemplateEditEventBase {
    ChangeElementLayerEvent(LayerAction action, qint64 templateId)
        : TemplateEditEventBase(templateId), action(action) {}
    LayerAction action;
};

struct LayoutGridEvent : TemplateEditEventBase {
    LayoutGridEvent(bool show, qint64 templateId) : TemplateEditEventBase(templateId), show(show) {}
    bool show;
};

struct AuxiliarylineEvent : TemplateEditEventBase {
    AuxiliarylineEvent(bool show, qint64 templateId) : TemplateEditEventBase(templateId), show(show) {}
    bool show;
};

struct SaveTemplateEvent : TemplateEditEventBase {
    SaveTemplateEvent(int mode, BuildContext context, qint64 templateId, std::optional<QString> text = std::nullopt)
        : TemplateEditEventBase(templateId), mode(mode), context(std::move(context)), text(std::move(text)) {}
    int mode; // 1 save as, 3 and 4 picture, 6 PDF, otherwise save
    BuildContext context;
    std::optional<QString> text;
};

struct SetTemplateEvent : TemplateEditEventBase {
    SetTemplateEvent(qint64 templateId, BuildContext context)
        : TemplateEditEventBase(templateId), context(std::move(context)) {}
    BuildContext context;
};

struct WillCloseTemplateEvent : TemplateEditEventBase {
    using TemplateEditEventBase::TemplateEditEventBase;
};

struct TemplateEditEvent : EditEvent {
    explicit TemplateEditEvent(SharedTemplateSet set) : set(std::move(set)) {}
    SharedTemplateSet set;
};

struct CreateTemplatePageEvent : EditEvent {
    explicit CreateTemplatePageEvent(SharedTemplateSet set) : set(std::move(set)) {}
    SharedTemplateSet set;
};

struct KeyboardMainEvent : EditEvent {
    explicit KeyboardMainEvent(TemplateState state) : state(state) {}
    TemplateState state;
};

struct KeyboardElementEvent : TemplateEditEventBase {
    KeyboardElementEvent(qint64 templateId, ElementState state, bool keyHeld)
        : TemplateEditEventBase(templateId), state(state), keyHeld(keyHeld) {}
    ElementState state;
    bool keyHeld;
};

struct AddElementEvent : TemplateEditEventBase {
    AddElementEvent(ElementType type, qint64 templateId,
                    std::optional<QMap<QString, int>> options = std::nullopt)
        : TemplateEditEventBase(templateId), type(type), options(std::move(options)) {}
    ElementType type;
    std::optional<QMap<QString, int>> options; // for example "secondary"
};

struct ImportExcelElementEvent : TemplateEditEventBase {
    ImportExcelElementEvent(ElDataPtr element, qint64 templateId)
        : TemplateEditEventBase(templateId), element(std::move(element)) {}
    ElDataPtr element;
};

// Spreadsheet columns chosen in the import, for the canvas of that template to add as
// elements whose rows become the data pages.
struct AddExcelElementsEvent : TemplateEditEventBase {
    struct Column {
        std::vector<Content> contents; // one per data page
        ElementType elementType = ElementType::text;
        int codeType = 99;
        int column = 0;
        int sheetIndex = 0;
        QString sheetName;
        std::optional<QString> columnTitle;
        QString fileName;
        QString path;
        bool firstRowAsTitle = false;
        // What the import read beside the column, for a re-read to tell whether the columns
        // still line up; none for columns given without it.
        std::optional<int> firstRow;
        std::optional<int> sheetColumns;
        std::optional<QStringList> sheetNames;
    };
    AddExcelElementsEvent(qint64 templateId, std::vector<Column> columns)
        : TemplateEditEventBase(templateId), columns(std::move(columns)) {}
    std::vector<Column> columns;
};

struct AddQuoteElementEvent : TemplateEditEventBase {
    AddQuoteElementEvent(ElDataPtr element, std::optional<CustomData> part, bool flag, qint64 templateId)
        : TemplateEditEventBase(templateId), element(std::move(element)), part(std::move(part)), flag(flag) {}
    ElDataPtr element;
    std::optional<CustomData> part;
    bool flag; // passed on to the quotation dialog
};

struct DoubleClickEvent : TemplateEditEventBase {
    DoubleClickEvent(ElDataPtr element, qint64 templateId)
        : TemplateEditEventBase(templateId), element(std::move(element)) {}
    ElDataPtr element;
};

struct DragElementEvent : TemplateEditEventBase {
    DragElementEvent(bool dragging, qint64 templateId) : TemplateEditEventBase(templateId), dragging(dragging) {}
    bool dragging;
};

// Acted on by the canvas that has a selection, whatever its template: listen without a filter.
struct MoveElementFinishEvent : TemplateEditEventBase {
    MoveElementFinishEvent(qint64 templateId, QPointF offset) : TemplateEditEventBase(templateId), offset(offset) {}
    QPointF offset; // display pixels
};

// Acted on by the canvas that has a selection, whatever its template: listen without a filter.
struct ScaleElementFinishEvent : TemplateEditEventBase {
    ScaleElementFinishEvent(qint64 templateId, ElSize oldSize, ElSize newSize, double scaleX, double scaleY)
        : TemplateEditEventBase(templateId), oldSize(oldSize), newSize(newSize), scaleX(scaleX), scaleY(scaleY) {}
    ElSize oldSize;
    ElSize newSize;
    double scaleX; // 0 when not scaled by handles
    double scaleY;
};

struct DottedLineShowEvent : TemplateEditEventBase {
    // The styles come with the end of a drag that changed the line, the element with every end.
    DottedLineShowEvent(qint64 templateId, bool show, QPointF start, QPointF end,
                        std::optional<ElLineStyle> oldStyle = std::nullopt,
                        std::optional<ElLineStyle> newStyle = std::nullopt, ElDataPtr element = nullptr)
        : TemplateEditEventBase(templateId), show(show), start(start), end(end), oldStyle(std::move(oldStyle)),
          newStyle(std::move(newStyle)), element(std::move(element)) {}
    bool show;
    QPointF start;
    QPointF end;
    std::optional<ElLineStyle> oldStyle;
    std::optional<ElLineStyle> newStyle;
    ElDataPtr element;
};

struct DottedLineEvent : TemplateEditEventBase {
    DottedLineEvent(qint64 templateId, QPointF point) : TemplateEditEventBase(templateId), point(point) {}
    QPointF point;
};

struct SetSnContentEvent : EditEvent {};
struct SetSnContentLengthEvent : EditEvent {};

// The composed-text part buttons' events name a part by its index.
struct CustomIndexEventBase : EditEvent {
    explicit CustomIndexEventBase(int index) : index(index) {}
    int index;
};
struct ChangeCustomIndexEvent : CustomIndexEventBase {
    using CustomIndexEventBase::CustomIndexEventBase;
};
struct ChangeCustomIndexUpEvent : CustomIndexEventBase {
    using CustomIndexEventBase::CustomIndexEventBase;
};
struct ChangeCustomIndexDownEvent : CustomIndexEventBase {
    using CustomIndexEventBase::CustomIndexEventBase;
};
struct ChangeCustomEditEvent : CustomIndexEventBase {
    using CustomIndexEventBase::CustomIndexEventBase;
};
struct ChangeCustomDeleteEvent : CustomIndexEventBase {
    using CustomIndexEventBase::CustomIndexEventBase;
};

struct CustomEditEvent : EditEvent {
    explicit CustomEditEvent(CustomData part) : part(std::move(part)) {}
    CustomData part;
};

struct CustomDeleteEvent : EditEvent {
    explicit CustomDeleteEvent(std::optional<CustomData> part = std::nullopt) : part(std::move(part)) {}
    std::optional<CustomData> part;
};

struct RefreshExcelData : TemplateEditEventBase {
    using TemplateEditEventBase::TemplateEditEventBase;
};

struct ChangeLanguageEvent : EditEvent {};
struct ConfigChangeEvent : EditEvent {};
struct TokenInvalidEvent : EditEvent {};
struct ShowLoginEvent : EditEvent {};
struct LoginSucceedEvent : EditEvent {};
struct LogoutSucceedEvent : EditEvent {};

struct LocalTemplateUpdateEvent : LocalTemplateEvent {};

struct TemplateListSelectEvent : LocalTemplateEvent {
    TemplateListSelectEvent(SharedTemplateSet file, bool selected, int index)
        : file(std::move(file)), selected(selected), index(index) {}
    SharedTemplateSet file; // a TemplateFile
    bool selected;
    int index;
};

struct HomePageRefreshEvent : BusEvent {
    explicit HomePageRefreshEvent(QString route, std::optional<QString> search = std::nullopt)
        : route(std::move(route)), search(std::move(search)) {}
    QString route; // for example "/template/list"
    std::optional<QString> search;
};

struct ShareTemplateEvent : BusEvent {};
struct NewVendorConfigEvent : BusEvent {};
struct SwitchPrintModeEvent : BusEvent {};
struct DeleteUserFontEvent : BusEvent {};

struct ExcelShortKeyEvent : BusEvent {
    explicit ExcelShortKeyEvent(ExcelState state) : state(state) {}
    ExcelState state;
};
