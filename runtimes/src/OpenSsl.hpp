/*
 * Gives OpenSSL digest, key and key-context handles unique owners, each calling its matching free
 * function when dropped.
 */
#pragma once
#include <memory>
#include <openssl/evp.h>

#include "runtimes/src/Crypto.hpp"

namespace quillfen::runtimes {

template <auto Free>
using OpenSslFree = crypto::Freer<Free>;

using MdCtx = std::unique_ptr<EVP_MD_CTX, OpenSslFree<EVP_MD_CTX_free>>;
using Pkey = std::unique_ptr<EVP_PKEY, OpenSslFree<EVP_PKEY_free>>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, OpenSslFree<EVP_PKEY_CTX_free>>;

} // namespace quillfen::runtimes
