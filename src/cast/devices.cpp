#include "cast/devices.hpp"

#include "common/utf8.hpp"

#include <algorithm>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace quib::cast {
namespace {

char fold_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_key(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return fold_ascii(x) == fold_ascii(y); });
}

// The value of a TXT key, matched without regard to case; the first string with the key counts
// (RFC 6763, 6.4). A key without "=", and a value that is not UTF-8, both read as empty.
std::string txt_value(const std::vector<std::string>& txt, std::string_view key) {
    for (const auto& s : txt) {
        const auto eq = s.find('=');
        // Without "=", eq is npos and substr takes the whole string as the key.
        if (!same_key(std::string_view(s).substr(0, eq), key))
            continue;
        if (eq == std::string::npos)
            return {};
        auto value = s.substr(eq + 1);
        return is_valid_utf8(value) ? value : std::string();
    }
    return {};
}

// The entries that the list shows, in list order: sorted by lower-cased name (stable), the first
// per id kept.
std::vector<const CastDevice*> listed(const CastDevices& devices) {
    struct Keyed {
        std::string key;
        const CastDevice* device;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(devices.size());
    // A single device needs no sort key. Equal keys keep the map's order, by full name, so the
    // list does not shuffle between calls.
    for (const auto& [full_name, device] : devices)
        keyed.push_back({devices.size() > 1 ? unicode_lower(device.name) : std::string(), &device});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    std::vector<const CastDevice*> out;
    for (const auto& k : keyed)
        if (std::none_of(out.begin(), out.end(), [&](const CastDevice* d) { return d->id == k.device->id; }))
            out.push_back(k.device);
    return out;
}

// Addresses no device can have: connecting to them reaches this machine (loopback, unspecified) or
// no single host at all (multicast, broadcast).
bool excluded_v4(const boost::asio::ip::address_v4& a) {
    return a.is_loopback() || a.is_unspecified() || a.is_multicast() ||
           a == boost::asio::ip::address_v4::broadcast();
}

// IPv6 addresses that carry an IPv4 address in their last 32 bits: mapped (::ffff:0:0/96),
// translated (::ffff:0:0:0/96), compatible (::/96) and the well-known NAT64 prefix (64:ff9b::/96).
std::optional<boost::asio::ip::address_v4> embedded_v4(const boost::asio::ip::address_v6& a) {
    const auto b = a.to_bytes();
    const auto zero = [&](std::size_t from, std::size_t to) {
        return std::all_of(b.begin() + from, b.begin() + to, [](unsigned char c) { return c == 0; });
    };
    const bool mapped = zero(0, 10) && b[10] == 0xff && b[11] == 0xff;
    const bool translated = zero(0, 8) && b[8] == 0xff && b[9] == 0xff && b[10] == 0 && b[11] == 0;
    const bool compatible = zero(0, 12);
    const bool nat64 = b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xff && b[3] == 0x9b && zero(4, 12);
    if (!mapped && !translated && !compatible && !nat64)
        return std::nullopt;
    return boost::asio::ip::address_v4({b[12], b[13], b[14], b[15]});
}

bool usable_v6(const boost::asio::ip::address_v6& a) {
    if (a.is_loopback() || a.is_unspecified() || a.is_multicast())
        return false;
    const auto v4 = embedded_v4(a);
    return !v4 || !excluded_v4(*v4);
}

} // namespace

std::string unicode_lower(const std::string& text) {
    std::string out;
    // The root locale keeps the mapping the same whatever the system language is: "KITCHEN" gives
    // "kitchen", not a Turkish dotless i.
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

std::optional<CastDevice> cast_device_from_service(const mdns::ResolvedService& service) {
    CastDevice device;
    device.id = txt_value(service.txt, "id");
    if (device.id.empty())
        return std::nullopt;

    const mdns::ServiceAddress* chosen = nullptr;
    for (const auto& a : service.addresses) {
        if (!a.address.is_v4() || excluded_v4(a.address.to_v4()))
            continue;
        if (!chosen || a.address.to_v4().to_uint() < chosen->address.to_v4().to_uint())
            chosen = &a;
    }
    if (!chosen)
        for (const auto& a : service.addresses)
            if (a.address.is_v6() && usable_v6(a.address.to_v6())) {
                chosen = &a;
                break;
            }
    if (!chosen)
        return std::nullopt;
    auto ip = chosen->address;
    if (ip.is_v6()) {
        auto v6 = ip.to_v6();
        v6.scope_id(0);
        ip = v6;
    }
    device.address = boost::asio::ip::tcp::endpoint(ip, service.port);
    device.interface = chosen->interface;

    device.model = txt_value(service.txt, "md");
    const auto fn = txt_value(service.txt, "fn");
    device.name = !fn.empty() ? fn : !device.model.empty() ? device.model : "Chromecast";
    return device;
}

bool update_cast_device(CastDevices& devices, const std::string& full_name,
                        const std::optional<CastDevice>& device) {
    // No device means the entry is to go; false then says that the name was unknown.
    if (!device)
        return devices.erase(full_name) > 0;
    auto it = devices.find(full_name);
    if (it != devices.end() && it->second == *device) {
        // The interface may move without the device changing for any page.
        it->second.interface = device->interface;
        return false;
    }
    devices.insert_or_assign(full_name, *device);
    return true;
}

std::vector<CastDeviceInfo> build_device_list(const CastDevices& devices) {
    std::vector<CastDeviceInfo> out;
    for (const CastDevice* d : listed(devices))
        out.push_back({d->id, d->name, d->model});
    return out;
}

// The pointer leads into devices and lasts only until that entry changes or is erased, so copy
// from it under the same lock; null when no entry has the id.
const CastDevice* listed_device(const CastDevices& devices, const std::string& id) {
    for (const CastDevice* d : listed(devices))
        if (d->id == id)
            return d;
    return nullptr;
}

nlohmann::ordered_json serialize_cast_device(const CastDeviceInfo& info) {
    return {{"id", info.id}, {"name", info.name}, {"model", info.model}};
}

nlohmann::ordered_json serialize_device_list(const std::vector<CastDeviceInfo>& list) {
    // An explicit array, so an empty list becomes [] and not null.
    auto out = nlohmann::ordered_json::array();
    for (const auto& info : list)
        out.push_back(serialize_cast_device(info));
    return out;
}

boost::asio::ip::tcp::endpoint connect_endpoint(const CastDevice& device) {
    auto ip = device.address.address();
    if (ip.is_v6() && ip.to_v6().is_link_local()) {
        auto v6 = ip.to_v6();
        v6.scope_id(device.interface);
        return {v6, device.address.port()};
    }
    return device.address;
}

} // namespace quib::cast
