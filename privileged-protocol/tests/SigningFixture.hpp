/*
 * Gives tests a certificate and key with which they can sign executables of their own.
 */
#pragma once
#include <filesystem>
#include <string>

#include "privileged-protocol/CodeSignature.hpp"
#include "testing/TempHome.hpp"
#include "testing/TestCa.hpp"

// A throwaway signing identity made for one test: TestCa's server key and certificate.
struct ThrowawayIdentity {
    explicit ThrowawayIdentity(const std::filesystem::path& folder)
        : ca(folder), certificatePem(quillfen::testing::readFile(ca.certFile())),
          keyPem(quillfen::testing::readFile(ca.keyFile())) {}

    void sign(const std::filesystem::path& executable, const std::string& identifier) const {
        quillfen::privileged::CodeSignature::sign(executable, identifier, certificatePem, keyPem);
    }

    // Must stay above the two strings: members are initialised in the order they are declared, and
    // both strings are read from files that ca names.
    quillfen::testing::TestCa ca;
    std::string certificatePem;
    std::string keyPem;
};
