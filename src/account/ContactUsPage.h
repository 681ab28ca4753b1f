#pragma once

#include "appservices/VendorModel.h"
#include "ui/KState.h"

#include <optional>

class QVBoxLayout;

// The vendor's contact data and the download code of the mobile application. The record
// comes from the service once per run; without the service, from the built-in record.
class ContactUsPage : public KState {
    Q_OBJECT
public:
    explicit ContactUsPage(QWidget *parent = nullptr);

    const VendorModel &vendor() const { return _vendor; }
    // The record of this run, shown at once when the page opens again.
    static std::optional<VendorModel> &cachedVendor();
    // Entry 1 of the built-in vendor list, when it has one.
    static std::optional<VendorModel> builtInVendor();

protected:
    void onFirstInit() override;
    void rebuild() override;

private:
    void show(const VendorModel &vendor);

    VendorModel _vendor;
    QWidget *_content = nullptr;
    QVBoxLayout *_column;
};
