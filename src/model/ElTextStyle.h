#pragma once

#include "ElStyle.h"

#include <QList>

#include <memory>

// Paragraph layouts are built by the text views; the style only keeps the last one.
class ElTextParagraph;
class ElVTextParagraph;
class ElArcTextParagraph;

// The appearance of text elements (and of the kinds 11 to 15); the base of the date and
// table cell styles.
class ElTextStyle : public ElStyle {
public:
    static constexpr const char *kVersion = "5.0";
    static constexpr double kVersionNumber = 5.0;

    std::shared_ptr<ElTextParagraph> cachedHorizontalLayout;
    std::shared_ptr<ElVTextParagraph> cachedVerticalLayout;
    std::shared_ptr<ElArcTextParagraph> cachedArcLayout;
    // After any change of text or style: the next draw lays the text out again.
    void dropLayouts()
    {
        cachedHorizontalLayout.reset();
        cachedVerticalLayout.reset();
        cachedArcLayout.reset();
    }
    double fontSize = 20;      // print dots
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool isLineThrough = false;
    bool isAntiWhite = false;  // white text on black
    double letterSpacing = 0;  // print dots
    double lineSpacing = 0;    // print dots
    std::optional<int> fontId = 25;
    std::optional<QString> fontFamily;
    bool mixedFontSize = false;   // set while panels merge several selected styles
    bool mixedFontFamily = false;
    bool mixedFontId = false;
    int textAlign = 0;            // 0 left, 1 centre, 2 right
    int textDirection = 0;        // 0 horizontal, 2 vertical, 3 arc (1 draws horizontally)
    int verticalLayoutDirection = 1; // 1 columns right to left, 0 left to right
    double arcAngle = 180;
    QList<int> lineTextList;      // characters per line of the last horizontal layout

    std::unique_ptr<ElStyle> clone() const override { return std::make_unique<ElTextStyle>(*this); }

    virtual StyleMap toMap() const;
    QString toStyle() const override { return convertJson2StyleString(toMap()); }
    void parseStyle(const std::optional<QString> &styleString) override;
    void fromTElement(const TElement &element, double k, int pageIndex = 0, double dpiRatio = 1.0,
                      bool isEditPage = false) override;
    void copyStyle(const ElStyle &other) override;
    bool styleIsOutdate() const override { return versionNumber(versions) > kVersionNumber; }
    bool equals(const ElStyle &other) const override;

    QString getFontFamily() const;

protected:
    // The text keys of the style string, shared by the date and cell styles.
    void parseTextKeys(const StyleMap &map);
};
