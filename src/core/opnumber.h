#pragma once

namespace kadrix {

// Issues the next operation number: the counter genauto.AUTO plus 1, stored before it is
// returned, so a number is never handed out twice. Raises Error when the counter row is
// missing or empty; the caller has then recorded nothing that needs the number.
int NextOperationNumber();

} // namespace kadrix
