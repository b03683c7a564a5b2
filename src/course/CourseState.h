#pragma once
// Where the catalogue and the current course are, and what the course is made
// of. One instance, owned by the main window.
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

struct CourseState {
    QString RootBase;      // content root chosen at start; never changes afterwards
    QString CatalogueBase; // server path of the folder whose catalogue is shown
    QString CoursBase;     // server path of the current course's folder
    QString RelPath;       // CatalogueBase without its leading RootBase
    QString ActiveCours;   // chosen or loaded course; empty when none
    QString PrevCours;     // ActiveCours before the last choice
    bool DevMode = false;

    qint32 MinSlide = 0;
    qint32 MaxSlides = 0;
    QString DiapName;
    QString DiapExt;

    QString urlListeSlides, urlSommaire, urlSyllabus, urlExamen, urlGlossaire, urlAutresliens;
    QString urlTextes; // the slide-text file (every slide's words); empty when the course has none
    bool AvecListeSlides = false;

    std::unique_ptr<QStringList> ListeSlides;    // absent until a slide list is loaded
    std::unique_ptr<QStringList> LignesSommaire; // absent until a summary or links file is loaded

    qint32 NumDiapo = 0;
    QString DiapFile;
    double ZoomPct = 0;
    // Written by the course browser's zoom report, read by the loader and the preferences.
    std::atomic<double> ZoomActuel{0};
};
