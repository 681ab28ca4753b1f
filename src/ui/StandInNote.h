#pragma once

#include <QLabel>

class Font;

// The grey note with a packaged font's name that says which installed face draws it,
// when its own face is not installed; empty and hidden for a font drawn in its own face.
class StandInNote : public QLabel {
    Q_OBJECT
public:
    StandInNote(const Font &font, int pixelSize, QWidget *parent = nullptr);
};
