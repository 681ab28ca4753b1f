#pragma once

#include <QStringList>
#include <QWidget>

// The import dialog of the fonts page: a drop area for TrueType files and a browse button.
class AddFontDialog : public QWidget {
    Q_OBJECT
public:
    explicit AddFontDialog(QWidget *parent = nullptr);

    bool dragging() const { return _dragging; }
    void browse();
    // Imports the ".ttf" files among the paths one after the other; closes the dialog when
    // at least one succeeded. Answers how many did.
    int loadFontFiles(const QStringList &files);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool _dragging = false;
    QWidget *_dropArea;
};
