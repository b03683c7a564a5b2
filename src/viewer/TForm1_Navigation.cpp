// Moving between slides: the scroll bar, the number box, the chapter tree and
// the back and forward buttons.
#include "common/TextRules.h"
#include "course/LineFiles.h"
#include "shell/Dialogs.h"
#include "browser/TChromium.h"
#include "shell/TForm1.h"
#include "viewer/SlidePosition.h"

#include <QSignalBlocker>

void TForm1::ScrollBar1Change()
{
    AfficheImage(ScrollBar1->value());
    updateTreeView();
    announceSlide();
}

namespace {
// Makes node the tree's current chapter. Qt's view tells screen readers of a
// new current item as focused even when the focus is elsewhere (on the slide,
// a button, the scroll bar), and a screen reader then follows it into the
// tree: without the focus, the view is only repainted.
void setCurrentChapter(QTreeWidget *tree, QTreeWidgetItem *node)
{
    if (tree->hasFocus()) {
        tree->setCurrentItem(node);
        return;
    }
    QItemSelectionModel *selection = tree->selectionModel();
    const char *changed = SIGNAL(currentChanged(QModelIndex, QModelIndex));
    const char *viewSlot = SLOT(currentChanged(QModelIndex, QModelIndex));
    QObject::disconnect(selection, changed, tree, viewSlot);
    tree->setCurrentItem(node);
    QObject::connect(selection, changed, tree, viewSlot);
    if (node)
        tree->scrollToItem(node);
    tree->viewport()->update();
}
} // namespace

void TForm1::updateTreeView()
{
    if (!LignesSommaire)
        return;
    const std::optional<int> line = linefiles::summaryLineForSlide(*LignesSommaire, ScrollBar1->value());
    if (!line || *line >= TreeView1->topLevelItemCount())
        return;
    QTreeWidgetItem *node = TreeView1->topLevelItem(*line);
    QTreeWidgetItem *previous = TreeView1->currentItem();
    {
        // The change handler runs here, as for a click, so that what it raises reaches our caller.
        const QSignalBlocker block(TreeView1);
        setCurrentChapter(TreeView1, node);
    }
    if (node != previous)
        TreeView1Change(node);
}

void TForm1::EnterNumDiapoChange()
{
    const QString text = EnterNumDiapo->text();
    if (text.isEmpty())
        return;
    viewer::setSlidePosition(*this, qm::strToInt(text));
    updateTreeView();
}

void TForm1::EnterNumDiapoKeyPress(QChar &key)
{
    if (key == QChar(13))
        EnterNumDiapoChange();
}

void TForm1::TreeView1Change(QTreeWidgetItem *node)
{
    if (!node || !LignesSommaire)
        return; // the tree was emptied
    const QString text = node->text(0);
    if (!linefiles::isLinksFile(urlSommaire)) {
        if (const std::optional<qint32> slide = linefiles::summarySlideForNode(*LignesSommaire, text))
            viewer::setSlidePosition(*this, *slide);
        return;
    }
    for (const QString &path : linefiles::linkAddressesForNode(*LignesSommaire, text, *this)) {
        const QString address = MakeServerUrl(path);
        if (address != DiapFile)
            BrowserCours->LoadURL(address);
        DiapFile = address;
    }
}

namespace {
// One step back (-1) or forward (+1) on the active tab.
void stepOnActiveTab(TForm1 &form, int direction)
{
    auto history = [direction](TChromium *browser) {
        if (direction < 0)
            browser->GoBack();
        else
            browser->GoForward();
    };
    QWidget *tab = form.PageControl->currentWidget();
    if (tab == form.Cours) {
        // On the slide's own page the buttons change slides; after a link
        // followed inside it they walk the history back to it.
        if (qm::fileNamePart(form.BrowserCours->DocumentURL()) == form.DiapFile)
            viewer::setSlidePosition(form, qint64(form.ScrollBar1->value()) + direction);
        else
            history(form.BrowserCours);
    } else if (tab == form.exams) {
        if (dialogs().askYesNo(QStringLiteral("Attention"),
                               QStringLiteral("Voulez-vous quitter cette page ?\r Si vous passez un QCM, toutes "
                                              "les informations saisies seront perdues")))
            history(form.BrowserExam);
    } else if (tab == form.Autresliens) {
        history(form.BrowserAutres);
    } else if (tab == form.TabProxy && direction < 0) {
        form.PageControl->setCurrentWidget(form.parametres);
    }
}
} // namespace

void TForm1::bleftClick()
{
    stepOnActiveTab(*this, -1);
}

void TForm1::rightClick()
{
    stepOnActiveTab(*this, +1);
}
