#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// A printer as the printing service describes it. The dialog compares ids and names only.
struct PrinterRecord {
    QString id;   // the queue name on CUPS
    QString name; // what the user sees
    bool isDefault = false;
    bool available = true;

    bool operator==(const PrinterRecord &other) const = default;
};

namespace PrinterList {
// The pseudo printer that saves the job as a PDF file.
PrinterRecord pdfPrinter();

// The installed printers, or none when the service could not list them.
using Lister = std::function<std::optional<std::vector<PrinterRecord>>()>;
// The operating system's queues through Qt's printer list.
std::optional<std::vector<PrinterRecord>> systemPrinters();
// Tests put their own list here; an empty function restores the system's.
void setLister(Lister lister);
std::optional<std::vector<PrinterRecord>> listPrinters();

// The list the dialog offers after an answer: the pseudo printer, then the answer in order.
std::vector<PrinterRecord> offered(const std::vector<PrinterRecord> &answer);

// The selection after a refresh: the old one by id while it is still listed, else the one
// named by the remembered name, else the first offered. removed tells that the old
// selection is gone.
std::optional<PrinterRecord> reselect(const std::vector<PrinterRecord> &offered,
                                      const std::optional<PrinterRecord> &selected,
                                      const QString &lastPrinterName, bool *removed = nullptr);

// Opens the printer's own properties dialog; true when it was shown. Only the Windows
// host has one; elsewhere (and until the shell installs its handler) this answers false.
using PropertiesHandler = std::function<bool(const QString &printerName)>;
void setPropertiesHandler(PropertiesHandler handler);
bool showPrinterProperties(const QString &printerName);
} // namespace PrinterList
