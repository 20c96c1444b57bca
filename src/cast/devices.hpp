#pragma once
// Cast devices as discovery knows them, and the device list that watching pages receive.
#include "cast/mdns_cache.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quib::cast {

struct CastDevice {
    std::string id;
    std::string name;
    std::string model;
    boost::asio::ip::tcp::endpoint address; // IPv6: flow information and scope id 0
    // The interface the address was received on. It is not part of the device's identity: only a
    // link-local IPv6 address needs it, as the scope to connect through.
    std::uint32_t interface = 0;

    bool operator==(const CastDevice& o) const {
        return id == o.id && name == o.name && model == o.model && address == o.address;
    }
};

struct CastDeviceInfo {
    std::string id;
    std::string name;
    std::string model;
};

// Keyed by the service instance's full name.
using CastDevices = std::map<std::string, CastDevice>;

std::optional<CastDevice> cast_device_from_service(const mdns::ResolvedService& service);
// Whether the map changed.
bool update_cast_device(CastDevices& devices, const std::string& full_name,
                        const std::optional<CastDevice>& device);
// Sorted by lower-cased name, one entry per id.
std::vector<CastDeviceInfo> build_device_list(const CastDevices& devices);
// The device that the list shows for the id, so a page connects to the entry it was shown.
const CastDevice* listed_device(const CastDevices& devices, const std::string& id);
nlohmann::ordered_json serialize_cast_device(const CastDeviceInfo& info);
nlohmann::ordered_json serialize_device_list(const std::vector<CastDeviceInfo>& list);
// Where to connect: a link-local IPv6 address gets its interface as the scope.
boost::asio::ip::tcp::endpoint connect_endpoint(const CastDevice& device);

// The full Unicode lower-case mapping of UTF-8 text, as the list sorts by it.
std::string unicode_lower(const std::string& text);

} // namespace quib::cast
