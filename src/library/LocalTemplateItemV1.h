#pragma once

#include "model/Enums.h"
#include "model/events/Events.h"
#include "ui/KState.h"

#include <QString>

#include <memory>
#include <optional>

struct TemplateSet;

// The card of one template set in the library grids: thumbnail, name, label size, labels
// per row, print count and the "new" tag. It rises under the pointer and opens the set on
// a double click; single clicks and menus belong to the grid that holds it.
class LocalTemplateItemV1 : public KState {
    Q_OBJECT
public:
    static constexpr int kRadius = 10;
    static constexpr int kPad = 10;
    static constexpr int kNameTop = 8;
    static constexpr int kRowGap = 14;
    static constexpr int kBottom = 24;
    static constexpr int kNamePx = 16;
    static constexpr int kDetailPx = 14;
    static constexpr int kTagHeight = 20;
    // Room around the body for the raised shadow (6 px down, blur 16).
    static constexpr int kShadowSide = 8;
    static constexpr int kShadowTop = 4;
    static constexpr int kShadowBottom = 14;

    LocalTemplateItemV1(std::shared_ptr<TemplateSet> templateSet, LocalTemplateDisplayType displayType,
                        std::optional<bool> isHover, TemplateSource source, bool interactive,
                        QWidget *parent = nullptr);

    // A grid that recycles its cards binds another set; the hover flag starts again.
    void setTemplateSet(std::shared_ptr<TemplateSet> templateSet, std::optional<bool> isHover);
    const std::shared_ptr<TemplateSet> &templateSet() const { return _set; }
    LocalTemplateDisplayType displayType() const { return _displayType; }
    TemplateSource source() const { return _source; }
    bool interactive() const { return _interactive; }
    bool isHovered() const { return _hover; }

    // The texts as the card writes them.
    static QString printCountText(std::optional<int> count);
    static QString sizeText(const TemplateSet &set);
    QString columnText() const;   // empty when one label per row
    QString printText() const;    // empty on a shared card
    bool showsNewTag() const;
    // Where the picture comes from: "file", "network" or "error".
    QString pictureSource() const;
    // The body inside the shadow room.
    QRect bodyRect() const;

    // The double click's work, callable without a mouse.
    void open();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void setHover(bool hover);
    void paintThumbnail(class QPainter &p, const QRectF &square);

    std::shared_ptr<TemplateSet> _set;
    LocalTemplateDisplayType _displayType;
    TemplateSource _source;
    bool _interactive;
    bool _hover = false;
};
