#pragma once

#include "storage/TemplateFile.h"
#include "ui/KState.h"

#include <QPointer>

#include <functional>

class QLineEdit;

// One folder of the library page: its picture with the name below, or the inline rename
// field while the folder is being renamed. Only the picture reacts to the pointer.
class FolderCellWidget : public KState {
    Q_OBJECT
public:
    static constexpr int kIcon = 80;
    static constexpr int kNameWidth = 100;
    static constexpr int kNameHeight = 40;
    static constexpr int kNamePx = 14;
    static constexpr int kModeLibrary = 1;
    static constexpr int kModeChooser = 2;

    FolderCellWidget(int pageHash, TemplateFile folder, std::function<void()> onDoubleTap, int cellMode,
                     bool renaming, std::function<void(const TemplateFile &, const QString &)> onRenameComplete,
                     QWidget *parent = nullptr);

    const TemplateFile &folder() const { return _folder; }
    bool isHover() const { return _isHover; }
    bool isRenaming() const { return _field != nullptr; }
    QLineEdit *renameField() const { return _field; }
    QRect iconRect() const;
    QRect nameRect() const;

    // The rename field's end (Enter or the focus leaving), callable without keys.
    void finishRename();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setHover(bool hover);

    int _pageHash;
    TemplateFile _folder;
    std::function<void()> _onDoubleTap;
    int _cellMode;
    std::function<void(const TemplateFile &, const QString &)> _onRenameComplete;
    bool _isHover = false;
    bool _renameEnded = false;
    QLineEdit *_field = nullptr;
};
