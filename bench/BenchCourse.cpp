/*
 * Generates the benchmark's course content on disk. writeCourses lays out the catalogue, a
 * settings file and a summary for each course, then one JPEG and one HTML page for each slide, and
 * last the page list gathered in the loop. One ok flag carries success: after a failure the later
 * writes are skipped by short-circuit, though the loop still draws its images.
 */
#include "BenchCourse.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

namespace {
bool write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A short write counts as a failure too, as the byte count must match.
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

QByteArray summary(int slides)
{
    QByteArray s;
    // A chapter starts every ten slides. With 25 slides the chapters start at 1, 11 and 21, then
    // 31 is past the end and stops the loop; the closing line names slide 25.
    for (int chapter = 0; chapter * 10 + 1 <= slides; ++chapter)
        s += QByteArray::number(chapter) + "=Chapitre " + QByteArray::number(chapter + 1) + ";" +
             QByteArray::number(chapter * 10 + 1) + "\r\n";
    return s + "fin=Fin;" + QByteArray::number(slides) + "\r\n";
}
} // namespace

namespace bench {

bool writeCourses(const QString &root, int slides)
{
    bool ok = write(root + "/parametres.txt",
                    "[Cours]\r\n1=Images\r\n2=Pages\r\n[Images]\r\nPath=images\r\ninifile=cours.ini\r\n"
                    "[Pages]\r\nPath=pages\r\ninifile=cours.ini\r\n");
    const QByteArray count = QByteArray::number(slides);
    ok = ok && write(root + "/images/cours.ini", "[General]\r\nMaxSlides=" + count +
                                                    "\r\nMinSlide=1\r\nDiapName=diapo\r\nDiapExt=jpg\r\n"
                                                    "urlSommaire=sommaire.txt\r\n");
    ok = ok && write(root + "/pages/cours.ini", "[General]\r\nMaxSlides=" + count +
                                                   "\r\nMinSlide=1\r\nDiapName=page\r\nDiapExt=htm\r\n"
                                                   "urlListeSlides=liste.txt\r\nurlSommaire=sommaire.txt\r\n");
    ok = ok && write(root + "/images/sommaire.txt", summary(slides)) && write(root + "/pages/sommaire.txt", summary(slides));
    QByteArray list = "0=;page1.htm\r\n";
    for (int n = 1; n <= slides; ++n) {
        QImage image(800, 600, QImage::Format_RGB32);
        // The hue moves 37 degrees a slide, so neighbours differ clearly: slide 9 gets 333, slide
        // 10 gets 370 % 360 = 10.
        image.fill(QColor::fromHsv((n * 37) % 360, 120, 230));
        QPainter p(&image);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 48));
        p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Diapositive %1").arg(n));
        p.end();
        ok = ok && image.save(root + QStringLiteral("/images/diapo%1.jpg").arg(n), "JPG", 80);
        ok = ok && write(root + QStringLiteral("/pages/page%1.htm").arg(n),
                         "<html><head><title>Page " + QByteArray::number(n) + "</title></head><body><h1>Page " +
                             QByteArray::number(n) + "</h1><p>" + QByteArray(2000, 'x') + "</p></body></html>");
        list += QByteArray::number(n) + "=Page " + QByteArray::number(n) + ";page" + QByteArray::number(n) + ".htm\r\n";
    }
    return ok && write(root + "/pages/liste.txt", list);
}

} // namespace bench
