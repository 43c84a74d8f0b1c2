#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>

// Ink as the eye sees it: a pixel clearly darker than the white background.
inline bool isInk(QRgb pixel)
{
    return qGray(pixel) < 160;
}

// The pixels that are ink in the grab of withMarks but not in the grab of withoutMarks: the diacritic marks
// that the first shows and the second, otherwise the same text, lacks. Both widgets must be of one size.
inline int markPixels(QWidget& withMarks, QWidget& withoutMarks)
{
    const QImage with = withMarks.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage without = withoutMarks.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (with.size() != without.size())
        return -1;
    int count = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (isInk(with.pixel(x, y)) && !isInk(without.pixel(x, y)))
                ++count;
    return count;
}

// How many pixel rows above the baseline hold ink of text drawn in font without any clipping.
inline int inkAboveBaseline(const QFont& font, const QString& text)
{
    QImage image(40 * text.size() + 40, 8 * font.pixelSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    const int baseline = 4 * font.pixelSize();
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(10, baseline, text);
    }
    for (int y = 0; y < baseline; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isInk(image.pixel(x, y)))
                return baseline - y;
    return 0;
}
