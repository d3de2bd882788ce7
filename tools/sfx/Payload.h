#pragma once
// The self-running program's payload: a zip archive appended to the stub, outside input.
// Names that are absolute, hold "..", "\" or control characters, entries that are links or
// devices, and payloads larger than a movie could be are refused before anything is written.
#include <zip.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>

namespace sfx {

constexpr uint64_t kMaxPayload = uint64_t(8) << 30;   // 8 GB unpacked

// A relative name without ".." or empty parts, "\" or control characters.
bool safeName(const std::string& name);
// A .mp4 or .3gp file at the top of the archive (names compared without regard to case).
bool isMovie(const std::string& name);
// Extracts every entry below `into` (which must exist); the first movie at the top is returned
// in `movie`. False with the reason in `error` when an entry is refused or cannot be written,
// or when `*interrupted` turns non-zero between entries; what was written stays for the caller
// to remove.
bool extract(zip_t* za, const std::filesystem::path& into, std::string& movie, std::string& error,
             uint64_t maxPayload = kMaxPayload, const volatile sig_atomic_t* interrupted = nullptr);

} // namespace sfx
