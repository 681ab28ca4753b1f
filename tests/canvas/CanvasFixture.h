/*
 * Loads the label templates that canvas tests work on and stops the program with qFatal if they
 * cannot be read or parsed.
 */
#pragma once

#include "TestPaths.h"
#include "model/Json.h"
#include "model/TemplateSet.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>

// The template set of data/labels.json (60 × 40 mm: text, Code 128, QR, rectangle, line and
// picture), with its picture drawn into the given folder.
inline TemplateSet loadFixture(const QString &pictureFolder)
{
    QFile file(testDataPath(QStringLiteral("/labels.json")));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture missing");
    Result<Json> json = parseJson(file.readAll());
    if (!json)
        qFatal("fixture unreadable");
    Result<TemplateSet> set = TemplateSet::fromJson(*json);
    if (!set)
        qFatal("%s", qPrintable(set.error()));
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.fillRect(QRect(0, 0, 60, 80), QColor(0x33, 0x66, 0xCC));
    painter.setBrush(QColor(0xEE, 0x88, 0x22));
    painter.drawEllipse(QRect(50, 10, 60, 60));
    // Painting has to end before the image is saved.
    painter.end();
    const QString path = pictureFolder + QStringLiteral("/picture.png");
    picture.save(path);
    // Elements of type 0 in the first template get the new file's path as their first content, so
    // each must already have one content entry.
    for (TElement &e : set->templates.front().elements)
        if (e.type == 0)
            e.contents.front().content = path;
    return std::move(set).value();
}
