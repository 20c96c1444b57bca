#pragma once
// The updater plugin: it reads the update manifest, downloads the package that the manifest names,
// verifies its minisign signature against the configured public key and installs it. Every step
// that waits for the network runs off the caller's thread; the results come back through callbacks.
//
// The manifest (JSON, at the configured address; 204 means "no update"):
//
//     {"version": "0.1.29",                      semantic version of the update
//      "notes": "Release notes",                 optional text or null
//      "platforms": {
//        "linux-x86_64": {                       the installer package
//          "url": "https://…/quib-0.1.29.run",   https only
//          "signature": "untrusted comment: …\n…\ntrusted comment: …version:0.1.29…\n…\n"},
//        "linux-x86_64-appimage": {…}}}          the AppImage, same fields
//
// "signature" is the text of the minisign signature file of the package. Its trusted comment
// must hold the word "version:" followed by the manifest's version, so that a package signed for
// one version cannot be offered as another.
#include "common/result.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quib::fw {

// What the updater is given when the application is built.
struct UpdaterOptions {
    std::vector<std::string> endpoints; // manifest addresses (https); the first is used
    std::string pubkey;                 // Base64 of a minisign public-key file
    std::string current_version;        // the running program's version
    std::string extra_ca_file;          // trusted besides the system store; empty for none
    std::string extra_key_file;         // a minisign public-key file trusted besides `pubkey`; empty for none
};

// An update that a check found: what the flow shows and what the updater needs to fetch it.
struct Update {
    std::string version;
    std::optional<std::string> notes;
    std::string url;
    std::string signature;
};

struct DownloadEvents {
    // After each received chunk: its length and the package's total length when the answer gave one.
    std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)> on_chunk;
    // Once, when the last chunk has arrived (before verification).
    std::function<void()> on_downloaded;
};

class Updater {
public:
    // None: the manifest address answered 204, or the version offered is not newer.
    using CheckDone = std::function<void(result<std::optional<Update>>)>;
    using InstallDone = std::function<void(result<void>)>;

    virtual ~Updater() = default;
    // Fetches the manifest; `done` runs once, on another thread.
    virtual void check(CheckDone done) = 0;
    // Downloads the package, verifies it and installs it. An install step that starts an installer
    // ends the process with 0 and never calls `done`; one that replaced the program in place
    // calls `done` with success (the caller restarts); every failure calls `done` with it.
    virtual void download_and_install(const Update& update, DownloadEvents events, InstallDone done) = 0;
    // Called when the installed program could not be started; this process runs on.
    using RestartFailed = std::function<void(Error)>;
    // Starts the installed program in place of this process.
    virtual void restart(RestartFailed failed) = 0;
};

} // namespace quib::fw
