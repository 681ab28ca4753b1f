#pragma once

#include "ModalLayer.h"

#include <QFuture>
#include <QPushButton>
#include <QVariant>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class DialogPanel;
struct TemplateSet;

// The filled dialog button: the primary colour with a white label, or light grey with a
// dark one. At least 126 x 42 px.
class DialogTextButton : public QPushButton {
    Q_OBJECT
public:
    DialogTextButton(bool primary, const QString &text, std::function<void()> onPressed = {},
                     QWidget *parent = nullptr);
    bool isPrimary() const { return _primary; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _primary;
};

// The one-line name field of the rename and name prompts. The prompt reads the typed
// name with text(). maxLength absent means no limit and no counter.
class RenameDialogContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultMaxLength = 20;

    explicit RenameDialogContent(std::optional<int> maxLength = kDefaultMaxLength,
                                 const std::optional<QString> &hintText = std::nullopt,
                                 QWidget *parent = nullptr);

    QLineEdit *field() const { return _field; }
    QString text() const;
    void setText(const QString &text);
    // The counter under the field, or null without a limit.
    QLabel *counter() const { return _counter; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *_field;
    QLabel *_counter = nullptr;
};

// A page shown in a page dialog that must handle the close mark itself (the print page
// discards its unsaved settings and closes its dialog).
class PageCloseHandler {
public:
    virtual ~PageCloseHandler() = default;
    virtual void onClose() = 0;
};

// The completion of a dialog: the value it was closed with, or an invalid QVariant when
// a button, the close mark or Escape closed it.
using DialogCompletion = QFuture<QVariant>;

struct AlertDialogOptions {
    bool autoPopAfterClickButton = true;
    QWidget *extraButton = nullptr; // placed between the left and right buttons
    bool isSingleButton = false;
    std::function<void()> leftButtonCallBack;
    std::optional<QString> leftButtonText;  // translated "cancel" when absent
    std::function<void()> rightButtonCallBack;
    std::optional<QString> rightButtonText; // translated "buttonSure" when absent
    std::function<void()> titleCallBack;    // after the close mark has closed the dialog
};

// Dialogs never close on a click beside them. context is the calling view: the dialog
// lives in its window, and the left and right buttons close it only while context exists.
DialogCompletion showAlertDialog(QWidget *context, const QString &title, QWidget *content,
                                 const AlertDialogOptions &options = {});
// A plain text content, 16 px in 0xFF1A1A1A.
DialogCompletion showAlertDialog(QWidget *context, const QString &title, const QString &content,
                                 const AlertDialogOptions &options = {});

constexpr QRgb kDefaultBarrierColor = 0x8A000000;

struct PageDialogOptions {
    QColor barrierColor = QColor::fromRgba(kDefaultBarrierColor);
    bool listener = true; // Escape closes the dialog
    QVariant routeSettings; // handed to the page through pageDialogArguments()
};
DialogCompletion showPageDialog(QWidget *context, const QString &title, QWidget *page,
                                const PageDialogOptions &options = {});

// Renames the page dialog holding the page (a page that changes the language retitles its own).
void setPageDialogTitle(QWidget *page, const QString &title);

struct SecondaryPageDialogOptions {
    QColor barrierColor = QColor::fromRgba(kDefaultBarrierColor);
    std::optional<qreal> maxHeight; // the window-dialog height less 40 when absent
};
DialogCompletion showSecondaryPageDialog(QWidget *context, const QString &title, QWidget *page,
                                         const SecondaryPageDialogOptions &options = {});

// The template-creation page in a page dialog; yields the new set when one was created.
QFuture<std::optional<TemplateSet>> showCreateTemplateDialog(QWidget *context);
// The page that showCreateTemplateDialog opens; the editor installs its own.
void setCreatePageFactory(std::function<QWidget *()> factory);

// Closes the dialog that holds view with a result, as a page does when it is done.
// Returns false when view is not inside an open dialog.
bool closeDialogOf(QWidget *view, const QVariant &result = {});
// The close mark of the dialog that holds view, or null.
QAbstractButton *dialogCloseMark(const QWidget *view);
// The routeSettings of the page dialog that holds view.
QVariant pageDialogArguments(QWidget *view);

// One dialog on screen: the barrier over its window and the panel in the middle.
class DialogLayer : public ModalLayer {
    Q_OBJECT
public:
    enum class Kind { alert, page, secondaryPage };

    DialogLayer(QWidget *context, Kind kind, const QColor &barrier);
    ~DialogLayer() override;

    Kind kind() const { return _kind; }
    QWidget *panel() const;
    QWidget *closeMark() const { return _closeMark; }
    QWidget *page() const { return _page; }
    QVariant routeSettings() const { return _routeSettings; }
    DialogCompletion completion() const;
    bool isClosed() const { return _closed; }

    // A close request through the caller's view: nothing happens once that view is gone.
    void closeThroughCaller(const QVariant &result = {});
    void close(const QVariant &result = {});

    // The dialogs open in a window, bottom first.
    static QList<DialogLayer *> openDialogs(const QWidget *window = nullptr);
    // Closes, top first, the open dialogs whose caller is the view or inside it: a view that
    // goes closes them while it is still whole.
    static void closeDialogsOf(const QWidget *view);
    QWidget *focusTarget() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend DialogCompletion showAlertDialog(QWidget *, const QString &, QWidget *,
                                            const AlertDialogOptions &);
    friend DialogCompletion openPageDialog(QWidget *, Kind, const QString &, QWidget *,
                                           const QColor &, bool, qreal, const QVariant &);
    void placePanel();

    Kind _kind;
    QPointer<QWidget> _caller;
    DialogPanel *_panel = nullptr;
    QWidget *_closeMark = nullptr;
    QWidget *_page = nullptr;
    QWidget *_keyListener = nullptr; // a page dialog's Escape listener, when it has one
    QVariant _routeSettings;
    qreal _maxHeight = 0;
    bool _closed = false;
    struct Promise;
    std::unique_ptr<Promise> _promise;
};

DialogCompletion openPageDialog(QWidget *context, DialogLayer::Kind kind, const QString &title,
                                QWidget *page, const QColor &barrier, bool listener,
                                qreal maxHeight, const QVariant &routeSettings);
