/*
 * Builds errors and the text they show. The factories all end in the constructor, which stores the
 * what() text once, so what() itself has nothing to build and cannot throw. That text comes from
 * displayText(), so whatever alters the display must rebuild it too.
 */
#include "base/QuorvaneError.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>

QuorvaneError::QuorvaneError(QString domain, int64_t code, QString description)
    : domain_(std::move(domain)), code_(code), description_(std::move(description))
{
    // Runs in the body because displayText() reads the members initialised above.
    what_ = (domain_ + QLatin1Char(' ') + QString::number(code_) + QStringLiteral(": ") + displayText()).toStdString();
}

QuorvaneError QuorvaneError::app(int64_t code, const QString& description)
{
    return QuorvaneError(appDomain, code, description);
}

QuorvaneError QuorvaneError::posix(int errorNumber, const QString& description)
{
    return QuorvaneError(posixDomain, errorNumber == 0 ? EIO : errorNumber, description);
}

QuorvaneError QuorvaneError::fromErrno(const QString& description)
{
    return posix(errno, description);
}

QuorvaneError QuorvaneError::outOfMemory()
{
    return posix(ENOMEM, systemErrorText(ENOMEM));
}

QString QuorvaneError::displayText() const
{
    if (!isPosix())
        return description_;
    const QString reason = systemErrorText(static_cast<int>(code_));
    if (description_.isEmpty())
        return reason;
    // The comparison keeps a marked outOfMemory() from printing its reason twice, since its
    // description already is that text.
    if (!showsSystemReason_ || description_ == reason)
        return description_;
    return description_ + QLatin1Char('\n') + reason + QLatin1Char('.');
}

QuorvaneError QuorvaneError::withSystemReason() const
{
    QuorvaneError marked = *this;
    marked.showsSystemReason_ = true;
    // The copied what_ was built before the mark was set. On an error outside the POSIX domain the
    // text stays the same.
    marked.what_ = (domain_ + QLatin1Char(' ') + QString::number(code_) + QStringLiteral(": ") + marked.displayText())
                       .toStdString();
    return marked;
}

QString systemErrorText(int errorNumber)
{
    // strerror_l with the C locale: the user's locale never changes a message's language.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (cLocale)
        return QString::fromUtf8(strerror_l(errorNumber, cLocale));
    return QStringLiteral("Error ") + QString::number(errorNumber);
}
