// What screen readers and keyboard users need of the window: a French name
// for every control (and a description where its caption is a symbol), a tab
// order that follows the layout, and buttons that answer Space and Enter.
#include "shell/ErrorReport.h"
#include "browser/TCEFWindowParent.h"
#include "shell/TForm1.h"
#include "shell/WindowKeys.h"
#include "viewer/CourseSearchPanel.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTabBar>

namespace {

// Enter and Return click a focused button (Space already does); on the
// certification picture, both keys and Space do what a click does.
class KeyboardActivation : public QObject {
public:
    KeyboardActivation(QObject *parent, QWidget *picture, std::function<void()> pictureClick)
        : QObject(parent), picture_(picture), pictureClick_(std::move(pictureClick)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == picture_ && (enter || key->key() == Qt::Key_Space)) {
            pictureClick_();
            return true;
        }
        if (auto *button = qobject_cast<QAbstractButton *>(watched); button && enter && button->isEnabled()) {
            button->animateClick();
            return true;
        }
        return false;
    }

private:
    QWidget *picture_;
    std::function<void()> pictureClick_;
};

struct AccessibleText {
    QWidget *widget;
    const char *name;
    const char *description; // may be empty
};

} // namespace

void TForm1::setupAccessibility() {
    const AccessibleText texts[] = {
        {PageControl, "Onglets du visualiseur", ""},
        {PageControl->tabBar(), "Onglets : Cours, Examens, Ressources, Paramètres", ""},
        {ButtonGlossaire, "Glossaire", "Ouvre le glossaire du cours dans votre navigateur"},
        {Buttonsyllabus, "Syllabus", "Ouvre le syllabus du cours dans votre navigateur"},
        {editsearch, "Texte à rechercher", "Tapez un mot puis Entrée pour le chercher dans la diapositive"},
        {butsearch, "Rechercher", "Cherche le texte saisi dans la diapositive (bouton loupe)"},
        {CEFWindowParent3, "Diapositive du cours", ""},
        {EnterNumDiapo, "Numéro de diapositive",
         "Tapez un numéro puis Entrée pour aller à cette diapositive"},
        {ScrollBar1, "Position dans le cours", "Fait défiler les diapositives du cours"},
        {Splitter1, "Séparateur de l'arbre des chapitres",
         "Faites-le glisser pour élargir ou réduire l'arbre"},
        {TreeView1, "Chapitres du cours", "Choisir un chapitre affiche sa première diapositive"},
        {CEFWindowParent1, "Page d'examen", ""},
        {CEFWindowParent2, "Page de ressources", ""},
        {ListeDesCours, "Liste des cours",
         "Double-cliquez sur un cours, ou choisissez-le puis « Charger Ce Cours »"},
        {ChargerCeCours, "Charger ce cours", "Ouvre le cours choisi dans la liste"},
        {SpeedButton2, "Paramètres du proxy", "Ouvre la page des paramètres du proxy (bouton image)"},
        {Image2, "Site de l'organisme de certification",
         "Ouvre le site de certification dans votre navigateur"},
        {ProxyServerEdt, "Serveur proxy", "Nom ou adresse du serveur proxy"},
        {ProxyPortEdt, "Port du proxy", ""},
        {ProxyUsernameEdt1, "Utilisateur du proxy", ""},
        {ProxyPasswordEdt1, "Mot de passe du proxy", ""},
        {Bokproxy, "Valider les paramètres du proxy", ""},
        {BcancelP, "Annuler les paramètres du proxy", ""},
        {flog, "Voir le journal", "Ouvre le fichier log.txt"},
        {ZOOMOUT, "Zoom arrière", "Réduit la page affichée (bouton −)"},
        {ZOOMIN, "Zoom avant", "Agrandit la page affichée (bouton +)"},
        {bleft, "Diapositive précédente", "Revient à la diapositive précédente (bouton ◀)"},
        {right, "Diapositive suivante", "Passe à la diapositive suivante (bouton ▶)"},
        {Butcanceldownload, "Annuler le téléchargement", "Arrête le téléchargement en cours (bouton X)"},
        {Button1, "Bouton inutilisé", ""},
    };
    // The tab bar's own arrows, shown when the tabs do not fit.
    for (QAbstractButton *arrow : PageControl->tabBar()->findChildren<QAbstractButton *>()) {
        const bool left = arrow->objectName() == QLatin1String("ScrollLeftButton");
        arrow->setAccessibleName(left ? QStringLiteral("Onglets précédents")
                                      : QStringLiteral("Onglets suivants"));
        arrow->setAccessibleDescription(left ? QStringLiteral("Fait défiler les onglets vers la gauche")
                                             : QStringLiteral("Fait défiler les onglets vers la droite"));
    }
    for (const AccessibleText &t : texts) {
        t.widget->setAccessibleName(QString::fromUtf8(t.name));
        t.widget->setAccessibleDescription(QString::fromUtf8(t.description));
    }
    // The scroll bars that Qt puts in the tree, the list and their headers.
    for (QAbstractScrollArea *area : findChildren<QAbstractScrollArea *>()) {
        QWidget *named = area;
        while (named && named->accessibleName().isEmpty() && named != this)
            named = named->parentWidget();
        const QString of =
            named && named != this ? QStringLiteral(" : ") + named->accessibleName() : QString();
        area->verticalScrollBar()->setAccessibleName(QStringLiteral("Défilement vertical") + of);
        area->horizontalScrollBar()->setAccessibleName(QStringLiteral("Défilement horizontal") + of);
    }

    // The controls that only a mouse could reach. Clicked, they take the focus
    // too, as on Windows, so that leaving the number box by a click applies the
    // typed number.
    for (QWidget *w : {static_cast<QWidget *>(PageControl->tabBar()), static_cast<QWidget *>(ScrollBar1),
                       static_cast<QWidget *>(SpeedButton2), static_cast<QWidget *>(butsearch),
                       static_cast<QWidget *>(Image2)})
        w->setFocusPolicy(Qt::StrongFocus);

    // Top to bottom, left to right: the row over the tabs, each tab's controls,
    // then the bottom strip.
    const std::vector<QWidget *> order = {PageControl->tabBar(),
                              ButtonGlossaire,
                              Buttonsyllabus,
                              editsearch,
                              butsearch,
                              CEFWindowParent3,
                              EnterNumDiapo,
                              ScrollBar1,
                              courseSearch()->field(),
                              courseSearch()->results(),
                              TreeView1,
                              CEFWindowParent1,
                              CEFWindowParent2,
                              ListeDesCours,
                              Reessayer,
                              ChargerCeCours,
                              findChild<QWidget *>(QStringLiteral("ChoixTheme")),
                              SpeedButton2,
                              Image2,
                              ProxyServerEdt,
                              ProxyPortEdt,
                              ProxyUsernameEdt1,
                              ProxyPasswordEdt1,
                              Bokproxy,
                              BcancelP,
                              flog,
                              ZOOMOUT,
                              ZOOMIN,
                              bleft,
                              right,
                              bnonvue,
                              findChild<QWidget *>(QStringLiteral("PleinEcran")),
                              Butcanceldownload};
    for (size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    windowKeys_ = new WindowKeys(this, PageControl, order);
    // F6 goes round the page (the slide), the chapter tree and the tab bar.
    windowKeys_->setPanes(Cours, {CEFWindowParent3, TreeView1});
    windowKeys_->setPanes(exams, {CEFWindowParent1});
    windowKeys_->setPanes(Autresliens, {CEFWindowParent2});
    // Only the navigation keys reach the slide; Tab moves past it.
    windowKeys_->keepTabOutOf(CEFWindowParent3);
    // The search across the course (viewer/TForm1_Search.cpp).
    windowKeys_->addKey(Qt::CTRL | Qt::SHIFT | Qt::Key_F, [this] { courseSearch()->keyPressed(); });

    auto *activation = new KeyboardActivation(this, Image2, [this] { guarded([this] { Image2Click(); }); });
    for (QAbstractButton *button : findChildren<QAbstractButton *>())
        button->installEventFilter(activation);
    Image2->installEventFilter(activation);
}

bool TForm1::focusNextPrevChild(bool next)
{
    return (windowKeys_ && windowKeys_->moveFocus(next)) || QWidget::focusNextPrevChild(next);
}
