#include "shell/PageReadingAccessible.h"

#include <QAccessibleTextInterface>
#include <QStringList>

namespace {
constexpr int kMostNodes = 5000; // a page's tree is walked once; a bound against a huge one

// Null for id 0, for an id no longer registered and for an interface no longer valid, so callers
// need a single null test.
QAccessibleInterface *byId(QAccessible::Id id)
{
    QAccessibleInterface *iface = id ? QAccessible::accessibleInterface(id) : nullptr;
    return iface && iface->isValid() ? iface : nullptr;
}

// Walks the tree depth first with its own stack. Each visible leaf gives one line, its name or,
// when that is blank, its value; an invisible node is skipped with everything beneath it.
QString leavesText(QAccessibleInterface *root)
{
    QStringList lines;
    QList<QAccessibleInterface *> stack{root};
    int seen = 0;
    // The count rises before the test, so at most 4999 nodes are taken, skipped ones included;
    // text beyond that is left out.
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
        // Pushed last to first because takeLast() takes the newest: children A, B, C go in as C,
        // B, A and are read as A, B, C.
        for (int i = count - 1; i >= 0; --i)
            stack << node->child(i);
    }
    return lines.join(QLatin1Char('\n'));
}

class ReadingParent;

// Stands in for the document: what the bus asks of it goes to the document,
// but its text, which the document lacks.
class PageReading : public QAccessibleInterface, public QAccessibleTextInterface {
public:
    PageReading(QAccessibleInterface *document)
        : document_(QAccessible::uniqueId(document)), text_(leavesText(document)) {}

    void setParent(QAccessible::Id parent) { parent_ = parent; }

    bool isValid() const override { return byId(document_); }
    // No object: the accessibility cache would take this for the object's own interface.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return doc() ? doc()->window() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return byId(parent_); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    // No children: the page is offered as one block of text instead of a tree.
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
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the class has two bases, and the caller gets a bare void pointer that
        // must point at the text interface part.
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
    // The end is exclusive: text(2, 5) on "bonjour" takes 3 characters, "njo".
    QString text(int start, int end) const override { return text_.mid(start, end - start); }
    int characterCount() const override { return int(text_.size()); }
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
    QAccessibleInterface *doc() const { return byId(document_); }

    QAccessible::Id document_;
    QAccessible::Id parent_ = 0;
    QString text_;
};

// The document's parent as seen from the stand-in: the same, but listing the
// stand-in in the document's place (a screen reader drops a focus whose
// parent does not list it).
class ReadingParent : public QAccessibleInterface {
public:
    ReadingParent(QAccessibleInterface *parent, QAccessibleInterface *document, QAccessible::Id reading)
        : parent_(QAccessible::uniqueId(parent)), document_(QAccessible::uniqueId(document)), reading_(reading) {}

    bool isValid() const override { return byId(parent_); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return real() ? real()->window() : nullptr; }
    QAccessibleInterface *childAt(int x, int y) const override { return real() ? real()->childAt(x, y) : nullptr; }
    QAccessibleInterface *parent() const override { return real() ? real()->parent() : nullptr; }
    QAccessibleInterface *child(int index) const override
    {
        QAccessibleInterface *c = real() ? real()->child(index) : nullptr;
        // Compared by id, the only thing kept of the document. Other children pass through
        // unchanged.
        return c && QAccessible::uniqueId(c) == document_ ? byId(reading_) : c;
    }
    int childCount() const override { return real() ? real()->childCount() : 0; }
    int indexOfChild(const QAccessibleInterface *c) const override
    {
        if (!real())
            return -1;
        if (c && QAccessible::uniqueId(const_cast<QAccessibleInterface *>(c)) == reading_)
            return real()->indexOfChild(byId(document_));
        return real()->indexOfChild(c);
    }
    QString text(QAccessible::Text t) const override { return real() ? real()->text(t) : QString(); }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return real() ? real()->rect() : QRect(); }
    QAccessible::Role role() const override { return real() ? real()->role() : QAccessible::Client; }
    QAccessible::State state() const override { return real() ? real()->state() : QAccessible::State(); }

private:
    QAccessibleInterface *real() const { return byId(parent_); }

    QAccessible::Id parent_;
    QAccessible::Id document_;
    QAccessible::Id reading_;
};

// The pair made by the last call, kept so that the next call can delete it; 0 means none.
QAccessible::Id lastReading = 0;
QAccessible::Id lastParent = 0;
} // namespace

QAccessibleInterface *pageReadingFor(QAccessibleInterface *document)
{
    // A parent is required, since ReadingParent is built around it.
    if (!document || !document->isValid() || !document->parent())
        return nullptr;
    if (document->role() != QAccessible::WebDocument && document->role() != QAccessible::Document)
        return nullptr;
    // The interface returned by an earlier call is deleted here, so callers must not keep that
    // pointer across calls. The lookup skips an id that is no longer registered.
    for (QAccessible::Id *old : {&lastReading, &lastParent}) {
        if (*old && QAccessible::accessibleInterface(*old))
            QAccessible::deleteAccessibleInterface(*old);
        *old = 0;
    }
    // Each of the two needs the other's id, so the order is fixed: the reading is registered
    // first, the parent is built with its id, and setParent() closes the circle.
    auto *reading = new PageReading(document);
    // Registering hands ownership to Qt's accessibility cache, which is why the old pair goes
    // through deleteAccessibleInterface() and not delete.
    lastReading = QAccessible::registerAccessibleInterface(reading);
    auto *parent = new ReadingParent(document->parent(), document, lastReading);
    lastParent = QAccessible::registerAccessibleInterface(parent);
    reading->setParent(lastParent);
    return reading;
}
