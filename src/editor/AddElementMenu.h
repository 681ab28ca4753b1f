#pragma once

#include "model/Enums.h"

#include <QPushButton>
#include <QString>
#include <QWidget>

#include <vector>

class QMenu;

// The element palette at the left edge of an editor page: one entry per kind a user can
// add. An entry adds nothing itself: it fires AddElementEvent with its kind and the set id,
// and the canvas of that set arms the kind (or opens its dialog). The shape entry offers
// its shape kinds in a pop-up menu first.
class AddElementMenu : public QWidget {
    Q_OBJECT
public:
    // Below this height the entries show their icons alone, with the labels as tooltips.
    static constexpr int kCompactBelow = 640;
    static constexpr int kIconSize = 28;
    static constexpr int kMinEntryWidth = 65;
    // The shape menu opens at the pointer's height, this far from the window's left edge.
    static constexpr int kShapeMenuLeft = 58;
    static constexpr int kShapeItemHeight = 48;
    // The chosen shape kind is sent once the menu has gone.
    static constexpr int kShapeChoiceDelayMs = 50;

    struct SecondaryWidgetItem {
        QString label;
        int secondary = 0;
    };
    struct WidgetItem {
        QString label;
        ElementType type;
        QString icon;
        std::vector<SecondaryWidgetItem> children;
    };

    AddElementMenu(qint64 templateId, double width, QWidget *parent = nullptr);

    // The entries top to bottom, labels translated now (the list follows the language).
    static std::vector<WidgetItem> items();
    // Whether the logo entry is offered: only while a materials browser is installed.
    static bool offersLogo();

    qint64 templateId() const { return _templateId; }
    bool compact() const { return _compact; }
    // The entry of a kind; null for a kind the palette does not hold.
    QPushButton *entry(ElementType type) const;
    // The shape entry's menu while it is open, else null.
    QMenu *shapeMenu() const { return _shapeMenu; }
    // Brings the entries up to date: labels in the current language, the logo entry while a
    // materials browser is installed, the layout for the height.
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutEntries();
    void openShapeMenu(const WidgetItem &item, int globalY);

    qint64 _templateId;
    double _width;
    bool _compact = false;
    std::vector<QPushButton *> _entries;
    QMenu *_shapeMenu = nullptr;
    QString _signature;
};
