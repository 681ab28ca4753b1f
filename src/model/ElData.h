#pragma once

#include "Content.h"
#include "ContentList.h"
#include "Enums.h"
#include "Result.h"
#include "TElement.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ElData;
class ElStyle;
class ElLineStyle;
using ElDataPtr = std::shared_ptr<ElData>;

// Position, size and layer of an element, in display pixels.
struct ElFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    int zOrder = 0;
    std::optional<double> minWidth; // text entries only
    double originX = 0;             // where a drag or the creation started
    double originY = 0;

    static ElFrame copyElFrame(const ElFrame &frame);
    static ElFrame fromTElement(const TElement &element, double k);
    // Sizes round half up, positions are truncated: stored files rely on both.
    void toTElement(TElement &element, double ratio) const;

    void scaleEqually(Equally equally, double value, ElLineStyle *lineStyle);
    void scaleAligning(Aligning aligning, double value, ElLineStyle *lineStyle);

    bool operator==(const ElFrame &o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height && zOrder == o.zOrder;
    }
};

// Editor flags of an element.
struct ElState {
    bool isSelected = false;
    bool isLock = false;
    int sourceType = 0; // 0 typed, 1 spreadsheet data, 2 derived
    bool isVisible = true;
    bool isDraggable = true;
    bool isAlignTarget = false; // owns a drawn alignment line while an element is dragged

    static ElState create(bool isSelected);

    bool operator==(const ElState &o) const
    {
        return isSelected == o.isSelected && sourceType == o.sourceType && isLock == o.isLock
            && isVisible == o.isVisible;
    }
};

// The contents of an element, one per data page, and the one of the current page.
// Content objects are shared where the editor hands one list to several owners.
class ElContent {
public:
    using ContentPtr = std::shared_ptr<Content>;
    using ContentList = ::ContentList;

    ElContent();
    explicit ElContent(std::optional<Content> content);
    // Adopts the list it is given (spreadsheet import shares it with the page).
    static ElContent adopt(std::shared_ptr<ContentList> list);

    ContentPtr current;
    std::shared_ptr<ContentList> contents;
    int pageIndex = 0;

    // Loading, saving and the copies kept for undo leave every part its id: the editor and
    // the panels find a part by it.
    static ElContent fromTElement(const TElement &element, int pageIndex);
    void toTElement(TElement &element) const;
    static ElContent copyElContent(const ElContent &content);
    // The same with new part ids, for a copy pasted beside its original.
    static ElContent copyWithNewPartIds(const ElContent &content);
    void copyContent(const ElContent &other);

    void setPageIndex(int page);
    void setContent(const Content &content);
    bool isEmpty() const;
    bool isNoPaste() const;
    QString currentText() const;

    bool operator==(const ElContent &o) const;
};

// One element as the editor works on it.
class ElData {
public:
    ElData(qint64 id, ElementType type);
    ~ElData();
    ElData(const ElData &) = delete;
    ElData &operator=(const ElData &) = delete;

    qint64 id;
    ElementType type;
    ElState state;
    ElFrame frame;
    ElContent content;
    std::unique_ptr<ElStyle> style;
    std::optional<QString> excelName;
    std::optional<QString> excelPath;
    int clickCount = 0;
    qint64 lastClickTime = 0;
    int doubleClickInterval = 300;

    static Result<ElDataPtr> fromElement(const TElement &element, double dpiRatio = 1.0,
                                         bool isEditPage = false, int pageIndex = 0);
    std::optional<TElement> toTElementIfNeeded(double ratio);
    // A deep copy for pasting; nothing for kinds that can't be copied.
    ElDataPtr copyElData(int index) const;

    bool rotate(int degrees);
    bool isDoubleClick();
    void setLocked(bool flag) { state.isLock = flag; }
    bool isNoPaste() const;
    double getRawWidth() const;
    double getRawHeight() const;

    template <typename S>
    S *styleAs() const { return dynamic_cast<S *>(style.get()); }

    static std::unique_ptr<ElStyle> getStyle(ElementType type);

    // Load-time repair of code module widths; it needs the symbologies, so the barcode
    // library installs it (until then stored widths are kept as they are).
    using LoadRepair = std::function<void(ElData &element)>;
    static void setBarcodeLineWidthRepair(LoadRepair repair);
    // Load-time fit of a code whose modules are narrower than one print dot, or were just
    // derived from its frame: the element views install it (ElCodeSizing::fitCode).
    static void setCodeFitRepair(LoadRepair repair);

    // Lines stored before end points existed sat a little off their frame's middle.
    static void checkLineForVersion2_3_1(ElData &element, const std::optional<QString> &styleString);

    bool operator==(const ElData &o) const { return id == o.id && type == o.type; }
};

inline size_t qHash(const ElData &d, size_t seed = 0) { return ::qHash(d.id, seed); }
