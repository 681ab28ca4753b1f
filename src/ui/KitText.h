#pragma once

#include <QColor>
#include <QTextDocument>
#include <QWidget>

// Gives a label its text colour in a way that holds under style sheets: an ancestor's style
// sheet makes Qt ignore a plain palette change, so the colour also goes into the widget's
// own sheet.
inline void setKitTextColor(QWidget *w, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    w->setPalette(pal);
    w->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4); background: transparent;")
                         .arg(c.red())
                         .arg(c.green())
                         .arg(c.blue())
                         .arg(c.alpha()));
}

// A tool tip reads its text as rich text whenever it looks like markup, and would then show
// the pictures it names. A name from outside (the service, an archive) goes through here, so
// that it shows as it is.
inline QString plainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
