#pragma once
// Readiness and stopping reports to the service manager through the datagram
// socket named by $NOTIFY_SOCKET (nothing happens when it is not set).
// Returns true when the message was sent.
bool NotifyServiceManager(const char* state);
