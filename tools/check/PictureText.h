#pragma once
// Words drawn in a picture, by optical character recognition (Tesseract, French
// and English). Each thread has its own recognizer, made at its first picture,
// so that pictures are read on every core at once.
#include <QImage>
#include <QString>

namespace qmcheck {

// The languages asked of Tesseract.
inline constexpr const char *kOcrLanguages = "fra+eng";

// The words recognised in image, in reading order, whitespace not yet folded.
// On failure (no language data, an empty picture) *error says why.
QString pictureText(const QImage &image, QString *error);

// The same for a picture file (JPEG, PNG, GIF, BMP, WebP, TIFF as Qt reads them).
QString pictureFileText(const QString &path, QString *error);

} // namespace qmcheck
