#pragma once

#include "ui/KState.h"

#include <QString>

class QLabel;

enum class PrivacyType { privacy, protocol, externalFontDisclaimer };

// One of the application's text documents (privacy statement, user agreement, external
// font disclaimer): the Chinese text for a Chinese interface, the English one otherwise.
class Privacy : public KState {
    Q_OBJECT
public:
    explicit Privacy(PrivacyType type, QWidget *parent = nullptr);

    // "privacy", "protocol" or "external_font_disclaimer".
    static QString documentName(PrivacyType type);
    // The asset of the document for an interface language code ("zh", "en", …).
    static QString assetPath(PrivacyType type, const QString &languageCode);
    QString loadedText() const { return _text; }

protected:
    void onFirstInit() override;
    void rebuild() override;

private:
    PrivacyType _type;
    QString _text;
    QLabel *_label;
};
