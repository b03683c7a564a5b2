#pragma once
// The user preference file, "pref_user.ini" in the working folder.
//
// One store lives from its first use until shutdown. It reads the file once,
// when first needed, and never again; every write goes to the disk at once,
// the whole file being replaced atomically (see AtomicFile.h), so the file is
// always whole. Sections and keys this version does not know are kept.
//
// A write that cannot reach the disk keeps the value in memory; the next write
// tries again with everything. The learner is told once per run of failures
// (takeFailureNotice), until a write succeeds again.
#include "common/IniFile.h"
#include "common/AtomicFile.h"
#include "common/PreferenceKeys.h"

#include <QString>

class PreferenceStore {
public:
    explicit PreferenceStore(const QString &fileName = prefkeys::FileName);

    QString fileName() const { return fileName_; }
    // Whether the file is on the disk right now.
    bool fileExists() const;
    // Whether the file was read (or found missing) into memory already.
    bool isLoaded() const { return loaded_; }
    // Reads the file the first time only; a missing or unreadable file gives an empty store.
    void ensureLoaded();

    // Reads (loading first when needed). Section names go through sectionName().
    QString readString(const QString &section, const QString &key, const QString &defaultValue);
    // A decimal 32-bit integer; text that is not one gives the default.
    int readInteger(const QString &section, const QString &key, int defaultValue);
    // A finite real number written with "." or "," as decimal separator; anything else gives the default.
    double readReal(const QString &section, const QString &key, double defaultValue);

    // Each write reaches the disk before it returns, unless a Batch is open.
    // Line breaks in the value become spaces: a value is one line.
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    // Plain decimal with "." and up to 15 significant digits: 120, 112.5.
    bool writeReal(const QString &section, const QString &key, double value);

    // Groups writes into one replacement of the file, made when the batch ends.
    class Batch {
    public:
        explicit Batch(PreferenceStore &store) : store_(store) { ++store_.batchDepth_; }
        ~Batch() { end(); }
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
        // Ends the batch now; true when the file holds every value written.
        bool end();

    private:
        PreferenceStore &store_;
        bool ended_ = false;
    };

    // Writes the whole store to the disk now.
    bool flush();
    // The outcome of the last attempt to write the file.
    bool lastWriteFailed() const { return lastWriteFailed_; }
    // Why the last write failed (developer text; never holds a value).
    QString lastError() const { return lastError_; }
    // True exactly once after a write failed: the caller tells the learner then.
    // A later successful write arms it again.
    bool takeFailureNotice();

    // How a course name is used as a section name: line breaks become spaces,
    // so no name can end its header early or start another section.
    static QString sectionName(const QString &name);
    // What the file holds as text (for tests and diagnostics).
    QByteArray text() const { return ini_.toText(); }

    // Tests only: replaces the rename step of every later write.
    void setRenameStepForTest(qm::RenameStep step) { renameStep_ = std::move(step); }

private:
    QString fileName_;
    IniFile ini_;
    bool loaded_ = false;
    bool dirty_ = false;
    int batchDepth_ = 0;
    bool lastWriteFailed_ = false;
    bool failureTold_ = false;
    QString lastError_;
    qm::RenameStep renameStep_;
};
