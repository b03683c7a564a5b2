/*
 * Gives a screen reader a text to read for a web page's document. pageReadingFor builds two linked
 * interfaces: a PageReading in the document's place and a ReadingParent in its view's place, so
 * that parent and child agree on each other. Both hold ids, not pointers, and look the view up at
 * each question, so they follow a change of document without being rebuilt. The text comes from
 * the function given to setShownSlideWords or, when that yields nothing, from a walk over the
 * document's leaves.
 */
#include "access/PageReadingAccessible.h"

#include <QAccessibleTextInterface>
#include <QStringList>

namespace {
std::function<QString()> shownSlideWords;

constexpr int kMostNodes = 5000; // a page's tree is walked once; a bound against a huge one

// An id may outlive its interface: 0, an unknown id and an interface no longer valid all come back
// as null.
QAccessibleInterface *byId(QAccessible::Id id)
{
    QAccessibleInterface *iface = id ? QAccessible::accessibleInterface(id) : nullptr;
    return iface && iface->isValid() ? iface : nullptr;
}

// Goes depth first with a stack of its own: a leaf gives one line, its name or else its value, and
// an invisible node drops its whole subtree.
QString leavesText(QAccessibleInterface *root)
{
    QStringList lines;
    QList<QAccessibleInterface *> stack{root};
    int seen = 0;
    // The count rises before the test, so at most 4999 nodes are taken; past that, the text found
    // so far is returned.
    while (!stack.isEmpty() && ++seen < kMostNodes) {
        QAccessibleInterface *node = stack.takeLast();
        if (!node || !node->isValid() || node->state().invisible)
            continue;
        const int count = node->childCount();
        if (count == 0) {
            QString text = node->text(QAccessible::Name).simplified();
            if (text.isEmpty())
                text = node->text(QAccessible::Value).simplified();
            if (!text.isEmpty())
                lines << text;
            continue;
        }
        // Pushed last to first, since the stack gives back the newest: children A, B, C go in as
        // C, B, A and are read as A, B, C.
        for (int i = count - 1; i >= 0; --i)
            stack << node->child(i);
    }
    return lines.join(QLatin1Char('\n'));
}

bool isDocument(QAccessibleInterface *iface)
{
    return iface && (iface->role() == QAccessible::WebDocument || iface->role() == QAccessible::Document);
}

// The page's document now under the view: a slide turn brings a new one
// while the screen reader's focus stays on the stand-in.
QAccessibleInterface *documentOf(QAccessibleInterface *view)
{
    if (!view)
        return nullptr;
    for (int i = 0, n = view->childCount(); i < n; ++i) {
        QAccessibleInterface *c = view->child(i);
        if (c && c->isValid() && isDocument(c))
            return c;
    }
    return nullptr;
}

// Stands in for the view's document: what the bus asks of it goes to the
// document shown now, but its text, which the document lacks.
class PageReading : public QAccessibleInterface, public QAccessibleTextInterface {
public:
    explicit PageReading(QAccessibleInterface *view) : view_(QAccessible::uniqueId(view)) {}

    void setParent(QAccessible::Id parent) { parent_ = parent; }

    bool isValid() const override { return byId(view_); }
    // No object: the accessibility cache would take this for the object's own interface.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return doc() ? doc()->window() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return byId(parent_); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override { return doc() ? doc()->text(t) : QString(); }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return doc() ? doc()->rect() : QRect(); }
    QAccessible::Role role() const override { return doc() ? doc()->role() : QAccessible::Document; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (doc())
            s = doc()->state();
        else
            s.invalid = true;
        return s;
    }
    // The base class returns null here, so without this override the bus would find no text
    // interface.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface *>(this) : nullptr;
    }

    // Read only, the caret at its start: the keys stay with the page.
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // The end is exclusive: in "One two", 4 to 7 becomes mid(4, 3) and gives "two".
    QString text(int start, int end) const override { return pageText().mid(start, end - start); }
    int characterCount() const override { return int(pageText().size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        Q_UNUSED(offset);
        return QString();
    }

private:
    QAccessibleInterface *doc() const { return documentOf(byId(view_)); }

    // Walked once for each document the view shows.
    const QString &pageText() const
    {
        // The given words win over the walk and are asked for at every call, so a slide turn shows
        // at once.
        if (const QString words = shownSlideWords ? shownSlideWords() : QString(); !words.isEmpty()) {
            text_ = words;
            textOf_ = 0; // the document's own text is walked again when it stands once more
            return text_;
        }
        QAccessibleInterface *d = doc();
        const QAccessible::Id id = d ? QAccessible::uniqueId(d) : 0;
        // The document's id is the key of the kept text: repeated questions about one document
        // reuse it, and another document's id brings a new walk.
        if (id != textOf_) {
            text_ = d ? leavesText(d) : QString();
            textOf_ = id;
        }
        return text_;
    }

    QAccessible::Id view_;
    QAccessible::Id parent_ = 0;
    mutable QAccessible::Id textOf_ = 0;
    mutable QString text_;
};

// The view as seen from the stand-in: the same, but listing the stand-in in
// its document's place (a screen reader drops a focus whose parent does not
// list it).
class ReadingParent : public QAccessibleInterface {
public:
    ReadingParent(QAccessibleInterface *view, QAccessible::Id reading)
        : view_(QAccessible::uniqueId(view)), reading_(reading) {}

    bool isValid() const override { return byId(view_); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return real() ? real()->window() : nullptr; }
    QAccessibleInterface *childAt(int x, int y) const override { return real() ? real()->childAt(x, y) : nullptr; }
    QAccessibleInterface *parent() const override { return real() ? real()->parent() : nullptr; }
    QAccessibleInterface *child(int index) const override
    {
        QAccessibleInterface *c = real() ? real()->child(index) : nullptr;
        return isDocument(c) ? byId(reading_) : c;
    }
    int childCount() const override { return real() ? real()->childCount() : 0; }
    int indexOfChild(const QAccessibleInterface *c) const override
    {
        if (!real())
            return -1;
        if (c && QAccessible::uniqueId(const_cast<QAccessibleInterface *>(c)) == reading_)
            return real()->indexOfChild(documentOf(real()));
        return real()->indexOfChild(c);
    }
    QString text(QAccessible::Text t) const override { return real() ? real()->text(t) : QString(); }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return real() ? real()->rect() : QRect(); }
    QAccessible::Role role() const override { return real() ? real()->role() : QAccessible::Client; }
    QAccessible::State state() const override { return real() ? real()->state() : QAccessible::State(); }

private:
    QAccessibleInterface *real() const { return byId(view_); }

    QAccessible::Id view_;
    QAccessible::Id reading_;
};

QAccessible::Id lastReading = 0;
QAccessible::Id lastParent = 0;
} // namespace

void setShownSlideWords(std::function<QString()> words)
{
    shownSlideWords = std::move(words);
}

// An element inside the page, or a document without a parent, gets null. The pointer returned
// belongs to Qt's cache and holds no longer than the next successful call, which deletes the pair.
QAccessibleInterface *pageReadingFor(QAccessibleInterface *document)
{
    if (!document || !document->isValid() || !document->parent() || !isDocument(document))
        return nullptr;
    // The old pair goes first, so that at most one is registered; the lookup covers an id Qt has
    // already dropped.
    for (QAccessible::Id *old : {&lastReading, &lastParent}) {
        if (*old && QAccessible::accessibleInterface(*old))
            QAccessible::deleteAccessibleInterface(*old);
        *old = 0;
    }
    QAccessibleInterface *view = document->parent();
    auto *reading = new PageReading(view);
    lastReading = QAccessible::registerAccessibleInterface(reading);
    auto *parent = new ReadingParent(view, lastReading);
    lastParent = QAccessible::registerAccessibleInterface(parent);
    reading->setParent(lastParent);
    return reading;
}
