#include "sessionstate.h"

namespace kadrix {

SessionState &SessionState::current()
{
    static SessionState session;
    return session;
}

void SessionState::clear()
{
    current() = SessionState();
}

} // namespace kadrix
