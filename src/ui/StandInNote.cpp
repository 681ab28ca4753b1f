#include "StandInNote.h"

#include "KitText.h"

#include "model/I18n.h"
#include "storage/FontManager.h"

namespace {
constexpr QRgb kNoteText = 0xFF999999;
}

StandInNote::StandInNote(const Font &font, int pixelSize, QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("standInNote"));
    const QString face = FontManager::instance().standIn(font);
    if (face.isEmpty()) {
        hide();
        return;
    }
    setText(I18n::tr(QStringLiteral("fontM.standIn"), {face}));
    QFont small = this->font();
    small.setPixelSize(pixelSize);
    setFont(small);
    setKitTextColor(this, QColor::fromRgba(kNoteText));
}
