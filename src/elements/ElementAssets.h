#pragma once

#include "model/Enums.h"

#include <QImage>
#include <QString>

// The packaged pictures the element views draw ("images/ic_error.png",
// "images/ico_default_template_qr.png", "images/ico_lock_red_0.png"); decoded once.
// A null image when the application's set holds none of that name.
namespace ElementAssets {
const QImage &picture(const QString &name);

inline const QString kErrorPicture = QStringLiteral("images/ic_error.png");
inline const QString kTemplateQRPicture = QStringLiteral("images/ico_default_template_qr.png");
inline const QString kLockPicture = QStringLiteral("images/ico_lock_red_0.png");

// The 30 x 30 picture under the pointer while a kind waits to be placed.
QString armedKindPicture(ElementType type);
} // namespace ElementAssets
