// The print dialog's right half: the set's name and size, the preview of one row and its paging.
#include "PrintPage.h"

#include "PrintPageParts.h"
#include "PrintPreview.h"

#include "model/I18n.h"
#include "panels/Glyphs.h"
#include "ui/Toast.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace PrintPageParts;

// Creates the widgets with empty texts and keeps pointers to them in members; the panel owns them,
// so those members hold good only while it lives.
QWidget *PrintPage::buildInfoPanel()
{
    auto *panel = new QWidget(this);
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 4, 0, 0);
    col->setSpacing(8);
    _nameLabel = label(QString(), 16, kTextColor, true);
    _nameLabel->setTextFormat(Qt::PlainText);
    // With this and the ignored width hint, a long set name is cut off instead of forcing the
    // dialog wider.
    _nameLabel->setMinimumWidth(1);
    _nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    col->addWidget(_nameLabel);
    _sizeLabel = label(QString(), 14, 0xFF555555);
    col->addWidget(_sizeLabel);
    _preview = new PrintPreviewView(panel);
    // The stretch gives the preview the spare height.
    col->addWidget(_preview, 1);

    auto *nav = new QHBoxLayout;
    _previousButton = new GlyphButton(Glyph::previous, QString(), QString(), panel, 22);
    _nextButton = new GlyphButton(Glyph::next, QString(), QString(), panel, 22);
    connect(_previousButton, &QAbstractButton::clicked, this, [this] { previousPreview(); });
    connect(_nextButton, &QAbstractButton::clicked, this, [this] { nextPreview(); });
    _counter = label(QString(), 15, 0xFF333333);
    _counter->setAlignment(Qt::AlignCenter);
    nav->addStretch(1);
    nav->addWidget(_previousButton);
    nav->addSpacing(16);
    nav->addWidget(_counter);
    nav->addSpacing(16);
    nav->addWidget(_nextButton);
    nav->addStretch(1);
    col->addLayout(nav);
    return panel;
}

QString PrintPage::counterText() const
{
    return PrintPreviewLogic::counterText(_previewIndex, _previewCount, columns());
}

// Steps back first and then corrects: from row 0 the index becomes -1, is put back to 0, and the
// hint is shown.
void PrintPage::previousPreview()
{
    setState([this] {
        --_previewIndex;
        if (_previewIndex < 0) {
            _previewIndex = 0;
            toast(I18n::tr(QStringLiteral("toastPreviewStartHint")));
        }
    });
}

void PrintPage::nextPreview()
{
    setState([this] {
        // Tested before the step, so the index never moves past the last row from here. With 2
        // columns and 5 labels, row 2 ends at 3 * 2 = 6, which covers label 5, and the step is
        // refused. A job with no labels is refused too.
        if (PrintPreviewLogic::holdsLastLabel(_previewIndex, columns(), _previewCount)) {
            toast(I18n::tr(QStringLiteral("toastPreviewEndHint")));
            return;
        }
        ++_previewIndex;
    });
}
