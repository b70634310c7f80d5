#pragma once

// Connections to the card. Each Connect, and the connect at start-up, starts one; the first loss of the
// card that any exchange finds ends it (a link error that leaves the program disconnected, or a
// keep-alive that finds no card). Disconnect ends none, but a loss found after it does.
//
// An operation (a window's handler that the start rule started, or the main loop's work) belongs to the
// connection in which it started. Once that has ended it sends nothing more, wherever it stands: waiting
// for its turn, under a box of its own, in a pause. An operation started after the loss belongs to the
// connection the loss left (no card connected) and talks to the card as a disconnected program does.

#include <QtGlobal>

namespace cardlink {

// A connection, by its number: each takes the next one, and no later connection takes it again.
using Connection = quint64;

// The connection operations started now belong to.
Connection currentConnection();
// Connect and start-up's connect: the operations started from here on belong to a new connection.
void startConnection();
// A loss found: the current connection has ended, and the operations of it and of every connection
// before it send nothing more.
void endConnection();
// Whether the connection has ended.
bool connectionEnded(Connection connection);

} // namespace cardlink
