#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <string>

// The one error type that travels between functions: a domain, a code and a
// user-readable description. File-system failures use the "POSIX" domain with
// errno as the code.
class QuorvaneError : public std::exception {
public:
    static inline const QString appDomain = QStringLiteral("QuorvanePro");
    static inline const QString posixDomain = QStringLiteral("POSIX");

    QuorvaneError(QString domain, int64_t code, QString description);

    // An error of the application's own domain.
    static QuorvaneError app(int64_t code, const QString& description);
    // A POSIX failure; errno 0 becomes EIO (5) so that no failure reads as success.
    static QuorvaneError posix(int errorNumber, const QString& description = {});
    // Shorthand for posix(errno, description), read at the call.
    static QuorvaneError fromErrno(const QString& description = {});
    // What an allocation failure at a document-sized buffer becomes: ENOMEM in the POSIX domain.
    static QuorvaneError outOfMemory();

    const QString& domain() const noexcept { return domain_; }
    int64_t code() const noexcept { return code_; }
    const QString& description() const noexcept { return description_; }
    bool isPosix() const noexcept { return domain_ == posixDomain; }
    bool is(const QString& domain, int64_t code) const noexcept { return domain_ == domain && code_ == code; }

    // The description, or for a POSIX error without one the C-locale system text of its errno.
    // A POSIX error marked withSystemReason() adds that text on a line of its own.
    QString displayText() const;

    // This error, shown with the system's reason after its description: what a
    // failed save, export or backup says, so that the user learns why it failed
    // (a full disk, a refused permission, a quota).
    QuorvaneError withSystemReason() const;
    bool showsSystemReason() const noexcept { return showsSystemReason_; }

    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString domain_;
    int64_t code_;
    QString description_;
    bool showsSystemReason_ = false;
    std::string what_;
};

// The C-locale text of an errno value ("No such file or directory").
QString systemErrorText(int errorNumber);
