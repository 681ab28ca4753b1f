#pragma once

#include "ui/KState.h"

#include <QPointer>
#include <QString>

#include <optional>

class QLineEdit;
class SearchRecordsPage;
class QWidget;

// The search box over the template lists of "/template/list". A confirmed keyword is sent
// to the lists and remembered, newest first, at most 15; while the user edits, the history
// shows below the field as chips. Typing alone never searches.
class TemplateSearchWidget : public KState {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 20;
    static constexpr int kMaxRecords = 15;
    static constexpr int kPanelMaxHeight = 500;
    static constexpr int kBlurWaitMs = 300;

    TemplateSearchWidget(int width, int height, const std::optional<QString> &text, QWidget *parent = nullptr);

    QLineEdit *field() const { return _field; }
    bool historyShown() const { return _panel != nullptr; }
    SearchRecordsPage *records() const { return _records; }
    QWidget *clearButton() const { return _clear; }

    // Confirms the field's text: remembers it, tells the lists and, with endEditing, closes
    // the history.
    void submit(bool endEditing = true);
    void clearText();
    void openHistory();
    void closeHistory();
    // The history after saving text: moved or put first, at most 15.
    static QStringList withRecord(QStringList records, const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void textChanged();
    void focusLeft();
    void resizeToContent();

    int _width;
    int _height;
    QLineEdit *_field;
    QWidget *_clear;
    QWidget *_panel = nullptr;
    SearchRecordsPage *_records = nullptr;
    bool _closeOnBlur = true;
};
