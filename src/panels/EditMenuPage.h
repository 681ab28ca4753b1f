#pragma once

#include "EditBottomMenuParent.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AttributePanel;
class QVBoxLayout;
class TextContentMenu;
class TextEntryEditMenu;

// The attribute panel beside a tab's canvas. With one element selected it shows the
// panels of that element's kind, with none a hint, with several an empty page. The page
// hands it new data on every rebuild; the panels rebuild when the notification rule says
// so, and keep their own state (current part, open sections) while they stay shown.
class EditMenuPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 298;

    explicit EditMenuPage(QWidget *parent = nullptr);

    void setHolder(std::shared_ptr<EditBottomMenuParent> holder);
    const EditBottomMenuParent *holder() const { return _holder.get(); }

    enum class Shown { none, hint, empty, panels };
    Shown shown() const { return _shown; }
    TextContentMenu *textContentMenu() const;
    TextEntryEditMenu *textEntryMenu() const;
    // The panel of that name while it is shown, else null.
    AttributePanel *panel(const QString &name) const;
    // The names of the panels shown, top to bottom.
    QStringList shownPanelNames() const { return _shownNames; }

    // Which panels a kind shows, top to bottom, by name (an empty list for kinds without).
    static QStringList panelNamesFor(const ElData &element, bool isSingleSelect);

    // The help tip of the page shown with nothing selected (force: another one now), or
    // none; the shell installs its tips here.
    using HelpTipSource = std::function<std::optional<QString>(bool force)>;
    static void setHelpTipSource(HelpTipSource source);

private:
    void build();

    std::shared_ptr<EditBottomMenuParent> _holder;
    Shown _shown = Shown::none;
    QVBoxLayout *_column;
    QWidget *_page = nullptr;
    // One panel of each kind serves every element of this tab, so its state (open
    // sections, current part) stays while the user moves from element to element.
    QHash<QString, AttributePanel *> _panels;
    QStringList _shownNames;
    ElementType _shownKind = ElementType::text;
    qint64 _shownId = 0;
};
