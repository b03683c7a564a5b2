#pragma once
// The slide-text file's lines as the search takes them: each slide's words by
// its number, within the course's slides; what is wrong with the file said in
// one text (empty when nothing is).
#include <QMap>
#include <QString>
#include <QStringList>

namespace slidetexts {

struct Words {
    QMap<int, QString> bySlide;
    QString problem;
};

Words wordsBySlide(const QStringList &lines, int minSlide, int maxSlides);

} // namespace slidetexts
