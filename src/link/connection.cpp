#include "connection.h"

namespace cardlink {

namespace {
// Connections are numbered from 1; those up to g_lastEnded have ended.
Connection g_current = 1;
Connection g_lastEnded = 0;
} // namespace

Connection currentConnection() {
    return g_current;
}

void startConnection() {
    ++g_current;
}

void endConnection() {
    g_lastEnded = g_current;
    ++g_current;
}

bool connectionEnded(Connection connection) {
    return connection <= g_lastEnded;
}

} // namespace cardlink
