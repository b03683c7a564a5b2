#pragma once
// The deployment settings: one INI file read once at start.
//
// Its path is $QUILLMERE_CONFIG when set, else quillmere.conf beside the
// executable, else /etc/quillmere/quillmere.conf. A missing file gives empty
// values and the defaults; a malformed value is reported (see problems) and
// treated as empty or default.
#include <QString>
#include <QStringList>

// [Display] RenderPath: how the browsers' views reach the screen.
enum class RenderPathSetting { Auto, Software, Gpu };

struct DeploymentSettings {
    // [Server]: the four enciphered server values and the key, 32 hex digits each.
    QString User, Password, Host, Domain, Key;
    QString PreprodBase;
    QString DevBase = QStringLiteral("http://localhost/elearning");
    QString CaFile;
    // [Update]
    QString VersionListUrl, DownloadSite;
    // [Links]
    QString CertificationSiteUrl, PublisherAddress;
    // [Timing]
    int CourseLoadDelayMs = 5000;
    int HttpConnectTimeoutS = 8;
    int HttpTimeoutS = 60;
    // [Display]
    RenderPathSetting RenderPath = RenderPathSetting::Auto;

    QString sourcePath;   // the file read, empty when none was found
    QStringList problems; // one clear text per malformed value
    // When no file was read: the file looked for did not exist (notFound), or
    // it exists but could not be read (unreadable, with the reason).
    bool notFound = false;
    QString unreadable;

    static QString locate();
    static DeploymentSettings load(const QString &path);
    static DeploymentSettings loadDefault() { return load(locate()); }

    // The clear French text to show once at start when no settings could be
    // read; empty when a file was read.
    QString missingNotice() const;
    // Where the documented example file is installed.
    static QString exampleFile();
    // The places looked for, in order, one "- " line each; afterVariable
    // follows the variable's value when it is set.
    static QString places(const QString &afterVariable = QString());
};

// Exactly 32 hexadecimal digits.
bool isCipherHex(const QString &value);
