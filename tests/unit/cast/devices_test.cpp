#include "cast/devices.hpp"

#include <gtest/gtest.h>

namespace quib::cast {
namespace {

namespace ip = boost::asio::ip;

mdns::ResolvedService service(std::vector<std::string> txt, std::vector<std::string> addresses,
                              std::uint16_t port = 8009) {
    mdns::ResolvedService s;
    s.full_name = "k._googlecast._tcp.local.";
    s.host = "k.local.";
    s.port = port;
    s.txt = std::move(txt);
    // The addresses get interface 3, a nonzero index, so that the scope check further down can
    // tell whether it leaked into the endpoint.
    for (const auto& a : addresses)
        s.addresses.push_back({ip::make_address(a), 3});
    return s;
}

TEST(CastDeviceFromService, ChoosesTheAddress) {
    struct Case {
        std::vector<std::string> addresses;
        std::optional<std::string> chosen;
    };
    const Case cases[] = {
        {{"127.0.0.1", "192.168.1.20", "10.0.0.5"}, "10.0.0.5"},
        {{"10.0.0.9", "192.168.1.2"}, "10.0.0.9"},
        {{"fe80::1", "192.168.1.2"}, "192.168.1.2"},
        {{"127.0.0.1", "fe80::1"}, "fe80::1"},
        {{"::1", "2001:db8::2", "fe80::1"}, "2001:db8::2"},
        {{"127.0.0.1", "::1"}, std::nullopt},
        {{"127.9.9.9"}, std::nullopt},
        // Unspecified, multicast and broadcast addresses reach this machine or no one host; the
        // smallest number is never 0.0.0.0.
        {{"0.0.0.0", "192.168.1.20"}, "192.168.1.20"},
        {{"224.0.0.251", "239.1.2.3", "255.255.255.255", "192.168.1.20"}, "192.168.1.20"},
        {{"0.0.0.0", "::", "ff02::fb", "ff05::1"}, std::nullopt},
        // IPv4 inside IPv6 follows the IPv4 rule.
        {{"::ffff:127.0.0.1", "::ffff:0.0.0.0", "::ffff:224.0.0.251", "::ffff:255.255.255.255"},
         std::nullopt},
        {{"::ffff:0:127.0.0.1", "::127.0.0.1", "64:ff9b::127.0.0.1", "::ffff:10.0.0.7"}, "::ffff:10.0.0.7"},
        {{"::ffff:10.0.0.7", "fe80::1"}, "::ffff:10.0.0.7"},
    };
    for (const auto& c : cases) {
        auto device = cast_device_from_service(service({"id=a"}, c.addresses));
        ASSERT_EQ(device.has_value(), c.chosen.has_value()) << c.addresses[0];
        if (!device)
            continue;
        EXPECT_EQ(device->address.address().to_string(), *c.chosen);
        EXPECT_EQ(device->address.port(), 8009);
        if (device->address.address().is_v6()) {
            EXPECT_EQ(device->address.address().to_v6().scope_id(), 0u);
        }
    }
}

TEST(CastDeviceFromService, ReadsTheTxtValues) {
    struct Case {
        std::vector<std::string> txt;
        std::optional<std::array<std::string, 3>> expected; // id, name, model
    };
    // Keys match in either case, the first of two equal keys wins, and a value runs from the first
    // equals sign, so "id=a=b" gives "a=b". An empty or non-UTF-8 name falls back to the model,
    // then to "Chromecast". An id that is missing, empty or not UTF-8 means no device.
    const Case cases[] = {
        {{"id=abc", "fn=Kitchen", "md=Chromecast Ultra"}, {{"abc", "Kitchen", "Chromecast Ultra"}}},
        {{"ID=abc", "Fn=Kitchen"}, {{"abc", "Kitchen", ""}}},
        {{"id=abc", "fn=", "md=Nest Hub"}, {{"abc", "Nest Hub", "Nest Hub"}}},
        {{"id=abc", "fn="}, {{"abc", "Chromecast", ""}}},
        {{"id=first", "id=second"}, {{"first", "Chromecast", ""}}},
        {{"id=a=b"}, {{"a=b", "Chromecast", ""}}},
        {{"fn=\xff", "id=x"}, {{"x", "Chromecast", ""}}},
        {{"id="}, std::nullopt},
        {{"id"}, std::nullopt},
        {{"id=\xc3\x28"}, std::nullopt},
        {{"fn=Kitchen"}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto device = cast_device_from_service(service(c.txt, {"10.0.0.5"}));
        ASSERT_EQ(device.has_value(), c.expected.has_value()) << c.txt[0];
        if (!device)
            continue;
        EXPECT_EQ(device->id, (*c.expected)[0]);
        EXPECT_EQ(device->name, (*c.expected)[1]);
        EXPECT_EQ(device->model, (*c.expected)[2]);
    }
}

CastDevice device(std::string id, std::string name, std::string address = "10.0.0.5",
                  std::uint16_t port = 8009) {
    return CastDevice{std::move(id), std::move(name), "", {ip::make_address(address), port}, 0};
}

// The result says whether watchers need a new list, so it must be true for a changed address or
// port and false for a repeat.
TEST(UpdateCastDevice, ChangesOnlyOnADifference) {
    CastDevices devices;
    EXPECT_TRUE(update_cast_device(devices, "a", device("1", "A")));
    EXPECT_FALSE(update_cast_device(devices, "a", device("1", "A")));
    auto moved = device("1", "A");
    moved.interface = 7;
    // A new interface alone reports no change but is still stored, because connecting to a
    // link-local address depends on it.
    EXPECT_FALSE(update_cast_device(devices, "a", moved));
    EXPECT_EQ(devices.at("a").interface, 7u);
    EXPECT_TRUE(update_cast_device(devices, "a", device("1", "A", "10.0.0.5", 8010)));
    EXPECT_TRUE(update_cast_device(devices, "a", device("1", "A", "10.0.0.6", 8010)));
    // An empty optional removes the entry; removing a name that is not in the map counts as no
    // change.
    EXPECT_FALSE(update_cast_device(devices, "b", std::nullopt));
    EXPECT_TRUE(update_cast_device(devices, "a", std::nullopt));
    EXPECT_TRUE(devices.empty());
}

std::vector<std::string> names(const std::vector<CastDeviceInfo>& list) {
    std::vector<std::string> out;
    for (const auto& i : list)
        out.push_back(i.name);
    return out;
}

TEST(BuildDeviceList, SortsByLowerCaseNameAndKeepsTheFirstPerId) {
    CastDevices devices{
        {"1", device("b", "beta")}, {"2", device("a", "Alpha")}, {"3", device("t", "alpha TV")}};
    // Compared in lower case, "alpha" comes before "alpha tv" and both before "beta"; a plain byte
    // comparison would put "alpha TV" after "beta" only by accident of case, so the names mix
    // cases.
    EXPECT_EQ(names(build_device_list(devices)), (std::vector<std::string>{"Alpha", "alpha TV", "beta"}));

    // Full Unicode lower case: "Ä" sorts as "ä" (after "z"), "Σ" as "σ".
    devices = {{"1", device("1", "Ähre")},
               {"2", device("2", "zebra")},
               {"3", device("3", "ΣIGMA")},
               {"4", device("4", "apple")}};
    EXPECT_EQ(names(build_device_list(devices)),
              (std::vector<std::string>{"apple", "zebra", "Ähre", "ΣIGMA"}));

    // The same id under two full names: the entry whose name sorts first; equal names keep map order.
    devices = {{"a-first", device("dup", "Zed")},
               {"b-second", device("dup", "Alpha", "10.0.0.9")},
               {"c", device("other", "Middle")}};
    auto list = build_device_list(devices);
    EXPECT_EQ(names(list), (std::vector<std::string>{"Alpha", "Middle"}));
    // The map has "a-first" ahead, yet the entry named Alpha wins, so duplicates are dropped after
    // sorting and not before. The lookup must agree, or a page would connect to a device other
    // than the one it displayed.
    const auto* chosen = listed_device(devices, "dup");
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->address.address().to_string(), "10.0.0.9");

    devices = {{"a", device("dup", "Same", "10.0.0.1")}, {"b", device("dup", "Same", "10.0.0.2")}};
    EXPECT_EQ(build_device_list(devices).size(), 1u);
    EXPECT_EQ(listed_device(devices, "dup")->address.address().to_string(), "10.0.0.1");
    // Ids are compared exactly, unlike names in the sort.
    EXPECT_EQ(listed_device(devices, "DUP"), nullptr);
}

TEST(BuildDeviceList, SerialisesInKeyOrder) {
    CastDevices devices{{"1", CastDevice{"i\"d", "N", "M", {}, 0}}};
    EXPECT_EQ(serialize_device_list(build_device_list(devices)).dump(),
              R"([{"id":"i\"d","name":"N","model":"M"}])");
    EXPECT_EQ(serialize_device_list({}).dump(), "[]");
}

TEST(ConnectEndpoint, LinkLocalIpv6GetsItsInterface) {
    auto d = device("1", "A", "fe80::1");
    // A link-local address is only meaningful together with an interface, so index 4 becomes the
    // scope id; the 2001:db8::1 address below keeps scope 0 in spite of its interface.
    d.interface = 4;
    EXPECT_EQ(connect_endpoint(d).address().to_v6().scope_id(), 4u);
    d = device("1", "A", "2001:db8::1");
    d.interface = 4;
    EXPECT_EQ(connect_endpoint(d).address().to_v6().scope_id(), 0u);
}

} // namespace
} // namespace quib::cast
