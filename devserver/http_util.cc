/*
 * Helpers for the request handlers, built on libsoup, GLib and OpenSSL: writing replies with
 * status and body, reading the request body, headers and peer address, validating small JSON
 * bodies, hashing and Base64, random strings, a comparison for secrets, HTML escaping and opening
 * the HTTPS listener on 127.0.0.1. Each function stands alone and keeps no state between calls.
 */
#include "http_util.h"

#include <glib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace pennalo::devserver {

void replyBytes(SoupServerMessage* msg, unsigned status, const char* contentType,
                std::string_view bytes) {
  soup_server_message_set_status(msg, status, nullptr);
  // SOUP_MEMORY_COPY makes libsoup copy the bytes, so callers such as replyJson may pass a
  // temporary string that dies right after the call.
  soup_server_message_set_response(msg, contentType, SOUP_MEMORY_COPY, bytes.data(), bytes.size());
}

void replyJson(SoupServerMessage* msg, unsigned status, const Json& body) {
  replyBytes(msg, status, "application/json; charset=utf-8", body.dump());
}

void replyHtml(SoupServerMessage* msg, unsigned status, std::string_view html) {
  replyBytes(msg, status, "text/html; charset=utf-8", html);
}

std::string requestBody(SoupServerMessage* msg) {
  SoupMessageBody* body = soup_server_message_get_request_body(msg);
  if (body == nullptr) return {};
  // Flattening joins all body chunks into one GBytes, which is released once the bytes are copied.
  GBytes* flat = soup_message_body_flatten(body);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(flat, &size));
  std::string out(data == nullptr ? "" : std::string(data, size));
  g_bytes_unref(flat);
  return out;
}

std::optional<std::string> requestHeader(SoupServerMessage* msg, const char* name) {
  const char* value =
      soup_message_headers_get_one(soup_server_message_get_request_headers(msg), name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool fromLoopback(SoupServerMessage* msg) {
  GSocketAddress* address = soup_server_message_get_remote_address(msg);
  // A peer that is not an IP socket address counts as not loopback.
  if (address == nullptr || !G_IS_INET_SOCKET_ADDRESS(address)) return false;
  GInetAddress* inet = g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(address));
  return g_inet_address_get_is_loopback(inet);
}

std::optional<Json> parseStringObject(std::string_view body,
                                      std::initializer_list<const char*> keys) {
  // With exceptions off, invalid JSON yields a discarded value, which is not an object and so
  // returns nullopt. Members beyond `keys` are allowed.
  Json parsed = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return std::nullopt;
  for (const char* key : keys) {
    auto it = parsed.find(key);
    if (it == parsed.end() || !it->is_string()) return std::nullopt;
  }
  return parsed;
}

std::string base64Encode(std::string_view bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(encoded);
  g_free(encoded);
  return out;
}

// The 32-byte digest as 64 lowercase hex characters.
std::string sha256Hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(2 * sizeof digest);
  for (unsigned char b : digest) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

namespace {

std::string randomFrom(std::string_view alphabet, std::size_t length) {
  std::string out;
  out.reserve(length);
  // Rejection sampling keeps every character equally likely.
  const unsigned limit = 256 - (256 % alphabet.size());
  unsigned char buffer[64];
  while (out.size() < length) {
    if (RAND_bytes(buffer, sizeof buffer) != 1)
      throw std::runtime_error("secure random source failed");
    for (unsigned char b : buffer) {
      if (b >= limit) continue;
      out.push_back(alphabet[b % alphabet.size()]);
      // Stops mid-buffer once enough characters are collected; the unused random bytes are
      // discarded.
      if (out.size() == length) break;
    }
  }
  return out;
}

}  // namespace

std::string randomAlnum(std::size_t length) {
  return randomFrom("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", length);
}

std::string randomLowerAlnum(std::size_t length) {
  return randomFrom("abcdefghijklmnopqrstuvwxyz0123456789", length);
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  // Strings of different length return false at once; only equal-length contents go to
  // CRYPTO_memcmp.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Both quote characters are escaped, so the result can go into attribute values as well as text.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

unsigned listenOnLoopbackHttps(SoupServer* server, unsigned port) {
  GError* error = nullptr;
  if (!soup_server_listen_local(
          server, port,
          SoupServerListenOptions(SOUP_SERVER_LISTEN_HTTPS | SOUP_SERVER_LISTEN_IPV4_ONLY),
          &error)) {
    std::string why = error->message;
    g_error_free(error);
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + why);
  }
  GSList* uris = soup_server_get_uris(server);
  // With port 0 the system picks the port, so the bound one is read from the server's first URI;
  // without URIs the requested port is returned.
  unsigned bound = uris ? unsigned(g_uri_get_port(static_cast<GUri*>(uris->data))) : port;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return bound;
}

}  // namespace pennalo::devserver
