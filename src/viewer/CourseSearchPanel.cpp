/*
 * Lays a search field over the chapter tree and swaps the tree for a list of results while the
 * field holds a query. Each text change goes to search(), which asks the shared index, refills the
 * list and restarts a timer; when the timer runs out, the count is told through say. Too short a
 * query, Escape or a new course leads to showTree(), which undoes the swap. Whether the list is
 * hidden serves as the state the other methods test, and the callbacks may be left unset.
 */
#include "viewer/CourseSearchPanel.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {
// What search() stores on an item beside its text: the slide number and the word to mark, read
// back by choose(), and the HTML, read by the delegate.
constexpr int kSlideRole = Qt::UserRole;
constexpr int kRichRole = Qt::UserRole + 1;
constexpr int kWordRole = Qt::UserRole + 2;
constexpr int kSettleMs = 700; // the count is told once typing has paused this long

// A result line with its matched words in bold, wrapped to the list's width.
class ResultDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws in two passes: the style paints the row's background and selection, then a text
    // document lays the HTML over it. It shares prepare() with sizeHint(), so that lines wrap in
    // the drawing as they did when the row's height was measured.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // Blanked so that the style does not draw the item's plain text beneath the rich one.
        opt.text.clear();
        const QWidget *view = option.widget;
        QStyle *style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, view);

        QTextDocument doc;
        prepare(doc, index, option.rect.width(), option.font);
        QAbstractTextDocumentLayout::PaintContext context;
        const bool selected = option.state & QStyle::State_Selected;
        context.palette = option.palette;
        // The document takes its default colour from this palette, not from the row's state, so a
        // selected row needs its highlighted colour set here.
        context.palette.setColor(QPalette::Text, option.palette.color(
                                                      selected ? QPalette::HighlightedText : QPalette::Text));
        painter->save();
        // The document draws from its own origin. The clip comes after the move and is therefore
        // in the row's coordinates.
        painter->translate(option.rect.topLeft());
        painter->setClipRect(QRect(QPoint(), option.rect.size()));
        doc.documentLayout()->draw(painter, context);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
        const int width = view ? view->viewport()->width() : option.rect.width();
        QTextDocument doc;
        prepare(doc, index, width, option.font);
        // The cast drops the fraction of the height, which the two added pixels make up for: 40.6
        // becomes 42.
        return QSize(width, int(doc.size().height()) + 2);
    }

private:
    static void prepare(QTextDocument &doc, const QModelIndex &index, int width, const QFont &font)
    {
        doc.setDefaultFont(font);
        doc.setDocumentMargin(3);
        doc.setHtml(index.data(kRichRole).toString());
        doc.setTextWidth(std::max(width, 40));
    }
};
} // namespace

QString CourseSearchPanel::countText(int count)
{
    if (count == 0)
        return QStringLiteral("Aucun résultat");
    return count == 1 ? QStringLiteral("1 résultat") : QStringLiteral("%1 résultats").arg(count);
}

// The tree needs a parent widget beforehand, since the panel is made in it and its layout is read.
// This object belongs to the tree, and the tree ends up a child of the panel.
CourseSearchPanel::CourseSearchPanel(QTreeWidget *tree)
    : QObject(tree), tree_(tree), index_(std::make_shared<CourseSearch>())
{
    QWidget *holder = tree->parentWidget();
    auto *panel = panel_ = new QWidget(holder);
    panel->setObjectName(QStringLiteral("RechercheCoursPanneau"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    field_ = new QLineEdit(panel);
    field_->setObjectName(QStringLiteral("RechercheCours"));
    field_->setPlaceholderText(fieldName());
    field_->setAccessibleName(fieldName());
    field_->setAccessibleDescription(
        QStringLiteral("Les résultats remplacent l'arbre des chapitres ; Échap le rend"));
    field_->setClearButtonEnabled(true);
    // The clear button is a child the line edit makes when it is enabled, so this lookup has to
    // come after that call.
    for (QToolButton *clear : field_->findChildren<QToolButton *>()) {
        clear->setAccessibleName(QStringLiteral("Effacer la recherche"));
        clear->setAccessibleDescription(QStringLiteral("Vide le champ et rend l'arbre des chapitres"));
    }
    field_->setMaxLength(1000);

    results_ = new QListWidget(panel);
    results_->setObjectName(QStringLiteral("RechercheResultats"));
    results_->setAccessibleName(QStringLiteral("Résultats de la recherche"));
    results_->setItemDelegate(new ResultDelegate(results_));
    results_->setWordWrap(true);
    results_->setResizeMode(QListView::Adjust);
    results_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    results_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    results_->hide();

    note_ = new QLabel(titlesOnlyNote(), panel);
    note_->setObjectName(QStringLiteral("RechercheNote"));
    note_->setWordWrap(true);
    note_->hide();

    // The panel takes the tree's place; the tree goes in it, under the field.
    if (auto *layout = qobject_cast<QBoxLayout *>(holder->layout())) {
        // Read before the removal: afterwards indexOf() would give -1, and the panel would be put
        // at the end of the layout.
        const int at = layout->indexOf(tree);
        layout->removeWidget(tree);
        layout->insertWidget(at, panel);
    }
    column->addWidget(field_);
    column->addWidget(results_, 1);
    column->addWidget(note_);
    column->addWidget(tree, 1);
    keepWidths();

    settled_ = new QTimer(this);
    settled_->setSingleShot(true);
    settled_->setInterval(kSettleMs);
    connect(settled_, &QTimer::timeout, this, [this] {
        // Once for a query, and again only when pages arriving change the count.
        const QString count = countText(results_->count());
        // With "3 résultats" told for a query, a refresh that still finds 3 stays silent, one that
        // finds 5 is told, and another query finding 3 is told too.
        if (!showingResults() || !say || (count == saidCount_ && field_->text() == saidFor_))
            return;
        saidCount_ = count;
        saidFor_ = field_->text();
        say(count);
    });
    connect(field_, &QLineEdit::textChanged, this, [this] { search(); });
    connect(results_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) { choose(item); });
    field_->installEventFilter(this);
    results_->installEventFilter(this);
    tree_->installEventFilter(this);
}

void CourseSearchPanel::setCourse(std::shared_ptr<CourseSearch> index, bool treeShown, bool titlesOnly)
{
    index_ = std::move(index);
    treeShown_ = treeShown;
    titlesOnly_ = titlesOnly;
    searched_ = false;
    {
        // Clearing would otherwise reach showTree() through search() as well. The direct call
        // below is needed anyway, because an already empty field signals no change.
        const QSignalBlocker quiet(field_);
        field_->clear();
    }
    showTree();
}

bool CourseSearchPanel::showingResults() const
{
    // Asks for the list's own hidden flag, not isVisible(), which would also be false while a
    // parent is off screen.
    return !results_->isHidden();
}

void CourseSearchPanel::focusField()
{
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
}

void CourseSearchPanel::keyPressed()
{
    if (beforeFocus && !beforeFocus())
        return;
    // At once, so that the letters typed right after the key land in the field;
    // and again after a focus move that showing the course tab may have queued.
    focusField();
    QMetaObject::invokeMethod(this, [this] {
        // Left alone if the field still has the focus, so letters typed meanwhile are not selected
        // and overwritten by the next one.
        if (!field_->hasFocus())
            field_->setFocus(Qt::ShortcutFocusReason);
    }, Qt::QueuedConnection);
}

void CourseSearchPanel::refresh()
{
    if (showingResults())
        search();
}

void CourseSearchPanel::search()
{
    const QString query = field_->text();
    int letters = 0;
    for (const QChar c : query)
        letters += c.isLetterOrNumber() ? 1 : 0;
    // Letters and digits count, punctuation and spaces do not: "l'" keeps the tree, "l'a"
    // searches.
    if (letters < 2) {
        showTree();
        return;
    }
    // The flag is set before the callback runs, so a search started from inside it cannot call it
    // again. setCourse() resets it.
    if (!std::exchange(searched_, true) && onFirstSearch)
        onFirstSearch();
    const QVector<SearchHit> hits = index_ ? index_->search(query) : QVector<SearchHit>();
    // The line the learner was on stays chosen when it is still there.
    const qint32 current = results_->currentItem() ? results_->currentItem()->data(kSlideRole).toInt() : -1;
    results_->setUpdatesEnabled(false);
    results_->clear();
    for (const SearchHit &hit : hits) {
        auto *item = new QListWidgetItem(hit.plain, results_);
        item->setData(kSlideRole, hit.slide);
        item->setData(kRichRole, hit.rich);
        item->setData(kWordRole, hit.mark);
        // NoUpdate makes the line current without selecting it.
        if (hit.slide == current)
            results_->setCurrentItem(item, QItemSelectionModel::NoUpdate);
    }
    results_->setUpdatesEnabled(true);
    if (!showingResults()) {
        tree_->hide();
        results_->show();
    }
    note_->setVisible(titlesOnly_);
    // Restarts the wait at each search: with keys at 0, 300 and 600 ms, the count is due at 1300
    // ms.
    settled_->start();
}

void CourseSearchPanel::showTree()
{
    // Stops a pending count from being told once the results are gone.
    settled_->stop();
    results_->clear();
    results_->hide();
    note_->hide();
    // The tree comes back only if the course showed one; otherwise the field stands alone.
    tree_->setVisible(treeShown_);
}

void CourseSearchPanel::choose(const QListWidgetItem *item)
{
    // There may be no current line, hence the null test. The word is empty when the match was in a
    // title and not in the slide's text.
    if (item && onChosen)
        onChosen(item->data(kSlideRole).toInt(), item->data(kWordRole).toString());
}

void CourseSearchPanel::keepWidths()
{
    // The panel is as wide as the tree (whose width the splitter sets), with
    // or without the tree on screen: the slide keeps the rest.
    const int width = tree_->maximumWidth() < QWIDGETSIZE_MAX ? tree_->maximumWidth() : tree_->width();
    panel_->setFixedWidth(width);
    results_->setFixedWidth(width);
    note_->setFixedWidth(width);
}

// Serves three widgets: the tree for its resizing, the field and the list for their keys.
// Returning true keeps the key from the widget.
bool CourseSearchPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tree_) {
        if (event->type() == QEvent::Resize)
            keepWidths();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // The keypad modifier is not among these, so the keypad's Enter still counts as plain.
    const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
    // With the tree shown and the field empty, Escape is passed on for others to use.
    if (key->key() == Qt::Key_Escape && (showingResults() || !field_->text().isEmpty())) {
        // Works through textChanged, search() and showTree(), so the signal must not be blocked
        // here. The focus is then set on the field, as the list that may have held it is now
        // hidden.
        field_->clear(); // gives the tree back
        field_->setFocus(Qt::OtherFocusReason);
        return true;
    }
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == field_ && showingResults() && plain && results_->count() > 0) {
        if (key->key() == Qt::Key_Down) {
            results_->setFocus(Qt::TabFocusReason);
            if (!results_->currentItem())
                results_->setCurrentRow(0);
            return true;
        }
        if (enter) {
            // Without a current line, Enter in the field takes the first result, which is the best
            // one.
            choose(results_->currentItem() ? results_->currentItem() : results_->item(0));
            return true;
        }
    }
    // Modifiers are not looked at here, unlike in the field.
    if (watched == results_ && enter) {
        choose(results_->currentItem());
        return true;
    }
    return false;
}
