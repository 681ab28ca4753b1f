/*
 * Lets the user pick several library templates and uploads them one after another into a public
 * category. startUpload loads the categories and asks for one, then
 * uploadSelectedTemplateForPublic walks through a copy of the selection. For each template the set
 * is read whole, its resources and then its file are uploaded, and last the public record is
 * registered. A CountNumberProgressPort, shared by that loop and the progress dialog, carries the
 * count and the request group through which stopping the dialog ends the batch.
 */
#include "MultipleTemplatePage.h"

#include "CloudRoles.h"
#include "PublicTemplateTypeDialog.h"
#include "TemplateRequest.h"
#include "TemplateTransfer.h"
#include "UploadUtil.h"

#include "appservices/Application.h"
#include "library/LocalTemplateItemV1.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "storage/TemplateDbHelper.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kBoxWidth = 600;
constexpr int kBoxHeight = 100;
constexpr int kBarHeight = 15;
constexpr QRgb kBarColor = 0xFF2196F3;
constexpr QRgb kTrackColor = 0xFFBBDEFB;
constexpr int kMaxTileWidth = 220;
// Width divided by height: a tile 180 px wide is 250 px high.
constexpr qreal kTileAspect = 0.72;
constexpr int kTileSpacing = 20;
constexpr int kCheckSide = 20;

// A library card with the batch's check box at its top right; the card is dimmed while
// it is picked. A click anywhere on the tile picks or drops it.
class PickTile : public QWidget {
public:
    PickTile(const TemplateSet &set, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _onTap(std::move(onTap))
    {
        _card = new LocalTemplateItemV1(std::make_shared<TemplateSet>(set), LocalTemplateDisplayType::local, false,
                                        TemplateSource::create, false, this);
        // The card must let the mouse through, otherwise it would take the clicks meant for the
        // tile beneath it.
        _card->setAttribute(Qt::WA_TransparentForMouseEvents);
        setCursor(Qt::PointingHandCursor);
    }
    void setPicked(bool picked)
    {
        _picked = picked;
        update();
    }
    bool picked() const { return _picked; }

protected:
    void resizeEvent(QResizeEvent *) override { _card->setGeometry(rect()); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press that is dragged off the tile before the release changes nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

public:
    LocalTemplateItemV1 *card() const { return _card; }

private:
    LocalTemplateItemV1 *_card;
    bool _picked = false;
    std::function<void()> _onTap;
};

// The dimming and the check box, above the card.
class PickMarks : public QWidget {
public:
    // A widget of its own, because a parent paints beneath its children and the tile could not
    // draw over its card. It has to be created after the card to lie above it, and it reads the
    // picked state from the tile at each paint.
    explicit PickMarks(PickTile *tile) : QWidget(tile), _tile(tile)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRect body = _tile->card()->bodyRect();
        if (_tile->picked()) {
            QPainterPath dim;
            dim.addRoundedRect(body, LocalTemplateItemV1::kRadius, LocalTemplateItemV1::kRadius);
            p.fillPath(dim, QColor(0, 0, 0, 90));
        }
        // The box keeps 8 px from the top and right of the card's body: with a body from x 0 to
        // 199 it spans 171 to 191.
        const QRectF box(body.right() - kCheckSide - 8, body.top() + 8, kCheckSide, kCheckSide);
        if (_tile->picked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRoundedRect(box, 4, 4);
            p.setBrush(QColor::fromRgba(kBarColor));
            p.drawEllipse(box.adjusted(2, 2, -2, -2));
            p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF c = box.center();
            p.drawPolyline(QPolygonF({c + QPointF(-4, 0), c + QPointF(-1, 3), c + QPointF(4, -3)}));
        } else {
            p.setPen(QPen(QColor::fromRgba(0xFFBBBBBB), 1.2));
            p.setBrush(QColor(255, 255, 255, 200));
            p.drawRoundedRect(box, 4, 4);
        }
    }

private:
    // Also the parent of this widget, which therefore does not outlive it.
    PickTile *_tile;
};

} // namespace

// Reports done on the step past the total, not on reaching it. With a total of 3, the step to 3
// reports false; the next one makes 4, reports true and is set back to 3, so the text stays at
// 3/3.
void CountNumberProgressPort::addCount()
{
    count += 1;
    const bool done = count > total;
    if (done)
        count = total;
    if (onCount)
        onCount(done);
}

CountNumberProgressDialog::CountNumberProgressDialog(QWidget *host, std::shared_ptr<CountNumberProgressPort> port)
    : ModalLayer(host, QColor(0, 0, 0, 0x8A)), _port(std::move(port))
{
    setObjectName(QStringLiteral("countNumberProgress"));
    // The port is shared with the upload loop and can outlive the dialog, so the callback has to
    // notice that the dialog is gone.
    QPointer<CountNumberProgressDialog> self(this);
    _port->onCount = [self](bool done) {
        if (!self)
            return;
        self->update();
        if (done) {
            // Hidden at once, since deleteLater takes effect only when control is back in the
            // event loop.
            self->hide();
            self->deleteLater();
        }
    };
    present();
    // Without the focus the Escape key would not reach keyPressEvent.
    setFocus(Qt::OtherFocusReason);
}

void CountNumberProgressDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        stop();
        return;
    }
    ModalLayer::keyPressEvent(event);
}

// The layer lies over its host and receives the clicks meant for what is below. A click on a
// button that workStopperAt finds there stops the batch and is then passed on to that button.
void CountNumberProgressDialog::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        if (QAbstractButton *closer = workStopperAt(parentWidget(), event->globalPosition().toPoint())) {
            // What it closes stops the batch first.
            stop();
            // Queued, so the button acts after this handler has returned and the stop is complete.
            // Should the button be destroyed before that, the call is dropped.
            QMetaObject::invokeMethod(closer, &QAbstractButton::click, Qt::QueuedConnection);
            return;
        }
    ModalLayer::mouseReleaseEvent(event);
}

// Stops the request group and removes the dialog, but leaves the page open. The upload chain
// notices the stop at its next check and starts no further template.
void CountNumberProgressDialog::stop()
{
    _port->requests->stop();
    hide();
    deleteLater();
}

QString CountNumberProgressDialog::countText() const
{
    return QString::number(_port->count) + QLatin1Char('/') + QString::number(_port->total);
}

void CountNumberProgressDialog::paintEvent(QPaintEvent *event)
{
    ModalLayer::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect box(width() / 2 - kBoxWidth / 2, height() / 2 - kBoxHeight / 2, kBoxWidth, kBoxHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(box, 8, 8);
    QFont f = font();
    f.setPixelSize(16);
    p.setFont(f);
    p.setPen(QColor::fromRgba(0xFF333333));
    // With a box 100 px high this leaves a row of 34 px, starting 16 px below its top; the label
    // and the count share it, at opposite ends.
    const QRect textRow = box.adjusted(24, 16, -24, -kBoxHeight + 50);
    p.drawText(textRow, Qt::AlignLeft | Qt::AlignVCenter, I18n::tr(QStringLiteral("processing")));
    p.drawText(textRow, Qt::AlignRight | Qt::AlignVCenter, countText());
    const QRectF track(box.left() + 24, box.bottom() - 16 - kBarHeight, box.width() - 48, kBarHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kTrackColor));
    p.drawRoundedRect(track, kBarHeight / 2.0, kBarHeight / 2.0);
    // A total of 0 gives an empty bar instead of a division by zero. With 1 of 4 done, 138 of the
    // track's 552 px are filled.
    const qreal share = _port->total > 0 ? qBound(0.0, qreal(_port->count) / _port->total, 1.0) : 0.0;
    p.setBrush(QColor::fromRgba(kBarColor));
    p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * share, kBarHeight)), kBarHeight / 2.0,
                      kBarHeight / 2.0);
}

MultipleTemplatePage::MultipleTemplatePage(QList<TemplateSet> templates, QWidget *parent)
    : KState(parent), _templates(std::move(templates))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 10, 20, 16);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // layoutTiles gives the grid its size, so the scroll area must not resize it.
    _scroll->setWidgetResizable(false);
    _grid = new QWidget;
    _scroll->setWidget(_grid);
    column->addWidget(_scroll, 1);
    for (int i = 0; i < _templates.size(); ++i) {
        // The index ties a tile to its template: _tiles and _templates have to keep the same order
        // and length, which rebuild relies on too.
        auto *tile = new PickTile(_templates[i], [this, i] { toggleTemplate(i); }, _grid);
        new PickMarks(tile);
        _tiles << tile;
    }
    auto *bottom = new QHBoxLayout;
    _count = new QLabel(this);
    _count->setStyleSheet(QStringLiteral("color: #333333; font-size: 14px;"));
    bottom->addWidget(_count);
    bottom->addStretch(1);
    _upload = new DialogTextButton(true, I18n::tr(QStringLiteral("uploadList")), [this] { startUpload(); }, this);
    bottom->addWidget(_upload);
    _toggle = new DialogTextButton(false, QString(), [this] { toggleAll(); }, this);
    bottom->addWidget(_toggle);
    column->addLayout(bottom);
    // Fills in the count, the toggle's text and the upload button's visibility, which are not set
    // above.
    rebuild();
}

QList<qint64> MultipleTemplatePage::selectedIds() const
{
    QList<qint64> ids;
    for (const TemplateSet &s : _selected)
        ids << s.id;
    return ids;
}

// Comparing the sizes is enough because _selected is filled from _templates alone. A page without
// templates answers false, so its button offers to select.
bool MultipleTemplatePage::allSelected() const
{
    return !_selected.isEmpty() && _selected.size() == _templates.size();
}

void MultipleTemplatePage::toggleTemplate(int index)
{
    if (index < 0 || index >= _templates.size())
        return;
    setState([this, index] {
        const TemplateSet &set = _templates[index];
        // Picks are appended, so the batch uploads in the order of picking, whereas toggleAll
        // takes the order of the page.
        if (_selected.contains(set))
            _selected.removeOne(set);
        else
            _selected << set;
    });
}

void MultipleTemplatePage::toggleAll()
{
    setState([this] {
        if (allSelected())
            _selected.clear();
        else
            _selected = _templates;
    });
}

// Checks the rights and the selection again before anything is loaded. The steps then follow from
// callback to callback: categories, choice of category, upload.
void MultipleTemplatePage::startUpload()
{
    if (Application::configuration.disableLogin || !CloudRoles::isAdministrator() || _selected.isEmpty())
        return;
    PublicTemplateTypeDialog::loadGroups(this, [this](const QList<ListGroupEntity> &groups) {
        _groupList = groups;
        selectPublicTemplateType();
    });
}

void MultipleTemplatePage::selectPublicTemplateType()
{
    PublicTemplateTypeDialog::chooseUploadCategory(
        this, [this](int groupId, int typeId) { uploadSelectedTemplateForPublic(groupId, typeId); });
}

// Runs the batch as a function that calls itself for the next index once a template is finished.
// It holds the port, the queue and a Ref instead of the page, so the loop itself does not depend
// on the page being open.
void MultipleTemplatePage::uploadSelectedTemplateForPublic(int groupId, int typeId)
{
    auto port = std::make_shared<CountNumberProgressPort>();
    port->total = int(_selected.size());
    new CountNumberProgressDialog(this, port);
    // A copy, so later changes to the selection affect neither the order nor the end of a running
    // batch.
    const QList<TemplateSet> queue = _selected;
    const Ref self = ref();
    // One after another: each template waits for the previous one's registration.
    auto next = std::make_shared<std::function<void(int)>>();
    *next = [self, port, queue, groupId, typeId, next](int i) {
        // Stopped by the user: what was sent stays, nothing more goes, the page stays open.
        if (port->stopped()) {
            *next = nullptr;
            return;
        }
        if (i >= queue.size()) {
            // The page may already have been closed by other means while the last template was on
            // its way.
            if (self.mounted())
                closeDialogOf(self.get());
            *next = nullptr; // ends the cycle of the loop holding itself
            return;
        }
        // The result is not looked at: a template that failed counts as a step too, and the batch
        // goes on with the next one.
        uploadSingTemplateForPublic(groupId, typeId, queue[i], port->requests).then(qApp, [port, next, i](bool) {
            port->addCount();
            if (*next)
                (*next)(i + 1);
        });
    };
    (*next)(0);
}

// Uploads one template and answers true once it is registered. Every way out has to go through
// finish, since the batch moves on only from this future's continuation.
QFuture<bool> MultipleTemplatePage::uploadSingTemplateForPublic(int groupId, int typeId, const TemplateSet &file,
                                                                 std::shared_ptr<RequestGroup> requests)
{
    // A QPromise cannot be copied; the shared pointer lets the nested callbacks hold the same one.
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    const auto finish = [promise](bool ok) {
        promise->addResult(ok);
        promise->finish();
    };
    // The library's rows are listings: whatever they hold, the set is read whole by id.
    TemplateDbHelper::getInstance().getTemplateSetById(file.id).then(qApp, [finish, groupId, typeId, requests](const Result<std::optional<TemplateSet>> &full) {
        // Ends here if the read failed, if there is no set with this id, or if the batch was
        // stopped meanwhile.
        if (!full || !*full || requests->stopped()) {
            finish(false);
            return;
        }
        TemplateSet copy = **full;
        // A copy under a fresh id: its stored file gets a key of its own, so an edited set
        // never lands on the file of its earlier upload.
        copy.id = TemplateUtils::newUploadId();
        uploadImageAndTemplateResources(copy, requests).then(qApp, [finish, groupId, typeId, requests](const UploadTemplate &prepared) {
            // An empty file address is how the preparation reports failure.
            if (prepared.fileUrl.isEmpty() || requests->stopped()) {
                finish(false);
                return;
            }
            const TemplateSet &set = prepared.set;
            // The first template's paper type stands for the whole set; a set without templates
            // sends none.
            const std::optional<int> paperType =
                set.templates.empty() ? std::nullopt : set.templates.front().recommendPaperType;
            // A thumbnail that could not be put would point the record at a file on this
            // machine; the store's placeholder picture stands in, as for a single upload.
            QString thumbnail = set.thumbnail.value_or(QString());
            if (!thumbnail.isEmpty() && !thumbnail.startsWith(QLatin1String("http")))
                thumbnail = UploadUtil::getRemoteFileUrl(QStringLiteral("ic_error.png"));
            // The callback runs after earlier scopes have ended, so the group is entered anew for
            // the registration request.
            const RequestGroup::Enter within(requests);
            TemplateRequest::uploadSingPublicTemplate(groupId, typeId, prepared.fileUrl, set.width, set.height, set.name,
                                                      thumbnail, paperType)
                .then(qApp, [finish](bool ok) { finish(ok); });
        });
    });
    return future;
}

// Uploads the set's resources, writes the set to a file and uploads that file. The future delivers
// a result on failure too, then with fileUrl still empty. The order matters: the file is written
// from prepared->set after the resource upload has worked on that same object.
QFuture<UploadTemplate> MultipleTemplatePage::uploadImageAndTemplateResources(const TemplateSet &set,
                                                                             std::shared_ptr<RequestGroup> requests)
{
    auto promise = std::make_shared<QPromise<UploadTemplate>>();
    QFuture<UploadTemplate> future = promise->future();
    promise->start();
    // Shared, because the set handed to the resource upload must still exist when the later
    // callbacks read it.
    auto prepared = std::make_shared<UploadTemplate>(UploadTemplate{set, QString()});
    const auto finish = [promise, prepared] {
        promise->addResult(*prepared);
        promise->finish();
    };
    const RequestGroup::Enter within(requests);
    TemplateUtils::uploadTemplateResources(prepared->set, [prepared, finish, requests](bool ok) {
        if (!ok || requests->stopped()) {
            finish();
            return;
        }
        TemplateUtils::saveTemplate2File(prepared->set).then(qApp, [prepared, finish, requests](const Result<QString> &file) {
            if (!file) {
                toast(TemplateUtils::uploadFailText(file.error()), -1);
                finish();
                return;
            }
            // Built from the id given to this copy, so the key differs from that of an earlier
            // upload of the same template.
            const QString key = FileUtils::createTemplateFileName(prepared->set.id, prepared->set.name, false);
            const QString path = *file;
            const RequestGroup::Enter again(requests);
            UploadUtil::uploadFile(UploadFile{path, key}, [prepared, finish, path, requests](int code, const QString &reported,
                                                                                             const std::optional<QString> &message) {
                // The local file was made for this upload alone and goes away whether or not the
                // upload worked.
                TemplateUtils::removeTemplateFile(path);
                // Code 0 means success. After a stop the failure is the user's own doing, so no
                // message appears.
                if (code == 0)
                    prepared->fileUrl = UploadUtil::getRemoteFileUrl(reported);
                else if (!requests->stopped())
                    toast(TemplateUtils::uploadFailText(message), -1);
                finish();
            });
        });
    });
    return future;
}

void MultipleTemplatePage::rebuild()
{
    for (int i = 0; i < _tiles.size(); ++i) {
        auto *tile = static_cast<PickTile *>(_tiles[i]);
        tile->setPicked(_selected.contains(_templates[i]));
        // The marks are separate widgets and read the picked state while painting, so they need
        // their own repaint.
        for (QWidget *child : tile->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->update();
    }
    _count->setText(I18n::tr(QStringLiteral("selectedNum"), {QString::number(_selected.size())}));
    _upload->setVisible(!_selected.isEmpty());
    _toggle->setText(I18n::tr(allSelected() ? QStringLiteral("unSelectAll") : QStringLiteral("selectAll")));
    layoutTiles();
}

void MultipleTemplatePage::resizeEvent(QResizeEvent *event)
{
    KState::resizeEvent(event);
    // The number of columns depends on the viewport's width, so a new size needs a new layout.
    layoutTiles();
}

// Spreads the tiles over as many equal columns as the width calls for. At 1000 px that is 1239 /
// 240 = 5 columns, a tile width of (1000 - 80) / 5 = 184 and a height of 255. Tile 6 then lies in
// the second column of the second row, at 204, 275. There is at least one column, and a tile is at
// least 80 px wide.
void MultipleTemplatePage::layoutTiles()
{
    const int width = _scroll->viewport()->width();
    const int columns = qMax(1, (width + kTileSpacing + kMaxTileWidth - 1) / (kMaxTileWidth + kTileSpacing));
    const int tileWidth = qMax(80, (width - (columns - 1) * kTileSpacing) / columns);
    const int tileHeight = int(tileWidth / kTileAspect);
    for (int i = 0; i < _tiles.size(); ++i) {
        _tiles[i]->setGeometry((i % columns) * (tileWidth + kTileSpacing), (i / columns) * (tileHeight + kTileSpacing),
                               tileWidth, tileHeight);
        // Stretches the marks over the tile; the card is left out, as PickTile::resizeEvent
        // already sizes it.
        for (QWidget *child : _tiles[i]->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!qobject_cast<LocalTemplateItemV1 *>(child))
                child->setGeometry(_tiles[i]->rect());
        _tiles[i]->show();
    }
    // Rounds up, so a partly filled last row counts: 7 tiles in 5 columns make 2 rows. Without
    // tiles the height is 0.
    const int rows = (int(_tiles.size()) + columns - 1) / columns;
    _grid->resize(width, qMax(0, rows * (tileHeight + kTileSpacing)));
}
