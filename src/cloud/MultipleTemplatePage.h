#pragma once

#include "model/TemplateSet.h"
#include "storage/ListGroupEntity.h"
#include "ui/KState.h"
#include "ui/HttpExchange.h"
#include "ui/ModalLayer.h"

#include <QFuture>
#include <QList>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;

// The link between the batch loop and its progress dialog, and the requests of the batch,
// which the user may stop.
struct CountNumberProgressPort {
    int count = 1;
    int total = 0;
    std::function<void(bool done)> onCount;
    std::shared_ptr<RequestGroup> requests = std::make_shared<RequestGroup>();

    // One more done; past the total the count stays at the total and onCount(true) runs.
    void addCount();
    bool stopped() const { return requests->stopped(); }
};

// "Processing..." with i/n and a progress bar over the window; clicks beside it do
// nothing, and it closes itself on the last count. Escape, or a click on the window's close
// button, stops the batch: what is under way ends and nothing more is sent.
class CountNumberProgressDialog : public ModalLayer {
    Q_OBJECT
public:
    CountNumberProgressDialog(QWidget *host, std::shared_ptr<CountNumberProgressPort> port);

    QString countText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void stop();

    std::shared_ptr<CountNumberProgressPort> _port;
};

// One set prepared for the batch: its pictures and thumbnail rewritten to their remote
// addresses, and the address of its uploaded template file ("" when any upload failed).
struct UploadTemplate {
    TemplateSet set;
    QString fileUrl;
};

// The administrators' batch upload: pick some or all of the offered local templates,
// choose a public category, and upload them one after another under a progress dialog.
class MultipleTemplatePage : public KState {
    Q_OBJECT
public:
    explicit MultipleTemplatePage(QList<TemplateSet> templates, QWidget *parent = nullptr);

    const QList<TemplateSet> &templates() const { return _templates; }
    QList<qint64> selectedIds() const;
    bool allSelected() const;
    QPushButton *uploadButton() const { return _upload; }
    QPushButton *toggleButton() const { return _toggle; }
    QList<QWidget *> tiles() const { return _tiles; }

    void toggleTemplate(int index);
    void toggleAll();
    // The "uploadList" button.
    void startUpload();
    void uploadSelectedTemplateForPublic(int groupId, int typeId);

    // requests: the group the batch's requests belong to.
    static QFuture<bool> uploadSingTemplateForPublic(int groupId, int typeId, const TemplateSet &file,
                                                     std::shared_ptr<RequestGroup> requests);
    static QFuture<UploadTemplate> uploadImageAndTemplateResources(const TemplateSet &set,
                                                                   std::shared_ptr<RequestGroup> requests);

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void getGroupsFromServer();
    void selectPublicTemplateType();
    void layoutTiles();

    QList<TemplateSet> _templates;
    QList<TemplateSet> _selected;
    QList<ListGroupEntity> _groupList;

    QScrollArea *_scroll;
    QWidget *_grid;
    QList<QWidget *> _tiles;
    QLabel *_count;
    QPushButton *_upload;
    QPushButton *_toggle;
};
