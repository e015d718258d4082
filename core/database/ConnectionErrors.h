#pragma once
// What a failed connection to a database server means, in Chinese, for the
// common cases of the server's and its client library's English words: a
// wrong password, a refused or unanswered connection, an unknown host, a
// database or login that is not there, a server that does not let this
// computer in. The server's own words are always shown beside it.

#include <QString>

namespace vm {

// The explanation of a connection failure; empty when the words are none of
// the common cases.
QString ConnectionFailureExplanation(const QString& serverMessage);

// The explanation (when there is one), then the server's words:
// "密码不对：……\n服务器的原话：FATAL: password authentication failed …".
QString ExplainedConnectionFailure(const QString& serverMessage);

}  // namespace vm
