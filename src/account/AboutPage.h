#pragma once

#include <QString>
#include <QWidget>

// Logo, slogan, version and the links to the user agreement and the privacy statement.
class AboutPage : public QWidget {
    Q_OBJECT
public:
    explicit AboutPage(const QString &version, QWidget *parent = nullptr);
    void openDocument(bool protocol);
};
