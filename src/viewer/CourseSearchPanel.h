#pragma once
// The search field over the chapter tree and its results, which take the
// tree's place while a query is in the field: one line a slide, best first,
// the matched words in bold. Esc or an empty field gives the tree back;
// Enter or a double click on a result chooses it; Down goes from the field to
// the results. The number of results is told to a screen reader once typing
// settles.
//
// Searching is done on the window's thread against what the index holds at
// the time (CourseSearch is searched while it is being built); the index
// itself is made elsewhere.
#include "viewer/CourseSearch.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTimer;
class QTreeWidget;

class CourseSearchPanel : public QObject {
    Q_OBJECT
public:
    // Texts the learner sees or hears.
    static QString fieldName() { return QStringLiteral("Rechercher dans le cours"); }
    static QString titlesOnlyNote()
    {
        return QStringLiteral("Ce cours ne fournit pas le texte de ses diapositives : seuls les titres sont cherchés");
    }
    static QString countText(int count);

    // Puts the field over tree and the results in a panel that takes the
    // tree's place in its layout.
    explicit CourseSearchPanel(QTreeWidget *tree);

    QLineEdit *field() const { return field_; }
    QListWidget *results() const { return results_; }

    // A new course: a new index (shared with whoever fills it), the field
    // emptied, the tree shown as the load left it. titlesOnly: the note shown
    // under the results.
    void setCourse(std::shared_ptr<CourseSearch> index, bool treeShown, bool titlesOnly);
    std::shared_ptr<CourseSearch> index() const { return index_; }
    // The index has grown: the results shown are searched again.
    void refresh();
    // The field takes the focus, its text selected (Ctrl+Shift+F).
    void focusField();
    // True while the results stand in the tree's place.
    bool showingResults() const;

    // Told of a result chosen: its slide and the word to mark on it.
    std::function<void(qint32 slide, const QString &word)> onChosen;
    // Its key (Ctrl+Shift+F) pressed anywhere in the window: beforeFocus told
    // first, then the field takes the focus, its text selected.
    void keyPressed();
    std::function<bool()> beforeFocus; // false: nothing to search now
    // Told of the first query of a course with two letters or more.
    std::function<void()> onFirstSearch;
    // Told of a text for a screen reader (the number of results).
    std::function<void(const QString &)> say;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void search();
    void showTree();
    void choose(const QListWidgetItem *item);
    void keepWidths();

    QTreeWidget *tree_;
    QWidget *panel_;
    QLineEdit *field_;
    QListWidget *results_;
    QLabel *note_;
    QTimer *settled_;
    std::shared_ptr<CourseSearch> index_;
    bool treeShown_ = true;
    bool titlesOnly_ = false;
    bool searched_ = false;
    QString saidCount_; // the count last told, and the query it was for
    QString saidFor_;
};
