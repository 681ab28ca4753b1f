/*
 * Lets an administrator pick PNG pictures, order them in a grid and add them to one material
 * category, marked with a language or with none. Picked files are filtered on entry, and the page
 * keeps only their paths, which are read again when the upload starts. Submitting asks for
 * confirmation, then runs two steps: the pictures go to the object store, and only when each one
 * is there does a single batch request register them. One LoadingWait is handed through both
 * steps, and whichever callback finishes the job must end it. Callbacks hold a Ref to the page and
 * check it before touching the page, since it may be closed meanwhile.
 */
#include "UploadMaterialV1ListPage.h"

#include "CloudRoles.h"
#include "MaterialPageKit.h"
#include "MaterialRequest.h"

#include "appservices/LangUtil.h"
#include "model/I18n.h"
#include "model/PictureReader.h"
#include "model/TimeUtils.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The value behind the "none" entry of the language box. It is a marker inside this page only:
// handleSubmit turns it into nullopt, so the text itself is not sent as a language.
constexpr char kNoLanguage[] = "null";

// The last tile of the grid: a "+" that adds pictures.
class AddTile : public QWidget {
public:
    AddTile(std::function<void()> onTap, QWidget *parent = nullptr) : QWidget(parent), _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("addTile"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(MaterialTile::kGreyBorder), 1));
        p.setBrush(Qt::white);
        // The half-pixel inset keeps the 1-wide outline inside the tile: on a tile 90 wide the
        // path runs from 0.5 to 89.5, so the pen covers 0 to 90.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.setPen(QPen(QColor::fromRgba(0xFFAAAAAA), 2));
        const QPointF c = QRectF(rect()).center();
        // The plus scales with the tile: at a width of 96 each arm is 16, so a stroke spans 32.
        const qreal arm = width() / 6.0;
        p.drawLine(c - QPointF(arm, 0), c + QPointF(arm, 0));
        p.drawLine(c - QPointF(0, arm), c + QPointF(0, arm));
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (_onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

QLabel *heading(const QString &text, QWidget *parent, const QString &style)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(style);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The language box stays empty and unconnected here; onFirstInit fills it. The grid gets its first
// tiles from rebuild.
UploadMaterialV1ListPage::UploadMaterialV1ListPage(QWidget *parent) : MaterialCategoryPage(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 16);
    column->setSpacing(10);
    connect(_tabRow, &CategoryTabRow::currentChanged, this, [this](int index) {
        setState([this, index] { _currentIndex = index; });
    });
    column->addWidget(_tabRow);

    auto *languageRow = new QHBoxLayout;
    // One line: the drop-down beside it leaves it the room.
    QLabel *languageLabel = heading(I18n::tr(QStringLiteral("designateLanguage")), this,
                                    QStringLiteral("color: #333333; font-size: 14px;"));
    languageLabel->setWordWrap(false);
    languageRow->addWidget(languageLabel);
    languageRow->addStretch(1);
    _languageBox = new QComboBox(this);
    _languageBox->setMinimumWidth(160);
    languageRow->addWidget(_languageBox);
    column->addLayout(languageRow);

    column->addWidget(heading(I18n::tr(QStringLiteral("addNewIcon")), this,
                              QStringLiteral("color: #333333; font-size: 15px; font-weight: 600;")));
    column->addWidget(heading(I18n::tr(QStringLiteral("addIconHint")), this, QStringLiteral("color: #F56C6C; font-size: 12px;")));

    _grid = new MaterialTileGrid(true, this);
    connect(_grid, &MaterialTileGrid::tileMoved, this, &UploadMaterialV1ListPage::movePicked);
    column->addWidget(_grid, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(new DialogTextButton(true, I18n::tr(QStringLiteral("addIcon")), [this] { addIcon(); }, this));
    buttons->addStretch(1);
    buttons->addWidget(new DialogTextButton(false, I18n::tr(QStringLiteral("cancel")), [this] { closeDialogOf(this); }, this));
    _uploadButton = new DialogTextButton(true, I18n::tr(QStringLiteral("uploadIcon")), [this] { handleSubmit(); }, this);
    // Hiding the button is only for show: rebuild sets it again when the role may have changed,
    // and handleSubmit checks the role itself.
    _uploadButton->setVisible(CloudRoles::isAdministrator());
    buttons->addWidget(_uploadButton);
    column->addLayout(buttons);
}

// Runs the cheap checks first: reported size and existence, then the header and a decode. Bytes
// that came with the pick are used as they are; otherwise the file is read from disk.
bool UploadMaterialV1ListPage::isAcceptable(const FileUtils::PlatformFile &file)
{
    if (file.size > kMaxBytes || !QFileInfo(file.path).isFile())
        return false;
    QByteArray bytes = file.bytes;
    if (bytes.isEmpty()) {
        QFile f(file.path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        // The bound caps the memory used, even if the file is now larger than the size reported
        // with the pick.
        bytes = f.read(kMaxBytes + 1);
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const std::optional<PictureReader::Header> header = PictureReader::header(&buffer, "png");
    // A readable header is not enough, the picture data must decode too. The result is thrown
    // away, so the smallest size is asked for.
    if (!header || !PictureReader::decode(&buffer, QSize(1, 1), Qt::KeepAspectRatio, "png"))
        return false;
    // Both sides must reach kMinSide; a wide but too low picture is refused.
    return header->stored.width() >= kMinSide && header->stored.height() >= kMinSide;
}

// The index keeps the keys of one batch apart when they are made in the same millisecond: time
// 1700000000000 with index 2 gives "M_17000000000002".
QString UploadMaterialV1ListPage::materialKey(qint64 timeMs, int index)
{
    return QStringLiteral("M_") + QString::number(timeMs) + QString::number(index);
}

void UploadMaterialV1ListPage::onFirstInit()
{
    MaterialCategoryPage::onFirstInit();
    _languages.clear();
    _languages << TextPair{I18n::tr(QStringLiteral("formatNone")), QString::fromLatin1(kNoLanguage)};
    const auto &options = LangUtil::languageOptions();
    // Starts at 1 because the "none" entry added above takes the place of the first option.
    for (size_t i = 1; i < options.size(); ++i)
        _languages << options[i];
    _selectedLineType = _languages.first();
    _languageBox->blockSignals(true);
    _languageBox->clear();
    for (const TextPair &pair : std::as_const(_languages))
        _languageBox->addItem(pair.key);
    _languageBox->blockSignals(false);
    // Connected only after filling, so setSelectedLineType hears later choices and not the box
    // being set up. Adding to an empty box makes row 0 current, which matches _selectedLineType.
    connect(_languageBox, &QComboBox::currentIndexChanged, this, &UploadMaterialV1ListPage::setSelectedLineType);
    rebuild();
}

// Rows of the box and _languages share their indexes. The box reports -1 when it has no current
// row, which is ignored.
void UploadMaterialV1ListPage::setSelectedLineType(int index)
{
    if (index < 0 || index >= _languages.size())
        return;
    setState([this, index] { _selectedLineType = _languages[index]; });
}

void UploadMaterialV1ListPage::addIcon()
{
    const auto picked = FileUtils::pickFiles(FileUtils::FileType::custom, true, {QStringLiteral("png")});
    if (picked)
        addPicked(*picked);
}

// Refused files are left out without dropping the rest: of five files with two refused, three are
// appended and one hint is shown. A path picked twice is kept twice.
void UploadMaterialV1ListPage::addPicked(const FileUtils::FilePickerResult &picked)
{
    if (picked.files.isEmpty())
        return;
    QStringList kept;
    for (const FileUtils::PlatformFile &file : picked.files)
        if (isAcceptable(file))
            kept << file.path;
    if (kept.size() < picked.files.size())
        toast(I18n::tr(QStringLiteral("wipeOffIconHint")), 0);
    setState([this, kept] { _pickedPaths << kept; });
}

void UploadMaterialV1ListPage::removePicked(int index)
{
    if (index < 0 || index >= _pickedPaths.size())
        return;
    setState([this, index] { _pickedPaths.removeAt(index); });
}

void UploadMaterialV1ListPage::movePicked(int from, int to)
{
    if (from < 0 || from >= _pickedPaths.size() || to < 0 || to >= _pickedPaths.size() || from == to)
        return;
    // The target index counts in the list after the removal: moving 0 to 2 in A, B, C, D takes A
    // out, leaving B, C, D, and inserts it at 2, giving B, C, A, D.
    setState([this, from, to] {
        const QString path = _pickedPaths.takeAt(from);
        _pickedPaths.insert(to, path);
    });
}

void UploadMaterialV1ListPage::handleSubmit()
{
    if (!CloudRoles::isAdministrator())
        return;
    if (_pickedPaths.isEmpty()) {
        toast(I18n::tr(QStringLiteral("addNewIconHint")), -1);
        return;
    }
    // Without categories there is no target; fetch them again instead of guessing one.
    if (_currentIndex < 0 || _currentIndex >= _groups.size()) {
        toast(I18n::tr(QStringLiteral("pageLoadStatusNoNet")), -1);
        getMaterialGroups();
        return;
    }
    // A copy, so the category named in the question is the one uploaded to, even if _groups is
    // reloaded while the dialog is open. Pictures and language are read only on confirmation.
    const ListGroupEntity group = _groups[_currentIndex];
    AlertDialogOptions options;
    const Ref self = ref();
    options.rightButtonCallBack = [self, group] {
        auto *page = static_cast<UploadMaterialV1ListPage *>(self.get());
        if (!self.mounted() || !page)
            return;
        const auto wait = LoadingWait::show(I18n::tr(QStringLiteral("uploadFile")));
        // Must stay in scope until uploadMaterialPic has started its requests, so that they join
        // the group the user can stop.
        const RequestGroup::Enter within(wait->requests());
        const std::optional<QString> vendorId = CloudRoles::userVendorId();
        const QString lang = page->_selectedLineType.value;
        page->uploadMaterialPic(page->_pickedPaths, group.id, vendorId,
                                lang == QLatin1String(kNoLanguage) ? std::nullopt : std::optional<QString>(lang), wait);
    };
    showAlertDialog(this, I18n::tr(QStringLiteral("titleHint")),
                    I18n::tr(QStringLiteral("uploadIconTypeHint"), {QStringLiteral("【") + group.name + QStringLiteral("】")}),
                    options);
}

// Stores the pictures, then builds one material for each and passes them to setBatchSave. The key
// made here serves as both store key and material name.
void UploadMaterialV1ListPage::uploadMaterialPic(const QStringList &paths, int type,
                                                 const std::optional<QString> &vendorId,
                                                 const std::optional<QString> &lang, std::shared_ptr<LoadingWait> wait)
{
    QList<UploadFile> files;
    for (int i = 0; i < paths.size(); ++i)
        files << UploadFile{paths[i], materialKey(TimeUtils::currentTimeMillis(), i)};
    const Ref self = ref();
    UploadUtil::uploadFiles(files, [self, files, type, vendorId, lang, wait](const std::optional<QStringList> &keys,
                                                                             const std::optional<QString> &) {
        if (wait->stopped())
            return;
        // Every picture must lie in the store before it is registered: a material that
        // points at a missing object would show as a broken tile to every user.
        bool allStored = keys && keys->size() == files.size();
        // An empty key counts as a picture that was not stored: three files with three keys, one
        // of them empty, still fail the whole batch.
        if (allStored)
            for (const QString &key : *keys)
                allStored = allStored && !key.isEmpty();
        if (!allStored) {
            wait->end();
            toast(I18n::tr(QStringLiteral("warnUpFail")), -1);
            return;
        }
        QList<MaterialEntity> created;
        for (const UploadFile &file : files) {
            MaterialEntity m;
            m.name = file.remoteKey;
            // The address comes from the key that was asked for; the reported keys only serve the
            // check above.
            m.url = UploadUtil::getRemoteFileUrl(file.remoteKey);
            m.group = 0;
            m.type = type;
            m.createTime = TimeUtils::currentTimeMillis();
            m.vendorId = vendorId;
            m.lang = lang;
            created << m;
        }
        BatchActions actions;
        actions.vendorId = vendorId;
        actions.create = created;
        if (auto *page = static_cast<UploadMaterialV1ListPage *>(self.get()); self.mounted() && page) {
            page->setBatchSave(actions, wait);
        } else {
            // With the page gone nothing is registered, but the wait must still end or its overlay
            // would stay.
            wait->end();
        }
    });
}

void UploadMaterialV1ListPage::setBatchSave(const BatchActions &actions, std::shared_ptr<LoadingWait> wait)
{
    const Ref self = ref();
    MaterialRequest::setMaterialBatchSave_V1(
        actions,
        [self, wait](const Json &) {
            // Unlike the failure path, this does not ask whether the user stopped: the service has
            // taken the batch, so the shared lists are cleared even when the page is gone.
            wait->end();
            toast(I18n::tr(QStringLiteral("warnUpSucceed")), 1);
            MaterialPages::itemGroupListMap().clear();
            if (self.mounted())
                closeDialogOf(self.get());
        },
        [wait](int, const QString &) {
            // A stop by the user also ends up as a failure here and needs no message.
            if (wait->stopped())
                return;
            wait->end();
            toast(I18n::tr(QStringLiteral("warnUpFail")), -1);
        });
}

void UploadMaterialV1ListPage::rebuild()
{
    _uploadButton->setVisible(CloudRoles::isAdministrator());
    const int languageIndex = int(_languages.indexOf(_selectedLineType));
    if (languageIndex >= 0 && _languageBox->currentIndex() != languageIndex) {
        // Without the block, setting the row would call setSelectedLineType, and so setState, from
        // inside the rebuild.
        _languageBox->blockSignals(true);
        _languageBox->setCurrentIndex(languageIndex);
        _languageBox->blockSignals(false);
    }
    // Tiles are made anew only when the paths or their order changed, not for a new language or
    // category. _gridBuilt covers the first call, where both lists are empty and equal but the add
    // tile is still needed.
    if (_gridBuilt && _shownPaths == _pickedPaths)
        return;
    _gridBuilt = true;
    _shownPaths = _pickedPaths;
    QList<QWidget *> tiles;
    for (int i = 0; i < _pickedPaths.size(); ++i) {
        auto *tile = new MaterialTile(_pickedPaths[i], MaterialTile::Source::localFile, false);
        tile->setBorderColor(QColor::fromRgba(MaterialTile::kGreyBorder));
        // The captured index stays right because a change to the list replaces the tiles: after
        // deleting tile 1 of three, the picture from tile 2 gets a new tile with index 1.
        tile->addDeleteMark([this, i] { removePicked(i); });
        tiles << tile;
    }
    _grid->setTiles(tiles, new AddTile([this] { addIcon(); }));
}
