#pragma once
// libgcrypt must be initialised once per process before any use.
namespace qm {
// Initialises libgcrypt the first time (thread-safe); false when the library is unusable.
bool gcryptReady();
} // namespace qm
