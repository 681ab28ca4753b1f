#pragma once

#include "AttributePanel.h"

#include <optional>

class CheckBocks;
class CustomHiddenWidget;
class QPushButton;

// The panel of a picture or a logo: equal or free scaling, another picture (a file for a
// picture, a material for a logo, copied into the set's folder), and the first size back.
class ImageAttributeMenu : public AttributePanel {
    Q_OBJECT
public:
    // The restored width, in millimetres; the height follows the picture.
    static constexpr double kInitialWidthMm = 10;

    explicit ImageAttributeMenu(QWidget *parent = nullptr) : ImageAttributeMenu(false, parent) {}

    void rebuild() override;

    // The controls' answers, also what tests press.
    void setScaling(int scale);
    void changeImage();
    void initializeImage(const QString &path);
    // The picture copied into the set's folder becomes the element's content.
    void takeNewPicture(const std::optional<QString> &relativePath);

    bool isLogo() const { return _logo; }
    CheckBocks *scalingBox(int scale) const { return scale == 0 ? _equal : _free; }
    QPushButton *changeButton() const { return _change; }
    QPushButton *initializeButton() const { return _initialize; }

protected:
    ImageAttributeMenu(bool logo, QWidget *parent);

private:
    bool _logo;
    bool _open = true;
    CustomHiddenWidget *_section = nullptr;
    CheckBocks *_equal = nullptr;
    CheckBocks *_free = nullptr;
    QPushButton *_change = nullptr;
    QPushButton *_initialize = nullptr;
};

class LogoAttributeMenu : public ImageAttributeMenu {
    Q_OBJECT
public:
    explicit LogoAttributeMenu(QWidget *parent = nullptr) : ImageAttributeMenu(true, parent) {}
};
