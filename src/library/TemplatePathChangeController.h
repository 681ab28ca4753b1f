#pragma once

#include <QObject>
#include <QString>

// The folder chooser's report of the folder it shows: the folder's sId, "0" for the root.
class TemplatePathChangeController : public QObject {
    Q_OBJECT
public:
    explicit TemplatePathChangeController(QString value = QStringLiteral("0"), QObject *parent = nullptr)
        : QObject(parent), _value(std::move(value))
    {
    }

    const QString &value() const { return _value; }
    void setValue(const QString &value)
    {
        if (value == _value)
            return;
        _value = value;
        emit changed(_value);
    }

signals:
    void changed(const QString &value);

private:
    QString _value;
};
