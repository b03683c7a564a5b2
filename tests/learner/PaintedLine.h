#pragma once
// What the screen shows of a label: its pixels taken from the X server,
// compared with the same text drawn by the label's own style and font.
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>

namespace learner {

// Pixels far enough from the background to be ink.
inline QVector<bool> inkOf(const QImage &image)
{
    const int background = qGray(image.pixel(0, 0));
    QVector<bool> ink(image.width() * image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink[y * image.width() + x] = qAbs(qGray(image.pixel(x, y)) - background) > 60;
    return ink;
}

// True when the label's place on the screen shows exactly text (nothing at
// all for an empty text); why says what was seen otherwise.
inline bool screenShows(const QLabel *label, const QString &text, QString *why)
{
    const QPoint at = label->mapToGlobal(QPoint(0, 0));
    const QImage shown = QGuiApplication::primaryScreen()
                             ->grabWindow(0, at.x(), at.y(), label->width(), label->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    QImage expected(shown.size(), QImage::Format_RGB32);
    expected.fill(shown.pixel(0, 0));
    {
        QPainter painter(&expected);
        painter.setFont(label->font());
        label->style()->drawItemText(&painter, label->contentsRect(), int(label->alignment()), label->palette(), true,
                                     text, label->foregroundRole());
    }
    const QVector<bool> a = inkOf(shown), b = inkOf(expected);
    int inkShown = 0, inkExpected = 0, differ = 0;
    for (int i = 0; i < a.size(); ++i) {
        inkShown += a[i];
        inkExpected += b[i];
        differ += a[i] != b[i];
    }
    // A few pixels of anti-aliasing may fall either side of the threshold.
    const bool same = text.isEmpty() ? inkShown == 0 : differ <= qMax(4, inkExpected / 50);
    if (!same && why)
        *why = QStringLiteral("expected \"%1\" (%2 ink pixels), the screen has %3 ink pixels, %4 differ; label text "
                              "\"%5\"")
                   .arg(text)
                   .arg(inkExpected)
                   .arg(inkShown)
                   .arg(differ)
                   .arg(label->text());
    return same;
}

} // namespace learner
