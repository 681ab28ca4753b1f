/*
 * Gathers the printers a user can choose from and settles which one stays selected when the list
 * changes. The list comes from an installed lister if one is set, else from Qt; offered() puts the
 * PDF entry ahead of it, and reselect() picks from such a list. The lister and the properties
 * handler sit in function-local statics, so setting either one changes it for the whole process.
 */
#include "PrinterList.h"

#include "PrintRun.h"

#include <QDebug>
#include <QPrinter>
#include <QPrinterInfo>

namespace {
PrinterList::Lister &installedLister()
{
    static PrinterList::Lister lister;
    return lister;
}

PrinterList::PropertiesHandler &installedProperties()
{
    static PrinterList::PropertiesHandler handler;
    return handler;
}
} // namespace

PrinterRecord PrinterList::pdfPrinter() { return PrinterRecord{kPdfPrinterId, kPdfPrinterName, false, true}; }

// Gives an empty list when Qt reports no queue; nullopt can come only from an installed lister.
std::optional<std::vector<PrinterRecord>> PrinterList::systemPrinters()
{
    std::vector<PrinterRecord> out;
    const QString defaultName = QPrinterInfo::defaultPrinterName();
    for (const QPrinterInfo &info : QPrinterInfo::availablePrinters()) {
        PrinterRecord r;
        r.id = info.printerName();
        // CUPS queues carry a readable description; a bare queue shows its name.
        r.name = info.description().trimmed().isEmpty() ? info.printerName() : info.description().trimmed();
        r.isDefault = info.printerName() == defaultName;
        // An idle or busy queue counts as available; only the error state clears the flag.
        r.available = info.state() != QPrinter::Error;
        out.push_back(std::move(r));
    }
    // Two queues described alike would be told apart only by the remembered name; the
    // queue name keeps them distinct.
    for (size_t i = 0; i < out.size(); ++i)
        for (size_t j = 0; j < out.size(); ++j)
            if (i != j && out[i].name == out[j].name && out[i].name != out[i].id)
                out[i].name += QStringLiteral(" (") + out[i].id + QLatin1Char(')');
    // Of two queues q1 and q2 both described as "Label", q1 becomes "Label (q1)"; q2 then matches
    // nothing and stays "Label".
    return out;
}

void PrinterList::setLister(Lister lister) { installedLister() = std::move(lister); }

std::optional<std::vector<PrinterRecord>> PrinterList::listPrinters()
{
    if (installedLister())
        return installedLister()();
    return systemPrinters();
}

std::vector<PrinterRecord> PrinterList::offered(const std::vector<PrinterRecord> &answer)
{
    std::vector<PrinterRecord> out;
    out.reserve(answer.size() + 1);
    out.push_back(pdfPrinter());
    out.insert(out.end(), answer.begin(), answer.end());
    return out;
}

std::optional<PrinterRecord> PrinterList::reselect(const std::vector<PrinterRecord> &offered,
                                                   const std::optional<PrinterRecord> &selected,
                                                   const QString &lastPrinterName, bool *removed)
{
    if (removed)
        *removed = false;
    if (selected) {
        // The record returned is the one from the new list, so a changed name or availability is
        // picked up.
        for (const PrinterRecord &r : offered)
            if (r.id == selected->id)
                return r;
        // Stays true even if the remembered name finds a printer below.
        if (removed)
            *removed = true;
    }
    for (const PrinterRecord &r : offered)
        if (r.name == lastPrinterName)
            return r;
    // For a list built by offered() this is the PDF entry; isDefault plays no part in the choice.
    if (!offered.empty())
        return offered.front();
    return std::nullopt;
}

void PrinterList::setPropertiesHandler(PropertiesHandler handler) { installedProperties() = std::move(handler); }

bool PrinterList::showPrinterProperties(const QString &printerName)
{
    if (installedProperties())
        return installedProperties()(printerName);
    qDebug() << "printer properties are shown by the Windows host only:" << printerName;
    return false;
}
