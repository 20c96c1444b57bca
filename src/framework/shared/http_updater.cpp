#include "framework/shared/http_updater.hpp"

#include "common/files.hpp"
#include "framework/shared/https_fetch.hpp"
#include "framework/shared/minisign.hpp"
#include "framework/shared/update_manifest.hpp"
#include "framework/url.hpp"

namespace quib::fw {

namespace {

class HttpUpdater final : public Updater, public std::enable_shared_from_this<HttpUpdater> {
public:
    HttpUpdater(UpdaterOptions options, std::chrono::milliseconds limit, MinisignKey key,
                std::unique_ptr<InstallStep> step, HttpUpdaterHooks hooks)
        : options_(std::move(options)), limit_(limit), key_(key), step_(std::move(step)),
          hooks_(std::move(hooks)) {}

    void check(CheckDone done) override {
        hooks_.run_blocking([self = shared_from_this(), done = std::move(done)] { done(self->run_check()); });
    }

    void download_and_install(const Update& update, DownloadEvents events, InstallDone done) override {
        // The update and the callbacks are captured by value because the job may run after this
        // call has returned. The callbacks are then called from the job, on whatever thread
        // run_blocking uses.
        hooks_.run_blocking(
            [self = shared_from_this(), update, events = std::move(events), done = std::move(done)] {
                auto installed = self->run_install(update, events);
                if (!installed) {
                    done(propagate(installed));
                    return;
                }
                // The installer takes over from here, so done is not called on this path; the
                // process is meant to end.
                if (*installed == InstallStep::Outcome::installer_started) {
                    self->hooks_.end_program();
                    return;
                }
                // The program's file has been replaced but this process still runs the old one,
                // until restart() is called.
                done({});
            });
    }

    void restart(RestartFailed failed) override { hooks_.restart(std::move(failed)); }

private:
    result<std::optional<Update>> run_check() {
        FetchOptions fetch;
        fetch.limit = limit_;
        fetch.max_body = max_manifest_bytes;
        fetch.extra_ca_file = options_.extra_ca_file;
        // Only the first endpoint is asked. The vector is known to be non-empty because
        // make_http_updater refuses an empty one.
        auto answer = https_get(options_.endpoints.front(), fetch);
        if (!answer)
            return propagate(answer);
        // 204 No Content is the server's way to say there is no update: a success holding an empty
        // optional, not an error.
        if (answer->status == 204)
            return std::optional<Update>{};
        if (answer->status != 200)
            return fail("the update server answered " + std::to_string(answer->status));
        auto offer = read_update_manifest(answer->body, step_->platform());
        if (!offer)
            return propagate(offer);
        return newer_update(std::move(*offer), options_.current_version);
    }

    // The configured key is always in the list. An extra key file that cannot be read or parsed
    // adds nothing and raises no error. The file is read anew for each install.
    std::vector<MinisignKey> trusted_keys() const {
        std::vector<MinisignKey> keys = {key_};
        if (!options_.extra_key_file.empty())
            if (auto text = read_file(options_.extra_key_file))
                if (auto extra = parse_minisign_key(*text))
                    keys.push_back(*extra);
        return keys;
    }

    result<InstallStep::Outcome> run_install(const Update& update, const DownloadEvents& events) {
        // Checked again here: an update record may come from elsewhere than this updater's check.
        auto address = parse_url(update.url);
        if (!address || address->scheme != "https")
            return fail("the update package's address is not https");
        FetchOptions fetch;
        fetch.limit = limit_;
        fetch.max_body = max_package_bytes;
        fetch.extra_ca_file = options_.extra_ca_file;
        fetch.on_chunk = events.on_chunk;
        auto answer = https_get(update.url, fetch);
        if (!answer)
            return propagate(answer);
        if (answer->status != 200)
            return fail("the update server answered " + std::to_string(answer->status));
        // Reports the end of the download only; the signature, the version or the install step can
        // still fail after it.
        if (events.on_downloaded)
            events.on_downloaded();

        auto comment = verify_minisign(trusted_keys(), update.signature, answer->body);
        if (!comment)
            return propagate(comment);
        // A good signature alone does not say which version was signed. If the manifest promises
        // 1.3 while the signed comment names 1.2, the install stops here.
        if (!trusted_comment_names_version(*comment, update.version))
            return fail("the package is signed for another version");
        return step_->install(answer->body);
    }

    UpdaterOptions options_;
    std::chrono::milliseconds limit_;
    MinisignKey key_;
    std::unique_ptr<InstallStep> step_;
    HttpUpdaterHooks hooks_;
};

} // namespace

// Settles the configuration errors up front, so that HttpUpdater can rely on a first endpoint, a
// decoded key and a non-null step. Nothing is fetched here.
result<std::shared_ptr<Updater>> make_http_updater(const UpdaterOptions& options,
                                                   std::chrono::milliseconds limit,
                                                   std::unique_ptr<InstallStep> step,
                                                   HttpUpdaterHooks hooks) {
    if (options.endpoints.empty())
        return fail("no update manifest address");
    auto endpoint = parse_url(options.endpoints.front());
    if (!endpoint || endpoint->scheme != "https")
        return fail("the update manifest address is not https");
    auto key = decode_minisign_key_setting(options.pubkey);
    if (!key)
        return propagate(key);
    if (!step)
        return fail("no install step");
    return std::shared_ptr<Updater>(
        std::make_shared<HttpUpdater>(options, limit, *key, std::move(step), std::move(hooks)));
}

} // namespace quib::fw
