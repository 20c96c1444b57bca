/*
 * Collects the files that go into the table and writes the dependency list for the build.
 * scan_directory walks the tree once and records both the files it keeps and the directories it
 * passes. depfile turns that same record into Ninja's input, so the build watches exactly what was
 * scanned.
 */
#include "assetgen/assetgen.hpp"

#include <algorithm>
#include <system_error>

namespace quib::assetgen {

namespace fs = std::filesystem;

// Compares only the end of the name and minds case: "app.js.map" is left out, "app.MAP" is kept.
bool is_left_out(std::string_view name) {
    for (std::string_view ext : {".map", ".gz", ".br", ".zst"})
        if (name.size() >= ext.size() && name.substr(name.size() - ext.size()) == ext)
            return true;
    return false;
}

result<Scan> scan_directory(const fs::path& root) {
    std::error_code ec;
    // status follows links, so the root itself may be a symbolic link to a directory, unlike the
    // entries below it.
    const fs::file_status root_status = fs::status(root, ec);
    if (ec || !fs::is_directory(root_status))
        return fail("web build output " + root.string() + " is not a directory" +
                    (ec ? " (" + ec.message() + ")" : std::string()));

    Scan scan;
    scan.root = fs::absolute(root, ec).lexically_normal();
    if (ec)
        return fail("cannot resolve " + root.string() + ": " + ec.message());
    scan.directories.push_back(scan.root);

    // Without follow_directory_symlink the iterator never descends through a link; links to files
    // are dropped below as well, so nothing outside the tree can end up in the program.
    fs::recursive_directory_iterator it(scan.root, ec), end;
    // An error from increment ends the loop and stays in ec, so the check after the loop reports
    // it instead of returning a partial scan.
    for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const fs::file_status status = entry.symlink_status(ec);
        if (ec)
            break;
        if (fs::is_symlink(status)) {
            it.disable_recursion_pending();
            continue;
        }
        if (fs::is_directory(status)) {
            scan.directories.push_back(entry.path());
            continue;
        }
        // Sockets, pipes and devices are passed over.
        if (!fs::is_regular_file(status))
            continue;
        if (is_left_out(entry.path().filename().string()))
            continue;
        // With root "/w/out", the file "/w/out/js/a.js" gets the key "/js/a.js".
        const fs::path relative = entry.path().lexically_relative(scan.root);
        scan.files.push_back(SourceFile{"/" + relative.generic_string(), entry.path()});
    }
    if (ec)
        return fail("cannot walk " + scan.root.string() + ": " + ec.message());

    // The iterator's order is unspecified, so sorting is what makes the result repeatable.
    std::sort(scan.files.begin(), scan.files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });
    // Starts after the first element to keep the root in front.
    std::sort(scan.directories.begin() + 1, scan.directories.end());
    return scan;
}

std::string depfile(const fs::path& target, const Scan& scan) {
    auto escape = [](const std::string& path) {
        std::string out;
        for (char c : path) {
            if (c == ' ' || c == '#' || c == '\\')
                out += '\\';
            if (c == '$')
                out += '$';
            out += c;
        }
        return out;
    };
    std::string out = escape(target.string()) + ":";
    // Adding or removing a file changes its directory's time stamp, which file entries alone would
    // not show for a new file.
    for (const fs::path& dir : scan.directories)
        out += " \\\n  " + escape(dir.string());
    for (const SourceFile& file : scan.files)
        out += " \\\n  " + escape(file.file.string());
    out += "\n";
    return out;
}

} // namespace quib::assetgen
