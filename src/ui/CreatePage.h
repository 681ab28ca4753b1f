#pragma once

#include "model/TemplateSet.h"

#include <QWidget>

#include <functional>

class DesktopNumberPicker;
class QLineEdit;

// The least template-creation page: a name and a label size. Confirming makes the new
// set, announces it and closes the page's dialog with it. The editor's full page takes
// its place through setCreatePageFactory.
class CreatePage : public QWidget {
    Q_OBJECT
public:
    explicit CreatePage(QWidget *parent = nullptr);

    // Where a created set is announced; the shell fires CreateTemplatePageEvent here.
    using CreatedSink = std::function<void(const TemplateSet &)>;
    static void setCreatedSink(CreatedSink sink);

    QLineEdit *nameField() const { return _name; }
    // Millimetres, whole numbers from 1 to 1000.
    DesktopNumberPicker *widthField() const { return _width; }
    DesktopNumberPicker *heightField() const { return _height; }
    void confirm();

private:
    QLineEdit *_name;
    DesktopNumberPicker *_width;
    DesktopNumberPicker *_height;
};
