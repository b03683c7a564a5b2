#pragma once
// What quillmere-check --textes remembers beside the slide-text file it wrote:
// for each slide, its file as read (path, size, SHA-256) and the line the tool
// wrote for it. A slide whose file is unchanged is not read again; a line that
// differs from the one written was corrected by hand and is kept.
#include <QByteArray>
#include <QMap>
#include <QString>

namespace qmcheck {

struct SlideSource {
    QString file;      // relative to the course folder
    qint64 size = -1;
    QByteArray sha256; // hex
    bool operator==(const SlideSource &o) const { return file == o.file && size == o.size && sha256 == o.sha256; }
    bool operator!=(const SlideSource &o) const { return !(*this == o); }
};

struct SlideRecord {
    SlideSource source;
    bool madeByTool = false; // false: the line came from the publisher
    QString line;            // the words the tool wrote (when madeByTool)
};

using SlideTextState = QMap<int, SlideRecord>;

// The state file of a slide-text file: hidden, beside it (".textes.txt.etat").
QString slideTextStatePath(const QString &textsFile);

// A missing state file reads as empty; a damaged one too, with *problem set.
SlideTextState readSlideTextState(const QString &path, QString *problem);
QByteArray slideTextStateBytes(const SlideTextState &state);

// The file's identity as the state keeps it; false with *error when it cannot be read.
bool describeSlideSource(const QString &file, const QString &folder, SlideSource &out, QString *error);

} // namespace qmcheck
