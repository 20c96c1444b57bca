/*
 * Serves lookups from a constant table as views into its bytes, not copies, so results must not
 * outlive that data.
 */
#include "assets/asset_table.hpp"

namespace quib {

std::optional<std::string_view> AssetTable::get_asset(std::string_view path) const {
    // A stored file of zero bytes still gives a value, an empty view, unlike a missing path.
    if (const AssetEntry* entry = find(path))
        return entry->bytes;
    return std::nullopt;
}

std::vector<std::pair<std::string_view, std::string_view>> AssetTable::list_assets() const {
    std::vector<std::pair<std::string_view, std::string_view>> out;
    out.reserve(data_->files.entries.size());
    for (const AssetEntry& entry : data_->files.entries)
        out.emplace_back(entry.path, entry.bytes);
    return out;
}

std::vector<std::string_view> AssetTable::page_script_hashes(std::string_view page) const {
    std::vector<std::string_view> out;
    for (const CspHash& hash : data_->script_hashes)
        out.push_back(hash.text);
    // A page without an entry gets just the shared hashes; one present in both lists appears
    // twice.
    if (const PageScriptHashes* own = phf::find(data_->page_hashes, page))
        for (const CspHash& hash : own->hashes)
            out.push_back(hash.text);
    return out;
}

} // namespace quib
