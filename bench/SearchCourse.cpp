/*
 * Generates slide texts that are the same on every run, and writes them into a catalogue of two
 * courses. searchSlideWords draws words from a fixed table with a generator seeded by the slide
 * number, searchTextFile joins the slides into one file, and writeSearchCourses puts that file
 * into one of the two folders. Apart from the file and the setting that names it, the folders get
 * the same content, so a difference between them comes from the slide texts. No state passes from
 * one slide to the next.
 */
#include "SearchCourse.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

namespace {
// The generator picks words by position, so adding, removing or reordering entries changes the
// generated texts and with them the figures taken on them. The strings are read as UTF-8.
const char *const kWords[] = {
    "abeille", "abeilles", "ruche", "ruches", "reine", "reines", "ouvrière", "ouvrières", "faux-bourdon", "miel",
    "cire", "pollen", "propolis", "nectar", "fleur", "fleurs", "colonie", "colonies", "essaim", "essaims",
    "sécurité", "protéger", "protège", "protégé", "protection", "défense", "frelon", "frelons", "asiatique",
    "varroa", "traitement", "hiver", "été", "printemps", "automne", "récolte", "récoltes", "apiculteur",
    "apicultrice", "apiculture", "cadre", "cadres", "hausse", "hausses", "extracteur", "enfumoir", "combinaison",
    "gants", "voile", "piqûre", "venin", "allergie", "médecin", "température", "humidité", "soleil", "pluie",
    "vent", "nourrissement", "sirop", "sucre", "candi", "eau", "abreuvoir", "rucher", "emplacement", "distance",
    "voisins", "règlement", "déclaration", "mairie", "préfecture", "vétérinaire", "maladie", "maladies",
    "loque", "nosémose", "couvain", "larve", "larves", "nymphe", "œuf", "œufs", "ponte", "pondre", "pond",
    "vit", "vivent", "vivre", "longtemps", "semaines", "mois", "années", "jours", "heures", "kilomètres",
    "mètres", "grammes", "kilos", "litres", "degrés", "le", "la", "les", "un", "une", "des", "du", "de", "et",
    "ou", "mais", "donc", "car", "avec", "sans", "pour", "par", "dans", "sur", "sous", "entre", "chez",
    "très", "plus", "moins", "bien", "mal", "souvent", "jamais", "toujours", "parfois", "chaque", "toute",
    "tous", "cette", "ces", "son", "sa", "ses", "leur", "leurs", "qui", "que", "dont", "où", "quand",
    "comment", "pourquoi", "il", "elle", "ils", "elles", "on", "nous", "vous", "est", "sont", "a", "ont",
    "fait", "font", "peut", "peuvent", "doit", "doivent", "faut", "observer", "observe", "vérifier",
    "vérifie", "nettoyer", "nettoie", "ouvrir", "ouvre", "fermer", "ferme", "porter", "porte", "transporter",
    "déplacer", "installer", "installe", "choisir", "choisit", "acheter", "vendre", "étiquette", "pot", "pots",
    "qualité", "goût", "couleur", "cristallisation", "acacia", "lavande", "châtaignier", "tilleul", "colza",
    "tournesol", "bruyère", "montagne", "forêt", "prairie", "jardin", "ville", "campagne", "élevage",
    "sélection", "génétique", "race", "noire", "buckfast", "caucasienne", "italienne", "carniolienne",
    "douceur", "agressivité", "comportement", "danse", "communication", "phéromone", "odeur", "vision",
    "antennes", "ailes", "pattes", "dard", "jabot", "glandes", "thorax", "abdomen", "tête", "yeux",
};
// Taken from the array itself, so it follows the table when words are added; the array has no end
// marker to leave out.
constexpr int kWordCount = int(sizeof(kWords) / sizeof(kWords[0]));

bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
} // namespace

namespace bench {

QString searchSlideWords(int n)
{
    // Unsigned arithmetic wraps at 32 bits, which is intended here. The large multiplier spreads
    // neighbouring slides far apart: slide 1 starts at 2654448106, slide 2 at 1013916571.
    quint32 state = quint32(n) * 2654435761u + 12345u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // Drops the low eight bits, which repeat after short periods in a generator of this kind,
        // and would show in the remainders taken below.
        return state >> 8;
    };
    QString text = QStringLiteral("Diapositive %1.").arg(n);
    // The size counts UTF-16 units, not bytes, so the UTF-8 file is somewhat larger for accented
    // text. The loop ends after a whole word, so a text can run a little past 1000.
    while (text.size() < 1000) {
        const quint32 r = next();
        text += u' ';
        // About one word in 29 is a number from 0 to 2999, and apart from that about one in 11
        // ends with a full stop. A draw of 319 meets both and gives "319.".
        if (r % 29 == 0)
            text += QString::number(r % 3000);
        else
            text += QString::fromUtf8(kWords[r % kWordCount]);
        if (r % 11 == 0)
            text += u'.';
    }
    return text;
}

QByteArray searchTextFile(int slides)
{
    QByteArray out;
    // Neither the words nor the numbers contain a line break, so each slide stays on its own line.
    for (int n = 1; n <= slides; ++n)
        out += QByteArray::number(n) + '=' + searchSlideWords(n).toUtf8() + '\n';
    return out;
}

QStringList searchQueries()
{
    // The queries take different paths through a search: words typed without their accents,
    // "oeufs" where the table has the ligature, a quoted phrase, several words, and a number
    // inside the range the generator can produce.
    return {QStringLiteral("securite"), QStringLiteral("abeille"), QStringLiteral("protéger la ruche"),
            QStringLiteral("\"reine des abeilles\""), QStringLiteral("varroa hiver"), QStringLiteral("miel 2024"),
            QStringLiteral("châtaignier"), QStringLiteral("oeufs larves")};
}

bool writeSearchCourses(const QString &root, int slides)
{
    QByteArray summary;
    // A chapter starts every 50 slides: 120 slides give chapters at 1, 51 and 101, and 2000 slides
    // give 40 chapters, the last at 1951.
    for (int chapter = 0; chapter * 50 + 1 <= slides; ++chapter)
        summary += "Chapitre " + QByteArray::number(chapter + 1) + ";" + QByteArray::number(chapter * 50 + 1) + "\r\n";
    summary += "Fin;" + QByteArray::number(slides) + "\r\n";
    bool ok = write(root + "/parametres.txt", "[Cours]\r\n1=Recherche\r\n2=Titres\r\n"
                                              "[Recherche]\r\nPath=recherche\r\ninifile=cours.ini\r\n"
                                              "[Titres]\r\nPath=titres\r\ninifile=cours.ini\r\n");
    for (const char *folder : {"recherche", "titres"}) {
        const QString dir = root + u'/' + QLatin1String(folder);
        // One flag decides both the urlTextes line and the file it names, so the setting and the
        // file cannot disagree.
        const bool texts = QLatin1String(folder) == QLatin1String("recherche");
        ok = ok && write(dir + "/cours.ini", "[General]\r\nMaxSlides=" + QByteArray::number(slides)
                                                 + "\r\nMinSlide=1\r\nDiapName=diapo\r\nDiapExt=png\r\n"
                                                   "urlSommaire=sommaire.txt\r\n"
                                                 + QByteArray(texts ? "urlTextes=textes.txt\r\n" : ""))
             && write(dir + "/sommaire.txt", summary);
        if (texts)
            ok = ok && write(dir + "/textes.txt", searchTextFile(slides));
        // A few slides to turn to; the others are never shown.
        for (int n = 1; n <= std::min(slides, 12); ++n) {
            QImage image(800, 600, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((n * 37) % 360, 120, 230));
            QPainter p(&image);
            p.setFont(QFont(QStringLiteral("DejaVu Sans"), 48));
            p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Diapositive %1").arg(n));
            p.end();
            // The file name has to match DiapName and DiapExt in the cours.ini written above.
            ok = ok && image.save(dir + QStringLiteral("/diapo%1.png").arg(n), "PNG");
        }
    }
    return ok;
}

} // namespace bench
