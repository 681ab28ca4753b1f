#pragma once

#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

// The narrow tool column beside the canvas: the align and distribute buttons and, below a
// divider, the layer buttons. A button whose condition holds shows its icon, its tooltip
// and the click cursor; otherwise its idle icon and no tooltip. A press runs its operation
// either way: the operations refuse what they cannot do.
class AlignColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButtonHeight = 20;
    static constexpr int kButtonGap = 14;

    struct Tool {
        QString key;  // translation key of the tooltip
        QString icon; // icon while the condition holds; the idle icon adds "_w"
        std::function<bool()> condition;
        std::function<void()> press;
        bool dividerBefore = false;
    };

    explicit AlignColumn(std::vector<Tool> tools, QWidget *parent = nullptr);

    // Asks every condition again.
    void refresh();
    QPushButton *button(const QString &key) const;
    // Whether the button of the key shows its condition as holding.
    bool looksActive(const QString &key) const;
    // The icon a button shows now.
    QString shownIcon(const QString &key) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutButtons();

    std::vector<Tool> _tools;
    std::vector<QPushButton *> _buttons;
    std::vector<int> _dividers;
};
