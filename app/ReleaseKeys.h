// What the build trusts: the release signing keys, the oldest release it accepts and the installer's
// Authenticode signer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "ReleaseSignature.h"

// Empty when the build has none; a key that matches nothing when one cannot be read (the build refuses
// malformed ones, so that is a safety net).
std::vector<ReleaseKey> BuiltInReleaseKeys();

// The sequence of the release the build ships with (0: none set).
uint64_t BuiltInMinimumSequence();

// The SHA-1 thumbprint (40 upper-case hex digits) of the certificate that must sign the installer;
// empty when any signer Windows trusts may.
std::string BuiltInInstallerSigner();
