#pragma once

#include "MaterialCategoryPage.h"
#include "UploadUtil.h"

#include "model/ValuePair.h"
#include "ui/FileDialogs.h"

#include <QList>
#include <QStringList>

#include <optional>

class LoadingWait;
class MaterialTileGrid;
class QComboBox;
class QPushButton;

// Adds pictures to the materials library: the target category among the tabs, an optional
// language limit, PNG pictures checked for size and dimensions in a reorderable grid; the
// pictures go to the object store, then one batch save registers them.
class UploadMaterialV1ListPage : public MaterialCategoryPage {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 30720;
    static constexpr int kMinSide = 160;

    explicit UploadMaterialV1ListPage(QWidget *parent = nullptr);

    // Whether a picked file may become a material: at most 30720 bytes, a real PNG of at
    // least 160 x 160 pixels.
    static bool isAcceptable(const FileUtils::PlatformFile &file);
    // The object-store key of the picture at index: "M_", the time in ms, the index.
    static QString materialKey(qint64 timeMs, int index);

    const QStringList &pickedPaths() const { return _pickedPaths; }
    const QList<TextPair> &languages() const { return _languages; }
    TextPair selectedLineType() const { return _selectedLineType; }
    void setSelectedLineType(int index);
    MaterialTileGrid *grid() const { return _grid; }
    QPushButton *uploadButton() const { return _uploadButton; }

    // The file dialog, then addPicked.
    void addIcon();
    // Keeps the acceptable files in the dialog's order; one information toast when any was
    // left out.
    void addPicked(const FileUtils::FilePickerResult &picked);
    void removePicked(int index);
    void movePicked(int from, int to);
    void handleSubmit();

protected:
    void onFirstInit() override;
    void rebuild() override;

private:
    void uploadMaterialPic(const QStringList &paths, int type, const std::optional<QString> &vendorId,
                           const std::optional<QString> &lang, std::shared_ptr<LoadingWait> wait);
    void setBatchSave(const BatchActions &actions, std::shared_ptr<LoadingWait> wait);

    QStringList _pickedPaths;
    QStringList _shownPaths;
    bool _gridBuilt = false;
    QList<TextPair> _languages;
    TextPair _selectedLineType;

    QComboBox *_languageBox;
    MaterialTileGrid *_grid;
    QPushButton *_uploadButton;
};
