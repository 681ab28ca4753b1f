#pragma once

#include "model/Enums.h"

#include <QObject>

// The application-wide display type of the template grids; the grids rebuild when it
// changes. Every grid draws several columns, which is the one type there is.
class TemplateDisplayManager : public QObject {
    Q_OBJECT
public:
    static TemplateDisplayManager &instance();

    TemplateDisplayType displayType() const { return _displayType; }
    void setDisplayType(TemplateDisplayType type);

signals:
    void changed();

private:
    TemplateDisplayType _displayType = TemplateDisplayType::mutilColumn;
};
