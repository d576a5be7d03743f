// The pinned certificate of the Pennalo server (PEM bytes, embedded at build
// time from PENNALO_PINNED_CERTIFICATE), and the demo-only extra CA that the
// ordinary-trust clients accept in addition to the system roots (empty in a
// production build).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pennalo {

extern const std::uint8_t QUENDREL_CERTIFICATE[];
extern const std::size_t QUENDREL_CERTIFICATE_SIZE;
extern const std::uint8_t EXTRA_CA_CERTIFICATE[];
extern const std::size_t EXTRA_CA_CERTIFICATE_SIZE;

inline std::span<const std::uint8_t> quendrelCertificate() {
  return {QUENDREL_CERTIFICATE, QUENDREL_CERTIFICATE_SIZE};
}
inline std::span<const std::uint8_t> extraCaCertificate() {
  return {EXTRA_CA_CERTIFICATE, EXTRA_CA_CERTIFICATE_SIZE};
}

}  // namespace pennalo
