#pragma once

// What the tests look at inside the device link, which the program itself has no business with: the
// transport under it, its reply timer, whether the main loop's work has it, and the identity exchange
// run alone.

#include "device_link.h"

namespace cardlink {

struct DeviceLinkProbe {
    static SerialTransport& transport(DeviceLink& link) { return link.m_transport; }
    static bool replyTimedOut(const DeviceLink& link) { return link.m_replyTimedOut; }
    static int replyTimerInterval(const DeviceLink& link) { return link.m_timerInterval; }
    static bool workStands(const DeviceLink& link) { return link.m_workStands; }
    // The identity exchange on a port the test has opened; a failure of the port is an Error reply.
    static Awaited<IdentityReply> SendCardCommand(DeviceLink& link) { return Awaited(link.identitySteps()); }
};

} // namespace cardlink
