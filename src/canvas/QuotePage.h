#pragma once

#include "elements/ElementView.h"
#include "model/ElData.h"
#include "model/ElSize.h"

#include <QPointF>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;

// The quote picker: a read-only picture of the label on which the user chooses, in order,
// the elements a quote part repeats. It closes with the chosen elements' joined texts, or
// without a result when nothing is chosen.
class QuotePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 20;
    static constexpr int kTextBand = 150;
    static constexpr int kButtonRow = 50;

    // elements: the page's elements in canvas units, origin the label's corner among them;
    // quoting: the element (or table cell) whose part is edited; ids: what the part quotes now.
    QuotePage(std::vector<ElDataPtr> elements, QPointF origin, ElSize labelSize, ElDataPtr quoting,
              const QString &ids, QWidget *parent = nullptr);
    ~QuotePage() override;

    // The elements that may be quoted, in the page's order.
    const std::vector<ElDataPtr> &offered() const { return _offered; }
    const std::vector<ElDataPtr> &chosen() const { return _quoteChildren; }
    // The chosen ids joined by ",", and their display texts joined.
    QString chosenIds() const;
    QString chosenText() const;
    // 0-based place of the element in the choice; 0 when it is not chosen.
    int getScaleViewsIndex(const ElData &element) const;

    // Chooses the element, or unchooses it when it is chosen.
    void handleElementSelect(const ElDataPtr &element);
    // Where an offered element lies in the picture, in this widget's coordinates.
    QRectF elementRect(const ElDataPtr &element) const;
    QPushButton *confirmButton() const { return _confirm; }
    void finish();

    // Whether the element may be quoted by quoting.
    static bool canBeQuoted(const ElData &element, const ElData *quoting);

private:
    friend class QuoteCanvas;
    void chosenChanged();

    std::vector<ElDataPtr> _elements;
    std::vector<ElDataPtr> _offered;
    std::vector<ElDataPtr> _quoteChildren;
    std::vector<std::unique_ptr<ElementView>> _views;
    QPointF _origin;
    ElSize _labelSize;
    ElDataPtr _quoting;
    QWidget *_canvas = nullptr;
    QLabel *_text = nullptr;
    QPushButton *_confirm = nullptr;
};
