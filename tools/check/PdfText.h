#pragma once
// The words of a PDF slide: its text layer, page after page (Qt PDF). A page
// without a text layer (a scanned page) is rendered and read as a picture.
#include <QString>

namespace qmcheck {

// Pages beyond this are not read: a slide is a page or a few, not a book.
inline constexpr int kMaxPdfPages = 200;

// The words of the PDF at path, whitespace not yet folded; *error says why
// when the file cannot be read (missing, damaged, protected by a password).
// *recognised tells whether any page needed character recognition.
QString pdfFileText(const QString &path, QString *error, bool *recognised);

} // namespace qmcheck
