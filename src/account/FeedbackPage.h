/*
 * Declares a page that is in one of two modes, a form for a new report or the dialogue of earlier
 * ones. What the form holds is the picture paths and one AddFeedback record; the history side
 * holds the issues, the selected index and the messages on show. Callers drive it through the
 * public methods and read its state through const accessors.
 */
#pragma once

#include "storage/FeedbackEntity.h"
#include "ui/KState.h"
#include "ui/PageLoadView.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <optional>

class QLineEdit;
class QStackedWidget;
class QTextEdit;
class QVBoxLayout;

enum class FeedbackPageState { submit, dialogue };

// The feedback dialog's page: a report with pictures, and the history of earlier reports
// with the conversation of each.
class FeedbackPage : public KState {
    Q_OBJECT
public:
    static constexpr int kMaxProblemLength = 200;
    static constexpr int kPictureTiles = 3;

    explicit FeedbackPage(QWidget *parent = nullptr);

    // An empty _mode reads as submit, so a caller can't tell "not chosen yet" from the form.
    FeedbackPageState mode() const { return _mode.value_or(FeedbackPageState::submit); }
    const QStringList &pictures() const { return _pictures; }
    // Dereferences _record, which starts non-null and must stay so.
    const AddFeedback &record() const { return *_record; }
    PageLoadState loadState() const { return _loadState; }
    const QList<FeedbackEntity> &issues() const { return _issues; }
    const QList<FeedbackReplyEntity> &messages() const { return _messages; }
    // Empty means no issue is selected; 0 is a valid index and can't say that.
    std::optional<int> selectedIssue() const { return _selected; }
    QTextEdit *problemField() const { return _problem; }
    QLineEdit *contactField() const { return _contact; }
    QTextEdit *messageInput() const { return _input; }

    void addPictures(const QStringList &paths);
    void removePicture(int index);
    void pickPictures();
    void submit();
    void showHistory();
    void showForm();
    void selectIssue(int index);
    void send();
    void sendPicture(const QString &path);
    // The text to send from the input: every "<img …/>" run dropped.
    static QString stripImageRuns(const QString &input);

protected:
    void onFirstInit() override;
    void rebuild() override;

private:
    void loadIssues();
    void loadMessages(qint64 feedbackId);
    void sendMessage(qint64 feedbackId, const QString &content, int type);
    void scrollToEnd();
    QWidget *formView();
    QWidget *historyView();
    QWidget *pictureStrip();
    QWidget *issueItem(int index);
    QWidget *issueHeader();
    QWidget *messageBubble(const FeedbackReplyEntity &message);

    std::optional<FeedbackPageState> _mode;
    // Shared because FeedbackUtils::uploadFeedbackPic keeps its own reference until the upload
    // ends and writes pics into the record then.
    std::shared_ptr<AddFeedback> _record = std::make_shared<AddFeedback>();
    QStringList _pictures;
    PageLoadState _loadState = PageLoadState::loading;
    QList<FeedbackEntity> _issues;
    std::optional<int> _selected;
    // Keyed by qint64, the type of feedbackId in loadMessages, not by the int index of _selected.
    QHash<qint64, QList<FeedbackReplyEntity>> _cache;
    QList<FeedbackReplyEntity> _messages;
    bool _expanded = true;

    QStackedWidget *_stack;
    QWidget *_form;
    QTextEdit *_problem;
    QLineEdit *_contact;
    QWidget *_strip = nullptr;
    QVBoxLayout *_stripHolder;
    QWidget *_badge = nullptr;
    QWidget *_history = nullptr;
    QTextEdit *_input;
    class QScrollArea *_messageScroll = nullptr;
};
