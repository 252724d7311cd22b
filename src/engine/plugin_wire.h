#pragma once

// The WebSocket conversation between the Figma plugin's panel (ui.html) and the relay. Text frames, one
// JSON object each, UTF-8.
//
// Connecting: ws://localhost:<port>/ (or 127.0.0.1 / [::1]) on one of paths::relayPorts, tried in order.
// The relay answers the upgrade only for Origin "null" (the plugin's iframe) and a Host of localhost,
// 127.0.0.1 or [::1] at its own port; anything else gets HTTP 403 before any frame.
//
// The handshake: each side proves it knows the install token without sending it. Another local user may
// listen on a port the panel tries first, so the panel reveals nothing (not even the file's name) until the
// listener has proved itself, and each proof names the port, so a listener that passes frames through to
// the real relay on another port cannot pass the proofs through too.
//
//   proof(side, token, port, panelNonce, relayNonce) =
//       lowercase hex of HMAC-SHA256(key, side "|" port "|" panelNonce "|" relayNonce)
//   key   the 32 bytes the token's 64 hex digits spell
//   side  "relay" or "panel"; port in decimal, as the panel dialled it and as the relay listens on it
//
// plugin → relay, first frame, within helloDeadlineMs of the upgrade:
//   {"type":"hello","nonce":"<64 hex: 32 fresh random bytes>"}
// relay → plugin:
//   {"type":"challenge","nonce":"<64 hex: 32 fresh random bytes>","proofs":["<64 hex>", ...]}
//   one relay proof per token it accepts (the current one, then the previous one when there is one), so a
//   panel installed with the previous token still recognises its relay. A panel that finds no proof made
//   for the port it dialled closes and tries the next port.
// plugin → relay:
//   {"type":"proof","proof":"<64 hex>","pluginVersion":"0.1.0","fileName":"Poster","editor":"figma"}
// relay → plugin, once the proof holds for the current or the previous token at the relay's own port:
//   {"type":"welcome","relayVersion":"0.1.0","outdated":false}
// Anything else before the welcome ends in a close with closeBadToken (a proof that does not hold, or no
// install token), closeHelloLate (the whole handshake took longer than helloDeadlineMs) or closeProtocol
// (a malformed frame or field), with no reason text that helps a guesser.
// "outdated" is true when the plugin's version differs from the engine's or it proved the previous token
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
//   {"type":"activity","kind":"selection"}                             "selection" or "page": the user works
//   here
//   {"type":"ping"}                                                   every heartbeatMs
// export_png's result: {"base64":"<PNG bytes>","mimeType":"image/png","width":W,"height":H,"nodeId":"1:2"}.
// The plugin answers calls one at a time, in the order received.

#include <cstddef>

namespace tessaron::engine::wire {

inline constexpr int helloDeadlineMs = 5000; // from the upgrade to the welcome
inline constexpr int heartbeatMs = 10000;    // the plugin pings this often
inline constexpr int silentLimitMs = 30000;  // a plugin not heard from for this long is gone
inline constexpr std::size_t maxFrameBytes = 16 * 1024 * 1024; // a 4096² PNG in base64 fits

inline constexpr std::size_t nonceBytes = 32; // sent as 2 * nonceBytes lowercase hex digits
inline constexpr std::size_t proofHexDigits = 64;
inline constexpr std::size_t maxHandshakeFrameBytes = 16 * 1024; // hello and proof (with the file name)

inline constexpr int closeBadToken = 4001;
inline constexpr int closeHelloLate = 4002;
inline constexpr int closeProtocol = 4003;
inline constexpr int closeReplaced = 4004; // the relay is shutting down or replaced

} // namespace tessaron::engine::wire
