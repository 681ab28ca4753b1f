#pragma once

#include "TemplateUtils.h"

#include "model/TemplateSet.h"

#include <QWidget>

class QLabel;
class QPushButton;

// The body of the re-read dialog: the bound file's path (a click shows it in its folder),
// "Alternate File" to point the template and its bound elements at another file, and
// Refresh, which asks the template's editor to re-read it.
class ExcelRefreshPath : public QWidget {
    Q_OBJECT
public:
    ExcelRefreshPath(TemplateSet &set, TemplateUtils::ElDataList elements, QWidget *parent = nullptr);

    QString shownPath() const { return _path; }
    QLabel *pathBox() const { return _pathBox; }
    QPushButton *changeButton() const { return _change; }
    QPushButton *refreshButton() const { return _refresh; }

    // Points the template and the elements bound to the shown path at path; false (with a
    // toast where the user is told why) when the file is refused.
    bool changeFile(const QString &path);
    void openFolder();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pickFile();
    void showPath();

    TemplateSet &_set;
    TemplateUtils::ElDataList _elements;
    QString _path;
    bool _hovered = false;
    QLabel *_pathBox = nullptr;
    QPushButton *_change = nullptr;
    QPushButton *_refresh = nullptr;
};
