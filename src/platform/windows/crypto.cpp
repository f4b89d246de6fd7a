// Random bytes and SHA-256 from the system's cryptography (BCrypt).
#include "platform/crypto.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace havrel::platform {
namespace {

constexpr size_t kMaxPiece = 1u << 30;  // BCrypt counts in ULONG

bool succeeded(NTSTATUS status) { return status >= 0; }

// The SHA-256 provider, opened once; provider handles may be shared by
// threads. (MinGW's headers lack the ready-made BCRYPT_SHA256_ALG_HANDLE.)
struct Provider {
  BCRYPT_ALG_HANDLE handle = nullptr;
  NTSTATUS status = 0;
};

const Provider& sha256Provider() {
  static const Provider provider = [] {
    Provider p;
    p.status = ::BCryptOpenAlgorithmProvider(&p.handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (!succeeded(p.status)) p.handle = nullptr;
    return p;
  }();
  return provider;
}

// Tokens are checked by comparing digests: a digest that is not one would
// let any token through, so a system without SHA-256 ends the bridge.
[[noreturn]] void sha256Unavailable(NTSTATUS status) {
  std::fprintf(stderr, "SHA-256 is not available from the system (status 0x%08lx)\n", static_cast<unsigned long>(status));
  std::abort();
}

}  // namespace

Result<std::string> randomBytes(size_t n) {
  std::string out(n, '\0');
  for (size_t done = 0; done < n;) {
    const ULONG piece = static_cast<ULONG>(std::min(n - done, kMaxPiece));
    if (!succeeded(::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data() + done), piece,
                                     BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      return fail("crypto/rand: random source failed");
    done += piece;
  }
  return out;
}

std::string sha256(std::string_view bytes) {
  const Provider& provider = sha256Provider();
  if (!provider.handle) sha256Unavailable(provider.status);
  BCRYPT_HASH_HANDLE hash = nullptr;
  NTSTATUS status = ::BCryptCreateHash(provider.handle, &hash, nullptr, 0, nullptr, 0, 0);
  if (!succeeded(status)) sha256Unavailable(status);
  while (succeeded(status) && !bytes.empty()) {
    const ULONG piece = static_cast<ULONG>(std::min(bytes.size(), kMaxPiece));
    status = ::BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), piece, 0);
    bytes.remove_prefix(piece);
  }
  std::string digest(32, '\0');
  if (succeeded(status)) status = ::BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(digest.data()), 32, 0);
  ::BCryptDestroyHash(hash);
  if (!succeeded(status)) sha256Unavailable(status);
  return digest;
}

}  // namespace havrel::platform
