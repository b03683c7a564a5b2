#pragma once
// Errors that a handler may raise and the error report shows to the learner.
// They carry the text the learner reads, in the words of the run-time library.
#include <QString>
#include <stdexcept>

class QmError : public std::runtime_error {
public:
    explicit QmError(const QString &text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString &text() const { return text_; }

private:
    QString text_;
};

// A text that is not a number where a number is needed.
class EConvertError : public QmError {
public:
    using QmError::QmError;
};

// A list read past its end.
class EListError : public QmError {
public:
    using QmError::QmError;
};

// A scroll bar given a range or position it cannot hold.
class EScrollBarError : public QmError {
public:
    using QmError::QmError;
};

// A file that cannot be created, opened or written.
class EInOutError : public QmError {
public:
    using QmError::QmError;
};
