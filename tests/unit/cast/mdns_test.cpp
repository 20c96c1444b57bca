#include "cast/mdns_cache.hpp"
#include "cast/mdns_packet.hpp"
#include "cast/mdns_support.hpp"

#include <gtest/gtest.h>

namespace quib::mdns {
namespace {

using namespace std::chrono_literals;
using test::announce;
using test::Response;
using test::service_type;

// Fills the low byte of the answer count; the question count stays zero, so a packet with a
// question must set it itself.
std::vector<std::uint8_t> header(std::uint16_t answers) {
    return {0, 0, 0x84, 0, 0, 0, 0, static_cast<std::uint8_t>(answers), 0, 0, 0, 0};
}

TEST(MdnsPacket, ReadsTheRecordsOfAnAnnouncement) {
    auto packet =
        announce("Kitchen", "kitchen.local.", 8009, {"id=abc", "fn=Kitchen TV", "flag"}, {10, 0, 0, 5})
            .aaaa("kitchen.local.", {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})
            .bytes();
    auto m = parse_message(packet);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->response());
    // Four records come from announce(), the fifth is the AAAA added to it, in the order they were
    // queued.
    ASSERT_EQ(m->records.size(), 5u);
    EXPECT_EQ(m->records[0].type, type_ptr);
    EXPECT_EQ(m->records[0].target, "Kitchen._googlecast._tcp.local.");
    EXPECT_EQ(m->records[1].port, 8009);
    EXPECT_EQ(m->records[1].target, "kitchen.local.");
    // The wire class is 0x8001. The parser splits it into the flush flag and the plain class, so
    // comparing rclass with class_in still works.
    EXPECT_TRUE(m->records[1].cache_flush);
    EXPECT_EQ(m->records[1].rclass, class_in);
    EXPECT_EQ(m->records[2].txt, (std::vector<std::string>{"id=abc", "fn=Kitchen TV", "flag"}));
    EXPECT_EQ(m->records[3].address[0], 10);
    EXPECT_EQ(m->records[4].address[0], 0xfe);
}

TEST(MdnsPacket, NamesWithCompressionAndEscapes) {
    // A question "local." at 12; the record's owner "_tcp" + a pointer to it; its data a
    // label with a dot in it and a pointer to the owner.
    std::vector<std::uint8_t> q = header(1);
    q[5] = 1;
    q.insert(q.end(), {5, 'l', 'o', 'c', 'a', 'l', 0, 0, 12, 0, 1}); // question local. at 12
    q.insert(q.end(), {4, '_', 't', 'c', 'p', 0xC0, 12});            // "_tcp.local." at 23 (owner)
    // A PTR in class IN with a TTL of 60 and 6 bytes of data: a length, three characters and a
    // two-byte pointer.
    q.insert(q.end(), {0, 12, 0, 1, 0, 0, 0, 60, 0, 6});
    // Offset 23 is the 12-byte header plus the 11-byte question. The name there ends in a pointer
    // to 12, so reading the target takes two jumps. The dot inside the label comes back escaped to
    // keep it apart from a separator.
    q.insert(q.end(), {3, 'a', '.', 'b', 0xC0, 23});
    auto m = parse_message(q);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->records.size(), 1u);
    EXPECT_EQ(m->records[0].name, "_tcp.local.");
    EXPECT_EQ(m->records[0].target, "a\\.b._tcp.local.");
}

TEST(MdnsPacket, MalformedPacketsAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> tail;
    };
    // What follows an owner name: type PTR, class IN, TTL 60 and a data length of zero.
    const std::vector<std::uint8_t> rest = {0, 12, 0, 1, 0, 0, 0, 60, 0, 0};
    auto with = [&](std::vector<std::uint8_t> name) {
        name.insert(name.end(), rest.begin(), rest.end());
        return name;
    };
    // Each tail starts at offset 12, right after the header, so a pointer to 12 in its first two
    // bytes refers to itself. The later cases announce more bytes than they hold, such as a label
    // of 5 with one character, or give an address a length other than 4.
    const Case cases[] = {
        {"pointer to itself", with({0xC0, 12})},
        {"pointer forwards", with({0xC0, 20, 0})},
        {"loop through two pointers", with({1, 'a', 0xC0, 15, 1, 'b', 0xC0, 12})},
        {"reserved label type", with({0x40, 'a', 0})},
        {"label past the end", {5, 'a'}},
        {"record data past the end", {0, 0, 12, 0, 1, 0, 0, 0, 60, 0, 9, 1}},
        {"A record of 3 bytes", {0, 0, 1, 0, 1, 0, 0, 0, 60, 0, 3, 1, 2, 3}},
        {"TXT string past its data", {0, 0, 16, 0, 1, 0, 0, 0, 60, 0, 2, 5, 'x'}},
    };
    for (const auto& c : cases) {
        auto p = header(1);
        p.insert(p.end(), c.tail.begin(), c.tail.end());
        EXPECT_FALSE(parse_message(p)) << c.name;
    }
    // A name longer than 255 bytes.
    auto p = header(1);
    // Five labels of 63 bytes plus their length bytes make 320, and the root byte makes 321. Each
    // label is legal alone, so it is the total that breaks the limit.
    for (int i = 0; i < 5; ++i) {
        p.push_back(63);
        p.insert(p.end(), 63, 'x');
    }
    p.push_back(0);
    p.insert(p.end(), rest.begin(), rest.end());
    EXPECT_FALSE(parse_message(p));
}

TEST(MdnsPacket, QueryCarriesItsQuestions) {
    auto q = build_query({{"_googlecast._tcp.local.", type_ptr}});
    auto expected = std::vector<std::uint8_t>{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    Response::append_name(expected, "_googlecast._tcp.local.");
    // Type PTR and class IN. The top bit of the class is clear; in a question it would ask for a
    // unicast reply.
    expected.insert(expected.end(), {0, 12, 0, 1});
    EXPECT_EQ(q, expected);
}

void expect_one_removal(const std::vector<BrowseEvent>& events, const std::string& full_name) {
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, BrowseEvent::Kind::removed);
    EXPECT_EQ(events[0].service.full_name, full_name);
}

// Gives each test an empty cache created at t0. feed() defaults to source port 5353, the mDNS
// port, so a test names a port only when the port is the point.
struct MdnsCache : ::testing::Test {
    Time t0 = Time{} + 1000s;
    ServiceCache cache{service_type, t0};
    std::vector<BrowseEvent> feed(const Response& r, Time at, std::uint16_t port = 5353,
                                  std::uint32_t ifindex = 2) {
        return cache.on_packet(r.bytes(), port, ifindex, at);
    }
};

TEST_F(MdnsCache, ResolvesAnnouncedServiceWithEveryAddress) {
    auto r = announce("Kitchen", "kitchen.local.", 8009, {"id=abc"}, {192, 168, 1, 20});
    // Both A records carry the flush bit but arrive in one packet, so neither may push the other
    // out.
    r.a("kitchen.local.", {10, 0, 0, 5});
    auto events = feed(r, t0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, BrowseEvent::Kind::resolved);
    const auto& s = events[0].service;
    // The instance was announced as "Kitchen"; the cache reports names in lower case.
    EXPECT_EQ(s.full_name, "kitchen._googlecast._tcp.local.");
    EXPECT_EQ(s.port, 8009);
    ASSERT_EQ(s.addresses.size(), 2u);
    EXPECT_EQ(s.addresses[0].address.to_string(), "192.168.1.20");
    EXPECT_EQ(s.addresses[1].address.to_string(), "10.0.0.5");
    EXPECT_EQ(s.addresses[0].interface, 2u);
    // The same announcement again changes nothing.
    EXPECT_TRUE(feed(r, t0 + 2s).empty());
}

TEST_F(MdnsCache, AnswersFromAnotherPortAreDropped) {
    EXPECT_TRUE(feed(announce("K", "k.local.", 8009, {"id=a"}, {10, 0, 0, 5}), t0, 5354).empty());
    // A count of zero shows the packet was dropped before storing, not merely kept from raising an
    // event.
    EXPECT_EQ(cache.record_count(), 0u);
}

TEST_F(MdnsCache, PortChangeIsANewResolution) {
    feed(announce("K", "k.local.", 8009, {"id=a"}, {10, 0, 0, 5}), t0);
    auto events = feed(announce("K", "k.local.", 8010, {"id=a"}, {10, 0, 0, 5}), t0 + 5s);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].service.port, 8010);
}

TEST_F(MdnsCache, GoodbyeAndExpiryRemove) {
    feed(announce("K", "k.local.", 8009, {"id=a"}, {10, 0, 0, 5}), t0);
    Response bye;
    bye.ptr(service_type, "K." + service_type, 0);
    expect_one_removal(feed(bye, t0 + 1s), "k._googlecast._tcp.local.");

    feed(announce("L", "l.local.", 8009, {"id=b"}, {10, 0, 0, 6}, 10), t0 + 2s);
    EXPECT_TRUE(cache.on_time(t0 + 11s).empty());
    expect_one_removal(cache.on_time(t0 + 12s), "l._googlecast._tcp.local.");
}

TEST_F(MdnsCache, TtlsAreCapped) {
    // This TTL is about 68 years, yet the service has to be removed by 4500 seconds, which is 75
    // minutes.
    feed(announce("K", "k.local.", 8009, {"id=a"}, {10, 0, 0, 5}, 0x7fffffff), t0);
    EXPECT_EQ(cache.on_time(t0 + 4500s).size(), 1u);
}

TEST_F(MdnsCache, CacheFlushReplacesOlderAddresses) {
    feed(announce("K", "k.local.", 8009, {"id=a"}, {10, 0, 0, 5}), t0);
    Response moved;
    moved.a("k.local.", {10, 0, 0, 7});
    auto events = feed(moved, t0 + 3s);
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].service.addresses.size(), 1u);
    EXPECT_EQ(events[0].service.addresses[0].address.to_string(), "10.0.0.7");
}

TEST_F(MdnsCache, RecordCountIsCapped) {
    ServiceCache small(service_type, t0, BrowseLimits{8});
    for (std::uint8_t i = 0; i < 20; ++i) {
        Response r;
        // Distinct host names without the flush bit keep the records from replacing one another,
        // so 8 left out of 20 is the work of the limit.
        r.a("h" + std::to_string(i) + ".local.", {10, 0, 0, i}, 100 + i, false);
        small.on_packet(r.bytes(), 5353, 1, t0);
    }
    EXPECT_EQ(small.record_count(), 8u);
}

TEST_F(MdnsCache, ABurstOfLongLivedRecordsLeavesAShownDeviceInTheCache) {
    ASSERT_EQ(feed(announce("K", "k.local.", 8009, {"id=a"}, {10, 0, 0, 5}), t0).size(), 1u);
    // Pointers to instances that never resolve, and addresses of hosts that nobody names.
    for (int i = 0; i < 700; ++i) {
        Response junk;
        junk.ptr(service_type, "Junk" + std::to_string(i) + "." + service_type, 4500)
            .a("junk" + std::to_string(i) + ".local.",
               {10, 1, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)}, 4500);
        EXPECT_TRUE(feed(junk, t0 + 1s).empty()) << i;
    }
    EXPECT_EQ(cache.record_count(), 512u);
    // A device announced in the middle of the burst does not push itself out.
    EXPECT_EQ(feed(announce("L", "l.local.", 8009, {"id=b"}, {10, 0, 0, 6}), t0 + 2s).size(), 1u);
    EXPECT_TRUE(cache.on_time(t0 + 60s).empty());
}

TEST_F(MdnsCache, WhenEveryRecordIsShownTheNewestServiceGivesWayAndIsAskedForAgain) {
    ServiceCache small(service_type, t0, BrowseLimits{8});
    // The back-off has grown to an hour.
    for (auto at = t0; at < t0 + 10'000s; at = small.next_wakeup())
        small.due_queries(at);
    const auto later = t0 + 10'000s;
    ASSERT_TRUE(small.due_queries(later).empty());
    ASSERT_GT(small.next_wakeup(), later + 1000s);

    auto feed_small = [&](const Response& r, Time at) { return small.on_packet(r.bytes(), 5353, 2, at); };
    ASSERT_EQ(feed_small(announce("Old", "old.local.", 8009, {"id=o"}, {10, 0, 0, 5}, 120), later).size(),
              1u);
    ASSERT_EQ(feed_small(announce("New", "new.local.", 8009, {"id=n"}, {10, 0, 0, 6}, 4500), later).size(),
              1u);
    Response one;
    one.ptr(service_type, "Other." + service_type, 4500);
    expect_one_removal(feed_small(one, later + 1s), "new._googlecast._tcp.local.");
    const auto asked = small.due_queries(later + 2s);
    EXPECT_NE(std::find(asked.begin(), asked.end(), Question{service_type, type_ptr}), asked.end());
}

TEST_F(MdnsCache, AskingAgainRestartsTheBackOff) {
    for (int s : {0, 1, 3, 7})
        ASSERT_FALSE(cache.due_queries(t0 + std::chrono::seconds(s)).empty());
    cache.ask_again(t0 + 7500ms);
    EXPECT_TRUE(cache.due_queries(t0 + 7900ms).empty()) << "a second at least between two queries";
    EXPECT_EQ(cache.due_queries(t0 + 8s), (std::vector<Question>{{service_type, type_ptr}}));
    EXPECT_EQ(cache.next_wakeup(), t0 + 9s);
}

TEST_F(MdnsCache, QueriesBackOffAndAskForWhatIsMissing) {
    // Asking also counts as sending: the call moves the schedule on, which is why the next one at
    // 999 ms gets nothing.
    auto questions = cache.due_queries(t0);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], (Question{service_type, type_ptr}));
    EXPECT_TRUE(cache.due_queries(t0 + 999ms).empty());
    std::vector<int> sent_at;
    for (int s = 1; s <= 40; ++s)
        if (!cache.due_queries(t0 + std::chrono::seconds(s)).empty())
            sent_at.push_back(s);
    // The gaps double from 1 to 16 seconds, giving 1, 3, 7, 15 and 31. Another doubling would land
    // at 63, past the loop's end.
    EXPECT_EQ(sent_at, (std::vector<int>{1, 3, 7, 15, 31}));

    // A pointer alone makes the cache ask for the instance's SRV and TXT, then for the host.
    Response r;
    r.ptr(service_type, "K." + service_type);
    feed(r, t0 + 41s);
    // The browse question was last sent at 31 and is not due at 41, so just the two missing
    // records are asked for.
    questions = cache.due_queries(t0 + 41s);
    EXPECT_EQ(questions, (std::vector<Question>{{"k._googlecast._tcp.local.", type_srv},
                                                {"k._googlecast._tcp.local.", type_txt}}));
    Response srv;
    // The SRV names the host, and until that is known there is nothing to ask addresses for.
    srv.srv("K." + service_type, "k.local.", 8009).txt("K." + service_type, {"id=a"});
    feed(srv, t0 + 42s);
    questions = cache.due_queries(t0 + 42s);
    EXPECT_EQ(questions, (std::vector<Question>{{"k.local.", type_a}, {"k.local.", type_aaaa}}));
    EXPECT_LE(cache.next_wakeup(), t0 + 43s);
}

TEST_F(MdnsCache, RecordsAreRefreshedBeforeTheyRunOut) {
    feed(announce("K", "k.local.", 8009, {"id=a"}, {10, 0, 0, 5}, 100), t0);
    cache.due_queries(t0);
    // 80 seconds is 80 percent of the TTL of 100, which leaves 20 seconds for a reply before the
    // records expire.
    EXPECT_LE(cache.next_wakeup(), t0 + 80s);
    auto questions = cache.due_queries(t0 + 80s);
    // Other records fall due at the same moment, so the test looks for the host's address question
    // among them.
    EXPECT_NE(std::find(questions.begin(), questions.end(), Question{"k.local.", type_a}), questions.end());
}

} // namespace
} // namespace quib::mdns
