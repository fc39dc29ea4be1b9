#pragma once

namespace kadrix {

// Issues the next operation number: the counter genauto.AUTO plus 1, moved and read by one
// statement inside the caller's Transaction, so a number is never handed out twice and is
// given back when the operation is rolled back. Raises Error outside a Transaction, and when
// the counter row is missing or empty; the caller has then recorded nothing that needs it.
int NextOperationNumber();

} // namespace kadrix
