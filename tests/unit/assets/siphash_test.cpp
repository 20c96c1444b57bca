// Vectors of the reference implementation (key 00 01 .. 0f, message i bytes 00 01 .. i-1), written as
// the output bytes in order. Produced and cross-checked by siphash_vectors.py, which is independent of
// the C++ code.
#include "assets/phf.hpp"
#include "assets/siphash.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace quib {
namespace {

// Entry i is the expected hash64<2, 4> result for a message of i bytes. The index is the message
// length, so entries must keep their order.
constexpr const char* sip24_64[] = {
    "310e0edd47db6f72", "fd67dc93c539f874", "5a4fa9d909806c0d", "2d7efbd796666785", "b7877127e09427cf",
    "8da699cd64557618", "cee3fe586e46c9cb", "37d1018bf50002ab", "6224939a79f5f593", "b0e4a90bdf82009e",
    "f3b9dd94c5bb5d7a", "a7ad6b22462fb3f4", "fbe50e86bc8f1e75", "903d84c02756ea14", "eef27a8e90ca23f7",
    "e545be4961ca29a1", "db9bc2577fcc2a3f", "9447be2cf5e99a69", "9cd38d96f0b3c14b", "bd6179a71dc96dbb",
    "98eea21af25cd6be", "c7673b2eb0cbf2d0", "883ea3e395675393", "c8ce5ccd8c030ca8", "94af49f6c650adb8",
    "eab8858ade92e1bc", "f315bb5bb835d817", "adcf6b0763612e2f", "a5c91da7acaa4dde", "716595876650a2a6",
    "28ef495c53a387ad", "42c341d8fa92d832", "ce7cf2722f512771", "e37859f94623f3a7", "381205bb1ab0e012",
    "ae97a10fd434e015", "b4a31508beff4d31", "81396229f0907902", "4d0cf49ee5d4dcca", "5c73336a76d8bf9a",
    "d0a704536ba93e0e", "925958fcd6420cad", "a915c29bc8067318", "952b79f3bc0aa6d4", "f21df2e41d4535f9",
    "87577519048f53a9", "10a56cf5dfcd9adb", "eb75095ccd986cd0", "51a9cb9ecba312e6", "96afadfc2ce666c7",
    "72fe52975a4364ee", "5a1645b276d592a1", "b274cb8ebf87870a", "6f9bb4203de7b381", "eaecb2a30b22a87f",
    "9924a43cc1315724", "bd838d3aafbf8db7", "0b1a2a3265d51aea", "135079a3231ce660", "932b2846e4d70666",
    "e1915f5cb1eca46c", "f325965ca16d629f", "575ff28e60381be5", "724506eb4c328a95",
};

// Entry i is h1 followed by h2 of hash128<2, 4>, sixteen hex digits each. The first half is not
// the 64-bit result: the two tables differ from the empty message on, so neither can be derived
// from the other.
constexpr const char* sip24_128[] = {
    "a3817f04ba25a8e66df67214c7550293", "da87c1d86b99af44347659119b22fc45",
    "8177228da4a45dc7fca38bdef60affe4", "9c70b60c5267a94e5f33b6b02985ed51",
    "f88164c12d9c8faf7d0f6e7c7bcd5579", "1368875980776f8854527a07690e9627",
    "14eeca338b208613485ea0308fd7a15e", "a1f1ebbed8dbc153c0b84aa61ff08239",
    "3b62a9ba6258f5610f83e264f31497b4", "264499060ad9baabc47f8b02bb6d71ed",
    "00110dc378146956c95447d3f3d0fbba", "0151c568386b6677a2b4dc6f81e5dc18",
    "d626b266905ef35882634df68532c125", "9869e247e9c08b10d029934fc4b952f7",
    "31fcefac66d7de9c7ec7485fe4494902", "5493e99933b0a8117e08ec0f97cfc3d9",
    "6ee2a4ca67b054bbfd3315bf85230577", "473d06e8738db89854c066c47ae47740",
    "a426e5e423bf4885294da481feaef723", "78017731cf65fab074d5208952512eb1",
    "9e25fc833f2290733e9344a5e83839eb", "568e495abe525a218a2214cd3e071d12",
    "4a29b54552d16b9a469c10528eff0aae", "c9d184ddd5a9f5e0cf8ce29a9abf691c",
    "2db479ae78bd50d8882a8a178a6132ad", "8ece5f042d5e447b5051b9eacb8d8f6f",
    "9c0b53b4b3c307e87eaee08678141f66", "abf248af69a6eae4bfd3eb2f129eeb94",
    "0664da1668574b88b935f3027358aef4", "aa4b9dc4bf337de90cd4fd3c467c6ab7",
    "ea5c7f471faf6bde2b1ad7d4686d2287", "2939b0183223fafc1723de4f52c43d35",
    "7c3956ca5eeafc3e363e9d556546eb68", "77c6077146f01c32b6b69d5f4ea9ffcf",
    "37a6986cb8847edf0925f0f1309b54de", "a705f0e69da9a8f907241a2e923c8cc8",
    "3dc47d1f29c448461e9e76ed904f6711", "0d62bf01e6fc0e1a0d3c4751c5d3692b",
    "8c03468bca7c669ee4fd5e084bbee7b5", "528a5bb93baf2c9c4473cce5d0d22bd9",
    "df6a301e95c95dad97ae0cc8c6913bd8", "801189902c857f39e73591285e70b6db",
    "e617346ac9c231bb3650ae34ccca0c5b", "27d93437efb721aa401821dcec5adf89",
    "89237d9ded9c5e78d8b1c9b166cc7342", "4a6d8091bf5e7d651189fa94a250b14c",
    "0e33f96055e7ae893ffc0e3dcf492902", "e61c432b720b19d18ec8d84bdc63151b",
    "f7e5aef549f782cf379055a608269b16", "438d030fd0b7a54fa837f2ad201a6403",
    "a590d3ee4fbf04e3247e0d27f286423f", "5fe2c1a172fe93c4b15cd37caef9f538",
    "2c97325cbd06b36eb2133dd08b3a017c", "92c814227a6bca949ff0659f002ad39e",
    "dce850110bd8328cfbd50841d6911d87", "67f14984c7da791248e32bb5922583da",
    "1938f2cf72d54ee97e94166fa91d2a36", "74481e9646ed49fe0f6224301604698e",
    "57fca5de98a9d6d8006438d0583d8a1d", "9fecde1cefdc1cbed4763674d9575359",
    "e3040c00eb28f15366ca73cbd872e740", "7697009a6a831dfecca91c5993670f7a",
    "5853542321f567a005d547a4f04759bd", "5150d1772f50834a503e069a973fbd7c",
};

// SipHash-1-3 is what the file table uses; its vectors come from the same script.
constexpr const char* sip13_64[] = {
    "dcc40f055801acab", "93ca577df39bf4c9", "4dd4c74d029bcb82", "fbf7dde7b80af88b",
    "2883d388605775cf", "673b53492fd5f9de", "a7229fc5502b0dc5", "4011b19b987d92d3",
    "8e9a298d11959036", "e43d066cb38ea425", "7f09ff92ee85de79", "52c34df9c118c170",
    "a2d9b457b184a378", "a7ff29120c766f30", "345df9c011a15a60", "5699512a6dd820d3",
};

// The sixteen lengths from 0 to 15 cover each possible remainder of an 8-byte block, once with no
// full block before it and once with one.
constexpr const char* sip13_128[] = {
    "e77ebcb22788a5befd62db6add303001", "fc6f370460d3eda85e0573cc2b2ff063",
    "75787f090569839b855bc9548c6aea95", "6bc5ccfa1edcf79f4823187712ebd743",
    "0c784e71ac2b285a9f8e92e78fbf2c25", "f328db89345b620c795229a42695843e",
    "dcd03d29f743e7100951b0e83985a6f8", "1084b923f2aae0c3a62f2ec80848ab77",
    "aa12fee1d5e3dab4724f16ab35f9c799", "81ddb8042cf33994f4720e0094137c42",
    "4faa541d5d498e89ba0ea4c387b22fb4", "723b9af3554491dbb1d6633dfc6e0c4e",
    "e53f92859e4819a8dc0695739fea8c65", "b2f858c7c9ea801d53d603596d657844",
    "87e76268dbc9227226b0ca665f64e378", "c17e5505b2bd526c2921cdec1e7e0109",
};

// Key bytes 00 to 07 read as a little-endian word, so byte 00 is the lowest.
constexpr std::uint64_t key0 = 0x0706050403020100ULL;
// Key bytes 08 to 0f, read the same way.
constexpr std::uint64_t key1 = 0x0f0e0d0c0b0a0908ULL;

// Each byte equals its position, so bytes taken from the wrong place change the hash. From n = 1
// on the message starts with a NUL, so it has to travel with its size and not as a C string.
std::string message(std::size_t n) {
    std::string m;
    for (std::size_t i = 0; i < n; ++i)
        m += static_cast<char>(i);
    return m;
}

// Shifts instead of reading memory, so the low byte comes first whatever the machine's byte order:
// 0x726fdb47dd0e0e31 becomes 310e0edd47db6f72, the form the tables use.
std::string hex_le(std::uint64_t v) {
    std::string out;
    // Two hex digits and the terminating NUL that snprintf writes.
    char byte[3];
    for (int i = 0; i < 8; ++i) {
        // The zero padding matters: without it 0x0e would give one digit and shift the rest of the
        // text.
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned>((v >> (8 * i)) & 0xff));
        out += byte;
    }
    return out;
}

// The caller gives only C and D; the table sizes are deduced from the arrays. A table can
// therefore grow without a count to update, and the two tables may differ in length.
template <int C, int D, std::size_t N64, std::size_t N128>
void expect_vectors(const char* const (&v64)[N64], const char* const (&v128)[N128]) {
    for (std::size_t n = 0; n < N64; ++n)
        EXPECT_EQ(hex_le(siphash::hash64<C, D>(key0, key1, message(n))), v64[n]) << "message length " << n;
    for (std::size_t n = 0; n < N128; ++n) {
        const siphash::Hash128 h = siphash::hash128<C, D>(key0, key1, message(n));
        // h1 supplies the first eight output bytes and h2 the last eight.
        EXPECT_EQ(hex_le(h.h1) + hex_le(h.h2), v128[n]) << "message length " << n;
    }
}

TEST(SipHash, ReferenceVectors) {
    expect_vectors<2, 4>(sip24_64, sip24_128);
    expect_vectors<1, 3>(sip13_64, sip13_128);
}

TEST(SipHash, WellKnownValues) {
    // The extra parentheses keep the comma in hash64<2, 4> from splitting the macro's arguments.
    EXPECT_EQ((siphash::hash64<2, 4>(key0, key1, "")), 0x726fdb47dd0e0e31ULL);
    // The example of the SipHash paper: 15 bytes 00..0e.
    EXPECT_EQ((siphash::hash64<2, 4>(key0, key1, message(15))), 0xa129ca6149be45e5ULL);
}

// The table feeds the length prefix and the path in two writes; any split must give the same hash.
TEST(SipHash, SplitWritesMatchOneWrite) {
    // 40 bytes make five 8-byte blocks, so the cuts fall both on block borders and inside blocks.
    const std::string m = message(40);
    const siphash::Hash128 whole = siphash::hash128<1, 3>(3, 5, m);
    // Both ends are included: cut 0 makes the first write empty and cut 40 the second.
    for (std::size_t cut = 0; cut <= m.size(); ++cut) {
        siphash::Hasher<1, 3> h(3, 5, true);
        h.write(std::string_view(m).substr(0, cut));
        h.write(std::string_view(m).substr(cut));
        EXPECT_EQ(h.finish128(), whole) << "cut at " << cut;
    }
}

TEST(SipHash, TableHashIsLengthPrefixedSipHash13) {
    const std::string path = "/index.html";
    // Builds by hand the input that hash_key has to match: the path's length in eight bytes, low
    // byte first, then the path. "/index.html" has 11 characters, so this is 0b, seven zero bytes
    // and the path, 19 bytes in all.
    std::string framed(8, '\0');
    // Filling one length byte is enough only for paths shorter than 256 characters.
    framed[0] = static_cast<char>(path.size());
    framed += path;
    // The table's hash key is the second key word; the first is 0.
    const siphash::Hash128 h = siphash::hash128<1, 3>(0, 0xe207de9eb6020399ULL, framed);
    const phf::KeyHash k = phf::hash_key(0xe207de9eb6020399ULL, path);
    // The shift takes the high half of h1, and the casts below keep the low halves of h1 and h2.
    // The high half of h2 plays no part.
    EXPECT_EQ(k.g, static_cast<std::uint32_t>(h.h1 >> 32));
    EXPECT_EQ(k.f1, static_cast<std::uint32_t>(h.h1));
    EXPECT_EQ(k.f2, static_cast<std::uint32_t>(h.h2));
}

TEST(SipHash, UsableAtCompileTime) {
    // Checked by the compiler, so a change that stops hash64 from being a constant expression
    // breaks the build; nothing is left to do at run time.
    static_assert(siphash::hash64<2, 4>(key0, key1, "") == 0x726fdb47dd0e0e31ULL);
}

TEST(PerfectHash, DisplacementWrapsAtTwoToThe32) {
    // Modulo 2^32 these values are -1 and -2, so the sum is -2 + 3 - 2 = -1, which is 0xffffffff.
    // Arithmetic in 64 bits would give 0x2ffffffff instead, and with it possibly another slot.
    const phf::KeyHash h{0, 0xffffffffu, 0xfffffffeu};
    // 0xfffffffe + 3 + 0xffffffff * 2, taken modulo 2^32.
    EXPECT_EQ(phf::displace(h, {2, 3}), 0xffffffffu);
}

} // namespace
} // namespace quib
