#pragma once
// The checks of an output route and the set-up of its UDP socket.

#include "config/output_route.h"
#include "platform/result.h"
#include "platform/udp_socket.h"

namespace tolvane {

// Checks the route (enabled, protocol, destination, interface), then opens a UDP socket
// bound to the interface address and the source port, selects the multicast interface
// for a multicast destination, sets the multicast time-to-live and connects it. The
// failure is the operator-facing message of the first check or step that failed.
Result<platform::UdpSocket> open_output_socket(const OutputRoute& route);

}  // namespace tolvane
