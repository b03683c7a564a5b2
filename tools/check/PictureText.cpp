/*
 * Turns a picture into words: pictureFileText decodes a file, pictureText flattens and enlarges
 * the image through preparedPicture, then runs the calling thread's Recognizer and keeps the words
 * that pass a confidence and a content test. The Tesseract engine is loaded once a thread and
 * reused, so its results are cleared after each recognition.
 */
#include "PictureText.h"

#include <QImageReader>
#include <QPainter>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>

namespace qmcheck {

namespace {

// Below this, a word is more likely a drawing's edge than text.
constexpr float kMinWordConfidence = 40.0f;
// Slides exported small are enlarged: Tesseract misses letters under about 20 pixels.
constexpr int kMinShortSide = 700;

struct Recognizer {
    tesseract::TessBaseAPI api;
    bool ready = false;
    QString error;

    Recognizer()
    {
        // Init returns 0 on success; the null path leaves Tesseract to find its language data in
        // its default place.
        if (api.Init(nullptr, kOcrLanguages, tesseract::OEM_DEFAULT) != 0) {
            error = QStringLiteral("les données de reconnaissance « %1 » de Tesseract manquent (paquets "
                                   "tesseract-ocr-fra et tesseract-ocr-eng)")
                        .arg(QLatin1String(kOcrLanguages));
            return;
        }
        api.SetPageSegMode(tesseract::PSM_AUTO);
        api.SetVariable("debug_file", "/dev/null"); // no "Estimating resolution" chatter on the terminal
        ready = true;
    }
    ~Recognizer() { api.End(); }
};

Recognizer &recognizer()
{
    // Built at the thread's first picture and ended with the thread. A failed Init is kept too:
    // later pictures on this thread get the same error without another try.
    thread_local Recognizer r;
    return r;
}

// Opaque grey levels: transparent parts become the white they show on a slide.
QImage preparedPicture(const QImage &image)
{
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    QImage grey = flat.convertToFormat(QImage::Format_Grayscale8);
    const int shortSide = qMin(grey.width(), grey.height());
    if (shortSide > 0 && shortSide < kMinShortSide) {
        // Rounded up so that the short side reaches 700: 300 gives 999 / 300 = 3, hence 900
        // pixels. The cap of 4 wins for tiny pictures: 100 asks for 7 and ends at 400.
        const int factor = (kMinShortSide + shortSide - 1) / shortSide;
        grey = grey.scaled(grey.size() * qMin(factor, 4), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return grey;
}

bool holdsLetterOrDigit(const QString &word)
{
    for (const QChar c : word)
        if (c.isLetterOrNumber())
            return true;
    return false;
}

} // namespace

QString pictureText(const QImage &image, QString *error)
{
    if (image.isNull() || image.width() < 4 || image.height() < 4) {
        *error = QStringLiteral("image vide");
        return QString();
    }
    Recognizer &r = recognizer();
    if (!r.ready) {
        *error = r.error;
        return QString();
    }
    const QImage grey = preparedPicture(image);
    // QImage pads its rows to a multiple of four bytes, so the real row length is passed: 1001
    // grey pixels take 1004 bytes.
    r.api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    r.api.SetSourceResolution(150);
    QString out;
    if (r.api.Recognize(nullptr) != 0) {
        *error = QStringLiteral("la reconnaissance des caractères a échoué");
        r.api.Clear();
        return QString();
    }
    std::unique_ptr<tesseract::ResultIterator> it(r.api.GetIterator());
    if (it && !it->Empty(tesseract::RIL_WORD)) {
        do {
            // The caller owns this buffer, made with new[]. The continue below still moves on,
            // since in a do-while it jumps to the Next condition.
            const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
            if (!text)
                continue;
            const QString word = QString::fromUtf8(text.get()).trimmed();
            if (it->Confidence(tesseract::RIL_WORD) >= kMinWordConfidence && holdsLetterOrDigit(word))
                out += word + u' ';
        } while (it->Next(tesseract::RIL_WORD));
    }
    r.api.Clear();
    return out;
}

QString pictureFileText(const QString &path, QString *error)
{
    QImageReader reader(path);
    // Applies the orientation stored in the file, so that a photograph taken sideways is read
    // upright.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        *error = QStringLiteral("image illisible (%1)").arg(reader.errorString());
        return QString();
    }
    return pictureText(image, error);
}

} // namespace qmcheck
