#pragma once

// The WebSocket conversation between the Figma plugin's panel (ui.html) and the relay. Text frames, one
// JSON object each, UTF-8.
//
// Connecting: ws://localhost:<port>/ (or 127.0.0.1 / [::1]) on one of paths::relayPorts, tried in order.
// The relay answers the upgrade only for Origin "null" (the plugin's iframe) and a Host of localhost,
// 127.0.0.1 or [::1] at its own port; anything else gets HTTP 403 before any frame.
//
// plugin → relay, first frame, within helloDeadlineMs of the upgrade:
//   {"type":"hello","token":"<64 hex>","pluginVersion":"0.1.0","fileName":"Poster","editor":"figma"}
// relay → plugin:
//   {"type":"welcome","relayVersion":"0.1.0","outdated":false}
//   or a close with closeBadToken / closeHelloLate / closeProtocol (no reason text that helps a guesser).
// "outdated" is true when the plugin's version differs from the engine's or it used the previous token
// (the install-token file keeps the current and the previous one).
//
// relay → plugin:
//   {"type":"call","id":"c17","tool":"create_text","args":{...}}   args as the tool's input schema
//   {"type":"cancel","id":"c17"}                                      the caller gave up; may be ignored
//   {"type":"pong"}                                                   answer to a ping
// plugin → relay:
//   {"type":"result","id":"c17","ok":true,"result":{...}}
//   {"type":"result","id":"c17","ok":false,"error":"One plain sentence the agent can act on."}
//   {"type":"file","fileName":"New name"}                              the document was renamed
//   {"type":"activity","kind":"selection"}                             "selection" or "page": the user works here
//   {"type":"ping"}                                                   every heartbeatMs
// export_png's result: {"base64":"<PNG bytes>","mimeType":"image/png","width":W,"height":H,"nodeId":"1:2"}.
// The plugin answers calls one at a time, in the order received.

#include <cstddef>

namespace tessaron::engine::wire {

inline constexpr int helloDeadlineMs = 5000;
inline constexpr int heartbeatMs = 10000;     // the plugin pings this often
inline constexpr int silentLimitMs = 30000;   // a plugin not heard from for this long is gone
inline constexpr std::size_t maxFrameBytes = 16 * 1024 * 1024; // a 4096² PNG in base64 fits

inline constexpr int closeBadToken = 4001;
inline constexpr int closeHelloLate = 4002;
inline constexpr int closeProtocol = 4003;
inline constexpr int closeReplaced = 4004;    // the relay is shutting down or replaced

} // namespace tessaron::engine::wire
