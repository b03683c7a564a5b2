/*
 * Stores what is known of each slide as JSON beside the texts file, and takes the fingerprint by
 * which a changed slide is noticed. slideTextStateBytes and readSlideTextState must agree on the
 * French key names and on kStateVersion. A state that cannot be used comes back empty with a
 * message, not as a failure.
 */
#include "SlideTextState.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace qmcheck {

namespace {
// Written into the file and compared on reading: a change in the meaning of the keys needs a new
// number, or older files would be misread.
constexpr int kStateVersion = 1;
constexpr qint64 kMaxStateBytes = 256 * 1024 * 1024;
} // namespace

QString slideTextStatePath(const QString &textsFile)
{
    const QFileInfo info(textsFile);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".etat");
}

SlideTextState readSlideTextState(const QString &path, QString *problem)
{
    SlideTextState state;
    QFile f(path);
    if (!f.exists())
        return state;
    // The size is tested before readAll, so an oversized file is not loaded into memory.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxStateBytes) {
        *problem = QStringLiteral("état %1 illisible : toutes les diapositives sont relues").arg(path);
        return state;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parseError);
    const QJsonObject root = doc.object();
    // A root that is not an object, or has no version, gives 0 here and is refused as well.
    if (doc.isNull() || root.value(QStringLiteral("version")).toInt() != kStateVersion) {
        *problem = QStringLiteral("état %1 abîmé ou d'une autre version : toutes les diapositives sont relues").arg(path);
        return state;
    }
    const QJsonObject slides = root.value(QStringLiteral("diapositives")).toObject();
    for (auto it = slides.begin(); it != slides.end(); ++it) {
        bool ok = false;
        const int n = it.key().toInt(&ok);
        const QJsonObject o = it.value().toObject();
        if (!ok)
            continue;
        SlideRecord r;
        r.source.file = o.value(QStringLiteral("fichier")).toString();
        // JSON numbers are doubles, exact for whole sizes up to 2^53. A missing size becomes -1,
        // which no measured file has, so such a record matches nothing.
        r.source.size = qint64(o.value(QStringLiteral("taille")).toDouble(-1));
        r.source.sha256 = o.value(QStringLiteral("sha256")).toString().toLatin1();
        // Null and the empty string differ: an empty string is a slide the tool read and found
        // wordless, null a line from the publisher.
        r.madeByTool = o.value(QStringLiteral("ligne")).isString();
        r.line = o.value(QStringLiteral("ligne")).toString();
        state.insert(n, r);
    }
    return state;
}

QByteArray slideTextStateBytes(const SlideTextState &state)
{
    QJsonObject slides;
    for (auto it = state.cbegin(); it != state.cend(); ++it) {
        QJsonObject o;
        o.insert(QStringLiteral("fichier"), it->source.file);
        o.insert(QStringLiteral("taille"), double(it->source.size));
        o.insert(QStringLiteral("sha256"), QString::fromLatin1(it->source.sha256));
        // null: the line is the publisher's, not the tool's
        o.insert(QStringLiteral("ligne"), it->madeByTool ? QJsonValue(it->line) : QJsonValue());
        slides.insert(QString::number(it.key()), o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("version"), kStateVersion);
    root.insert(QStringLiteral("diapositives"), slides);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool describeSlideSource(const QString &file, const QString &folder, SlideSource &out, QString *error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.exists() ? QStringLiteral("fichier illisible : %1").arg(f.errorString())
                            : QStringLiteral("fichier introuvable");
        return false;
    }
    // out is filled only once the whole file is hashed; on failure the caller's value stays as it
    // was.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) {
        *error = QStringLiteral("fichier illisible : %1").arg(f.errorString());
        return false;
    }
    // Relative, so that moving the course folder does not make every slide count as changed.
    out.file = QDir(folder).relativeFilePath(file);
    out.size = f.size();
    out.sha256 = hash.result().toHex();
    return true;
}

} // namespace qmcheck
