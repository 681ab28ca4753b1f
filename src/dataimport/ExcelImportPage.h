#pragma once

#include "ExcelData.h"
#include "ExcelElement.h"
#include "model/Enums.h"
#include "model/Json.h"
#include "model/Result.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class ExcelDetailPage;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The spreadsheet import dialog: the files opened before, Browse and Open, then the sheet
// grid of the opened file. Import leaves one element per chosen column in excelList and
// closes the dialog. Import mode 1 makes new elements from several columns; mode 0 binds one
// element to one column. The readers behind it: XLSX and CSV on this machine, XLS through
// the service's parse request.
class ExcelImportPage : public QWidget {
    Q_OBJECT
public:
    ExcelImportPage(int importMode, ElementType elementType, int codeType, QWidget *parent = nullptr);
    ~ExcelImportPage() override;

    // XLS workbooks above this size are refused before they are sent.
    static constexpr qint64 kXlsMaxBytes = 307200;
    // Local reads of larger files are announced by the caller's overlay and a short pause.
    static constexpr qint64 kLargeFileBytes = 512000;

    // The columns of the last import, one element each, for the canvas to read once the
    // dialog has closed; the canvas empties it before opening the dialog.
    static inline std::vector<ExcelElement> excelList;

    // The record of a local XLSX or CSV file, or none (missing file, ".xls", unreadable);
    // failures go to the debug log. Sets neither fileName nor path.
    static std::optional<ExcelData> readExcelFromFile(const QString &path);
    // The same with the reason of a failure.
    static Result<ExcelData> readFile(const QString &path);
    // The translation key that tells the user why a read failed.
    static QString readFailureKey(const QString &error);

    // The service parse of an XLS file: sends the file, calls back with the JSON data of
    // the reply or with (code, message). Installed by the service layer at start-up.
    using XlsParseRequest = std::function<void(const QString &path,
                                               std::function<void(const Json &data)> onData,
                                               std::function<void(int code, const QString &message)> onError)>;
    static void setXlsParseRequest(XlsParseRequest request);

    // Calls back once, on the interface thread, with the record (fileName and path still
    // empty) and no message, or with none and the message to show.
    using XlsCallback = std::function<void(std::optional<ExcelData> data, const QString &message)>;
    static void readXlsExcelFromServer(const QString &path, XlsCallback callback);

    // The files opened before, newest first, as the preference "ExcelPaths" keeps them.
    static inline QStringList excelPaths;
    static void saveExcelPaths();

    int importMode() const { return _importMode; }
    bool showDetail() const { return _detail != nullptr; }
    const std::optional<QString> &selectedPath() const { return _selectedPath; }
    QStringList files() const { return _files; }
    ExcelDetailPage *detailPage() const { return _detail; }
    QWidget *fileRow(int index) const;
    QPushButton *browseButton() const { return _browse; }
    QPushButton *openButton() const { return _open; }

    void selectFile(const QString &path);
    void importExcelFile();
    // Remembers a picked file; false (with a toast) when it is refused.
    bool addPickedFile(const QString &path);
    void deleteExcelPath(const QString &path);
    void openExcelFile(const std::optional<QString> &path);
    // Back from the grid to the file list.
    void backToFiles();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void refreshExcelPaths();
    void rebuildRows();
    void changeExcel(ExcelState state);
    void showData(ExcelData data);
    void finish();

    int _importMode;
    ElementType _elementType;
    int _codeType;
    QStringList _files;
    std::optional<QString> _selectedPath;
    bool _picking = false;
    // A modifier pressed alone: its press and release each publish once; the other one is
    // not recognised meanwhile.
    std::optional<Qt::Key> _heldModifier;
    bool _modifierUsed = false;

    QStackedWidget *_stack = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_rows = nullptr;
    QPushButton *_browse = nullptr;
    QPushButton *_open = nullptr;
    ExcelDetailPage *_detail = nullptr;
    QPointer<QObject> _reading; // watches the local read under way
};
