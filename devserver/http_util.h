// Small helpers shared by the devserver's request handlers: replies, request
// access, encodings and secrets. Nothing here logs headers or bodies, because
// tokens, passwords and session cookies travel in them.
#pragma once

#include <libsoup/soup.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace pennalo::devserver {

using Json = nlohmann::ordered_json;

// Sets status and a JSON body ("application/json; charset=utf-8").
void replyJson(SoupServerMessage* msg, unsigned status, const Json& body);
// Sets status and a body of the given content type; the bytes are copied.
void replyBytes(SoupServerMessage* msg, unsigned status, const char* contentType,
                std::string_view bytes);
void replyHtml(SoupServerMessage* msg, unsigned status, std::string_view html);

// The request body as received (empty when there is none).
std::string requestBody(SoupServerMessage* msg);
// A request header's value, or nullopt when the request does not carry it.
std::optional<std::string> requestHeader(SoupServerMessage* msg, const char* name);
// True when the peer of `msg` is a loopback address.
bool fromLoopback(SoupServerMessage* msg);

// Parses a request body that must be a JSON object whose named members are all
// strings. Returns nullopt for anything else (not JSON, not an object, a
// member missing or not a string).
std::optional<Json> parseStringObject(std::string_view body,
                                      std::initializer_list<const char*> keys);

std::string base64Encode(std::string_view bytes);
std::string sha256Hex(std::string_view bytes);
// A random string of `length` characters from [A-Za-z0-9], from the OpenSSL
// generator. Throws std::runtime_error when the generator fails.
std::string randomAlnum(std::size_t length);
// A random string of `length` characters from [a-z0-9].
std::string randomLowerAlnum(std::size_t length);
// Compares without an early exit, for secrets.
bool constantTimeEquals(std::string_view a, std::string_view b);
std::string htmlEscape(std::string_view text);

// Listens with HTTPS on 127.0.0.1 only; port 0 picks a free port. Returns the
// bound port; throws std::runtime_error naming the port when it cannot listen.
unsigned listenOnLoopbackHttps(SoupServer* server, unsigned port);

}  // namespace pennalo::devserver
