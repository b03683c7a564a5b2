/*
 * Reads a PDF's words page by page: the text layer where a page has one, otherwise a drawing of
 * the page handed to pictureText. A file that cannot be loaded gives no text and a reason in
 * French. A page whose recognition fails leaves its reason in *error while the remaining pages are
 * still read, so text and error can come back together.
 */
#include "PdfText.h"

#include "PictureText.h"

#include <QPdfDocument>
#include <QPdfSelection>

namespace qmcheck {

namespace {

QString loadError(QPdfDocument::Error e)
{
    switch (e) {
    case QPdfDocument::Error::FileNotFound:
        return QStringLiteral("fichier introuvable");
    case QPdfDocument::Error::InvalidFileFormat:
        return QStringLiteral("ce n'est pas un PDF lisible");
    case QPdfDocument::Error::IncorrectPassword:
        return QStringLiteral("PDF protégé par un mot de passe");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return QStringLiteral("PDF chiffré d'une façon non prise en charge");
    default:
        return QStringLiteral("PDF illisible");
    }
}

// A page drawn at about 150 dots per inch (PDF sizes are in points, 72 an inch).
QString recognisedPage(QPdfDocument &doc, int page, QString *error)
{
    const QSizeF points = doc.pagePointSize(page);
    // An A4 page of 595 x 842 points becomes 1240 x 1754 pixels. Each side is capped on its own at
    // 4000, reached at 1920 points, which bounds the memory a huge page can take.
    const QSize pixels = (points * (150.0 / 72.0)).toSize().boundedTo(QSize(4000, 4000));
    if (pixels.isEmpty())
        return QString();
    return pictureText(doc.render(page, pixels), error);
}

} // namespace

QString pdfFileText(const QString &path, QString *error, bool *recognised)
{
    *recognised = false;
    QPdfDocument doc;
    const QPdfDocument::Error e = doc.load(path);
    if (e != QPdfDocument::Error::None) {
        *error = loadError(e);
        return QString();
    }
    QString out;
    const int pages = qMin(doc.pageCount(), kMaxPdfPages);
    for (int page = 0; page < pages; ++page) {
        const QString text = doc.getAllText(page).text();
        if (!text.trimmed().isEmpty()) {
            out += text + u' ';
            continue;
        }
        QString ocrError;
        const QString drawn = recognisedPage(doc, page, &ocrError);
        *recognised = true;
        // Only the first failure is kept, which relies on the caller passing an empty *error.
        if (!ocrError.isEmpty() && error->isEmpty())
            *error = ocrError;
        out += drawn + u' ';
    }
    return out;
}

} // namespace qmcheck
