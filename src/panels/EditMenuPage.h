#pragma once

#include "EditBottomMenuParent.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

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
    TextContentMenu *textContentMenu() const { return _textContent; }
    TextEntryEditMenu *textEntryMenu() const { return _textEntry; }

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
    TextContentMenu *_textContent = nullptr;
    TextEntryEditMenu *_textEntry = nullptr;
    ElementType _shownKind = ElementType::text;
    qint64 _shownId = 0;
};
