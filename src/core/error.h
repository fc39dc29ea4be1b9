#pragma once

#include <QString>

#include <stdexcept>

namespace kadrix {

// The one exception type of the engine and the services below the screens. Its message is
// written for the operator: the application shows it as it stands in the standard error box,
// and the operation that raised it stops with nothing half-written.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace kadrix
